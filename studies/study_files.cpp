#include "study_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "files.h"

namespace studies {
namespace {

// Files as bytes, for the same reason. No program is ever started, so
// close-on-exec is only a courtesy where the system has it.
#ifdef O_BINARY
constexpr int kOpenFlags = O_BINARY;
#else
constexpr int kOpenFlags = O_CLOEXEC;
#endif

#ifndef _WIN32
bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
#endif

// Where a rename puts the plot: the file a symbolic link names, so that the link
// stays.
std::string RenameTarget(const std::string& path) {
#ifndef _WIN32
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
#endif
  return path;
}

bool Rename(const std::string& from, const std::string& to) {
  return console::platform::RenameFile(from, to);
}

}  // namespace

TableFile::~TableFile() {
  if (own_) ::close(fd_);
}

bool TableFile::Open(const std::string& name) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
    return true;
  }
  fd_ = console::platform::OpenFile(name, O_RDONLY | kOpenFlags);
  own_ = fd_ >= 0;
  return own_;
}

bool TableFile::regular() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSameFile(int fd, const std::string& path) {
#ifdef _WIN32
  (void)fd, (void)path;
  return false;
#else
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && Same(a, b);
#endif
}

bool IsSameFile(int fd, int other_fd) {
#ifdef _WIN32
  (void)fd, (void)other_fd;
  return false;
#else
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::fstat(other_fd, &b) == 0 && S_ISREG(a.st_mode) && Same(a, b);
#endif
}

PlotFile::~PlotFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) console::platform::RemoveFile(temporary_);
}

bool PlotFile::Open(const std::string& path) {
  target_ = RenameTarget(path);
  std::string temporary = target_ + ".XXXXXX";
#ifdef _WIN32
  if (::_mktemp_s(temporary.data(), temporary.size() + 1) != 0) return false;
  fd_ = console::platform::OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
#else
  fd_ = ::mkstemp(temporary.data());
  if (fd_ >= 0) {
    // The permissions a new file gets, not mkstemp's private ones.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
#endif
  if (fd_ < 0) return false;
  temporary_ = temporary;
  return true;
}

// With the system's line ends, as every text the programs write themselves.
bool PlotFile::Commit(const std::string& svg) {
  bool ok = console::platform::WriteAll(
      fd_, console::platform::StreamLineEnd() == "\n" ? svg : console::WithCrLf(svg));
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && !Rename(temporary_, target_)) ok = false;
  if (ok) temporary_.clear();
  return ok;
}

void StandardStreamsAsBytes() {
#ifdef _WIN32
  ::_setmode(STDIN_FILENO, _O_BINARY);
  ::_setmode(STDOUT_FILENO, _O_BINARY);
  ::_setmode(STDERR_FILENO, _O_BINARY);
#endif
}

}  // namespace studies
