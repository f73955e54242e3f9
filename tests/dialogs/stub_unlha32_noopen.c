/* An archive library that can run commands but cannot open archives for listing: it exports only
   Unlha. The media dialog's tests load it in place of the real library. */
#include <stdint.h>

__attribute__((visibility("default"))) int Unlha(void *hwnd, const char *command, char *output, uint32_t size)
{
    (void)hwnd;
    (void)command;
    (void)output;
    (void)size;
    return 1;
}
