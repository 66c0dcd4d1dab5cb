#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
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

#ifdef _WIN32

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The system's error of the last OpenFile or RenameFile that failed, until told.
DWORD g_system_error = 0;

template <typename Result>
Result Noting(Result result, bool failed) {
  g_system_error = failed ? ::GetLastError() : 0;
  return result;
}

std::wstring Wide(std::string_view utf8) {
  std::u16string text = Utf16Of(utf8);
  return std::wstring(text.begin(), text.end());
}

}  // namespace

TextOutput::TextOutput(int fd) : fd_(fd) {
  DWORD mode;
  HANDLE h = HandleOf(fd);
  console_ = h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// Through the handle in both cases: the C library's text mode, which the standard
// streams start in, would put a CR before every LF again.
bool TextOutput::Write(std::string_view bytes) {
  HANDLE h = HandleOf(fd_);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  if (!console_) {
    while (!bytes.empty()) {
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      if (!::WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) {
        errno = EIO;
        return false;
      }
      bytes.remove_prefix(n);
    }
    return true;
  }
  const std::u16string text = text_.Feed(bytes);
  for (std::size_t done = 0; done < text.size();) {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    if (!::WriteConsoleW(h, text.data() + done, want, &n, nullptr) || n == 0) {
      errno = EIO;
      return false;
    }
    done += n;
  }
  return true;
}

std::string_view StreamLineEnd() { return "\r\n"; }

int OpenFile(const std::string& path, int flags, int mode) {
  int fd = ::_wopen(Wide(path).c_str(), flags, mode);
  return Noting(fd, fd < 0);
}

bool RenameFile(const std::string& from, const std::string& to) {
  bool ok = ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  if (!ok) errno = EACCES;
  return Noting(ok, !ok);
}

bool RemoveFile(const std::string& path) { return ::_wunlink(Wide(path).c_str()) == 0; }

// After a failed open or rename the system's own message; else the C library's.
std::string ErrorText() {
  const DWORD error = g_system_error;
  g_system_error = 0;
  if (error == 0) return std::strerror(errno);
  wchar_t* text = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(text, text + n);
  if (text) ::LocalFree(text);
  // Without the full stop and the line end it comes with.
  while (!message.empty() && (message.back() == u' ' || message.back() == u'.' || message.back() == u'\r' ||
                              message.back() == u'\n'))
    message.pop_back();
  return message.empty() ? std::strerror(errno) : Utf8Of(message);
}

#else

TextOutput::TextOutput(int fd) : fd_(fd) {}

bool TextOutput::Write(std::string_view bytes) { return WriteAll(fd_, bytes); }

std::string_view StreamLineEnd() { return "\n"; }

int OpenFile(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags, mode); }

bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string ErrorText() { return std::strerror(errno); }

#endif

}  // namespace console::platform
