// A disk that fails for a while, for a host process to preload: the first FILESPANEL_FAILING_OPENS
// opens of a file named filesync.db fail with EIO (as on a loaded network home or a USB disk
// waking up), and every later open goes through. Each failure is noted on standard error.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

static atomic_int failuresLeft = -1;

static int failThisOpen(const char* path) {
  static const char kName[] = "/filesync.db";
  const size_t length = path ? strlen(path) : 0;
  if (length < sizeof(kName) - 1 || strcmp(path + length - (sizeof(kName) - 1), kName) != 0) {
    return 0;
  }
  int expected = -1;
  const char* count = getenv("FILESPANEL_FAILING_OPENS");
  atomic_compare_exchange_strong(&failuresLeft, &expected, count ? atoi(count) : 0);
  if (atomic_fetch_sub(&failuresLeft, 1) <= 0) return 0;
  fprintf(stderr, "failing-open-shim: EIO for %s\n", path);
  return 1;
}

static mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

// Fails the open as the disk would, or hands it to the real `name` ("open" or "open64").
static int openOrFail(const char* name, const char* path, int flags, mode_t mode) {
  if (failThisOpen(path)) {
    errno = EIO;
    return -1;
  }
  int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, name);
  return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openOrFail("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return openOrFail("open64", path, flags, mode);
}
