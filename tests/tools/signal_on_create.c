/* Put before the C library (LD_PRELOAD) of tablora-export by the tests: it
 * sends the signal TABLORA_TEST_SIGNAL to its own process right after the
 * TABLORA_TEST_SIGNAL_AT-th file that open() creates, before open()
 * returns, as if the signal came at that very moment. libxlsxwriter makes
 * its scratch files with open() (tmpfileplus); Tablora's own calls are
 * openat() and are not counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int created;

int open(const char* path, int flags, ...) {
  static int (*real_open)(const char*, int, ...);
  mode_t mode = 0;
  if (flags & (O_CREAT | __O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (real_open == NULL) {
    /* POSIX's way to take a function from dlsym, which ISO C lacks. */
    void* found = dlsym(RTLD_NEXT, "open");
    memcpy(&real_open, &found, sizeof real_open);
  }
  const int fd = real_open(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT)) {
    const char* at = getenv("TABLORA_TEST_SIGNAL_AT");
    const char* signal_number = getenv("TABLORA_TEST_SIGNAL");
    if (at != NULL && signal_number != NULL && ++created == atoi(at))
      kill(getpid(), atoi(signal_number));
  }
  return fd;
}
