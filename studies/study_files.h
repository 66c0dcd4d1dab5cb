// The files of a study: the table it reads and the plot it writes.
#pragma once

#include <string>

namespace studies {

// A table to read: a file, or standard input for "-". Closed with the object.
class TableFile {
 public:
  TableFile() = default;
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;
  ~TableFile();
  // False when the file cannot be opened (errno tells).
  bool Open(const std::string& name);
  int fd() const { return fd_; }
  // A file that can be read again from its start (not a pipe nor a terminal).
  bool regular() const;

 private:
  int fd_ = -1;
  bool own_ = false;
};

// Whether the file at `path`, or the one open on `other_fd`, is the one open on
// `fd` (the same device and inode; a symbolic link leads to its file). False
// where the system cannot tell.
bool IsSameFile(int fd, const std::string& path);
bool IsSameFile(int fd, int other_fd);

// The plot is written to a temporary file beside the target, made before any case
// is computed (a place that cannot be written fails at once, not after a million
// rows), and renamed to the target once it is complete: a run that fails leaves
// no partial plot and the target as it was.
class PlotFile {
 public:
  PlotFile() = default;
  PlotFile(const PlotFile&) = delete;
  PlotFile& operator=(const PlotFile&) = delete;
  ~PlotFile();  // removes the temporary file when not committed
  bool Open(const std::string& path);
  bool open() const { return fd_ >= 0; }
  // Writes the picture and puts it in place; false when that failed (errno tells).
  bool Commit(const std::string& svg);

 private:
  int fd_ = -1;
  std::string target_, temporary_;
};

// The standard streams as bytes: a table keeps its own line ends, which Windows
// would translate in its text mode.
void StandardStreamsAsBytes();

}  // namespace studies
