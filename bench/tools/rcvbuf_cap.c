/* rcvbuf_cap: loaded with LD_PRELOAD, caps the receive buffer a program asks
 * for on its sockets at RCVBUF_CAP bytes (default 212992, a stock kernel's
 * net.core.rmem_max), so that the benchmark measures a UDP input as it runs
 * on a machine whose limit was never raised, without changing this one's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>

typedef int (*setsockopt_fn)(int, int, int, const void *, socklen_t);

int setsockopt(int fd, int level, int name, const void *value, socklen_t length) {
  static setsockopt_fn real;
  if (real == NULL) real = (setsockopt_fn)dlsym(RTLD_NEXT, "setsockopt");
  if (level == SOL_SOCKET && (name == SO_RCVBUF || name == SO_RCVBUFFORCE) && value != NULL &&
      length == sizeof(int)) {
    const char *text = getenv("RCVBUF_CAP");
    int cap = text != NULL ? atoi(text) : 212992;
    int asked = *(const int *)value;
    if (asked > cap) asked = cap;
    return real(fd, level, SO_RCVBUF, &asked, length);
  }
  return real(fd, level, name, value, length);
}
