#include "files.h"

#include <cerrno>

#include <unistd.h>
#ifndef _WIN32
#include <poll.h>
#endif

namespace console::platform {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    auto n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
#ifndef _WIN32
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {
        fd, POLLOUT, 0
      };
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
      continue;
    }
#endif
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    auto n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

}  // namespace console::platform
