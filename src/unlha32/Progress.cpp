/*
 * Hands out thread-local storage, so setting and reading the listener need no lock.
 */
#include "Progress.h"

namespace unlha32 {

Progress &Progress::ofThisThread()
{
    thread_local Progress progress;
    return progress;
}

} // namespace unlha32
