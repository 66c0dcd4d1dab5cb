#include "study_files.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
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

}  // namespace

TableFile::~TableFile() {
  if (own_) ::close(fd_);
}

bool TableFile::Open(const std::string& name) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
    return true;
  }
  fd_ = ::open(name.c_str(), O_RDONLY | kOpenFlags);
  own_ = fd_ >= 0;
  return own_;
}

PlotFile::~PlotFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool PlotFile::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
  return fd_ >= 0;
}

bool PlotFile::Write(const std::string& svg) {
  bool ok = console::platform::WriteAll(fd_, svg);
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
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
