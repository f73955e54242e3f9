#pragma once

/*
 * unlha32: an LZH archive library with a small C interface.
 *
 * Every text is Windows-31J bytes, the member names as the archive stores them. Paths are the platform's own
 * (on POSIX, '/' separated); on their way to the file system they are converted to its encoding (UTF-8 on
 * POSIX), and so is a member's name where it becomes a file name below DIR.
 * The functions are safe to call from one thread at a time per archive handle.
 */

#include <stdint.h>

#if defined(_WIN32)
#define UNLHA32_API __declspec(dllexport)
#else
#define UNLHA32_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The 558-byte member record filled by UnlhaFindFirst and UnlhaFindNext (little-endian):
 *
 *   offset size  field
 *        0    4  original size (0xFFFFFFFF when it does not fit)
 *        4    4  compressed size (0xFFFFFFFF when it does not fit)
 *        8    2  CRC-16 of the member's data
 *       10    1  header level (0 to 3)
 *       11    1  operating system id ('M', 'U', 'w', ...; 0 for level 0)
 *       12    4  modification time, seconds since 1970-01-01 UTC
 *       16    1  MS-DOS attribute byte
 *       17    1  zero
 *       18    2  size of the member's header, extended headers included (0xFFFF when larger)
 *       20    6  method, e.g. "-lh5-", zero-terminated
 *       26  513  name: folder part inside the archive, '/', file name; zero-terminated
 *      539    8  original size, 64 bits
 *      547    8  byte offset of the member's header in the archive file, 64 bits
 *      555    3  zero
 */
enum { UNLHA32_RECORD_SIZE = 558, UNLHA32_NAME_OFFSET = 26, UNLHA32_NAME_SIZE = 513 };

/*
 * Runs one command and returns 0 on success, non-zero on any failure.
 *
 *   e "ARCHIVE" "DIR" "MEMBER"       extract MEMBER to DIR + MEMBER, creating folders for its folder part
 *   f "ARCHIVE" "DIR" "MEMBER" -c1   replace MEMBER's content with the file DIR + MEMBER
 *
 * Words are separated by blanks; a word in double quotes keeps its blanks. MEMBER is matched exactly, else
 * without the case of single-byte ASCII letters; leading separators of a name are dropped below DIR. Nothing is
 * ever written outside DIR, and ARCHIVE is either left as it was or replaced whole by a verified new archive; an
 * archive without its owner's write permission is never replaced. ARCHIVE must be a regular file.
 * hwnd is unused. When outputSize is not 0, output receives a short zero-terminated message.
 */
UNLHA32_API int Unlha(void *hwnd, const char *command, char *output, uint32_t outputSize);

/*
 * Opens an archive for listing. Returns a handle, or a null pointer when the file is missing,
 * unreadable or not an LZH archive. hwnd and mode are unused.
 */
UNLHA32_API void *UnlhaOpenArchive(void *hwnd, const char *archivePath, uint32_t mode);

/*
 * Fills memberRecord (558 bytes) with the first member whose name matches wildName ("*.*" matches every
 * member) and returns 0; returns non-zero when there is none. Only members that `e` can extract are listed:
 * not directories and symbolic links, nor names longer than 512 bytes or reaching outside DIR (a drive letter,
 * a ".." component), nor methods this library cannot decode. Of members with one name only the last is
 * listed; it is the one `e` and `f` take.
 */
UNLHA32_API int UnlhaFindFirst(void *archive, const char *wildName, void *memberRecord);

/*
 * Fills memberRecord with the next matching member in archive order and returns 0; non-zero when there
 * are no more.
 */
UNLHA32_API int UnlhaFindNext(void *archive, void *memberRecord);

/* Closes a handle from UnlhaOpenArchive. Returns 0; a null handle is ignored. */
UNLHA32_API int UnlhaCloseArchive(void *archive);

/*
 * Hears how far a command has come, on the thread that runs it: for `e`, the bytes of the member written so far
 * and its original size, as they are written; for `f`, the bytes of the new archive written so far and its
 * size (the member's new data counts once it is coded and written).
 */
typedef void (*UnlhaProgressFunction)(uint64_t done, uint64_t total, void *context);

/*
 * Sets the function that hears the `e` and `f` commands the calling thread runs from now on, with the context it is
 * given; a null function hears nothing. Each thread has its own. Returns 0.
 */
UNLHA32_API int UnlhaSetProgress(UnlhaProgressFunction function, void *context);

#ifdef __cplusplus
}
#endif
