#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#endif

namespace console::platform {

namespace {

#ifdef _WIN32
// The system's error behind the last failure of a call here, and the errno that
// failure left: the C library's calls keep the first, whose text is the
// system's, while errno tells only a rough kind.
struct SystemFailure {
  DWORD code = 0;
  int error = 0;
};
SystemFailure g_failure;

// Before a call whose failure is noted: an error code left by an earlier call is
// not this call's.
void Clear() { ::SetLastError(ERROR_SUCCESS); }

void NoteFailure() { g_failure = {::GetLastError(), errno}; }
#else
void Clear() {}
void NoteFailure() {}
#endif

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    Clear();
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
    if (n <= 0) {
      NoteFailure();
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    Clear();
    auto n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      NoteFailure();
      return -1;
    }
  }
}

#ifdef _WIN32

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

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
    g_failure = {ERROR_INVALID_HANDLE, EBADF};
    return false;
  }
  if (!console_) {
    while (!bytes.empty()) {
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      if (!::WriteFile(h, bytes.data(), want, &n, nullptr) || n == 0) {
        errno = EIO;
        NoteFailure();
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
      NoteFailure();
      return false;
    }
    done += n;
  }
  return true;
}

std::string_view StreamLineEnd() { return "\r\n"; }

int OpenFile(const std::string& path, int flags, int mode) {
  Clear();
  int fd = ::_wopen(Wide(path).c_str(), flags, mode);
  if (fd < 0) NoteFailure();
  return fd;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
  errno = EACCES;
  NoteFailure();
  return false;
}

bool RemoveFile(const std::string& path) { return ::_wunlink(Wide(path).c_str()) == 0; }

UserLocale UserMessages() {
  const char* language = std::getenv("LANGUAGE");
  const char* lc_all = std::getenv("LC_ALL");
  const char* lc_messages = std::getenv("LC_MESSAGES");
  const char* lang = std::getenv("LANG");
  if (language || lc_all || lc_messages || lang)
    return {LanguageOf(language, lc_all, lc_messages, lang), Encoding::Utf8};
  return {
      PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_RUSSIAN ? Language::kRussian : Language::kEnglish,
      Encoding::Utf8};
}

std::string SystemErrorText(unsigned long code, Language language) {
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const LANGID chosen = language == Language::kRussian ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
                                                       : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  wchar_t* text = nullptr;
  // The language of the other messages where the system has it, else the user's.
  DWORD n = ::FormatMessageW(flags, nullptr, code, chosen, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) n = ::FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message(text, text + n);
  if (text) ::LocalFree(text);
  // Without the full stop and the line end it comes with.
  while (!message.empty() && (message.back() == u' ' || message.back() == u'.' || message.back() == u'\r' ||
                              message.back() == u'\n'))
    message.pop_back();
  return Utf8Of(message);
}

namespace {

// The system's code for an errno that the C library set without one (or with one
// that was lost): the nearest in meaning, 0 where none is near.
DWORD SystemCodeOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EIO: return ERROR_IO_DEVICE;
    default: return 0;
  }
}

}  // namespace

// The system's own message: the code of the failure noted here when errno is
// still the one it left, else the code nearest to errno; the C library's text
// only where the system has none.
std::string ErrorText(int error) {
  const DWORD code = g_failure.code != 0 && g_failure.error == error ? g_failure.code : SystemCodeOf(error);
  std::string text = code != 0 ? SystemErrorText(code, UserMessages().language) : std::string();
  return text.empty() ? std::string(std::strerror(error)) : text;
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

UserLocale UserMessages() {
  const Language language = LanguageOf(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                       std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  Encoding encoding = Encoding::Utf8;
  if (locale_t user = ::newlocale(LC_CTYPE_MASK, "", nullptr)) {
    encoding = EncodingOf(::nl_langinfo_l(CODESET, user));
    ::freelocale(user);
  }
  return {language, encoding};
}

// The C library's text in the language of the user's locale, as its message
// catalogues have it, and in UTF-8 whatever the locale's codeset: the message
// it goes into is encoded as a whole. English where that locale is not there.
std::string ErrorText(int error) {
  locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
  if (!utf8) return std::strerror(error);
  locale_t user = ::newlocale(LC_MESSAGES_MASK, "", utf8);
  locale_t used = user ? user : utf8;
  std::string text = ::strerror_l(error, used);
  ::freelocale(used);
  return text;
}

#endif

std::string ErrorText() { return ErrorText(errno); }

}  // namespace console::platform
