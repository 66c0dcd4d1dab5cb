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

 private:
  int fd_ = -1;
  bool own_ = false;
};

// The plot file is opened before any case is computed, so that a path that cannot
// be written fails at once, not after a million rows.
class PlotFile {
 public:
  PlotFile() = default;
  PlotFile(const PlotFile&) = delete;
  PlotFile& operator=(const PlotFile&) = delete;
  ~PlotFile();
  bool Open(const std::string& path);
  bool open() const { return fd_ >= 0; }
  // Writes the picture and closes the file; false when either failed (errno tells).
  bool Write(const std::string& svg);

 private:
  int fd_ = -1;
};

// The standard streams as bytes: a table keeps its own line ends, which Windows
// would translate in its text mode.
void StandardStreamsAsBytes();

}  // namespace studies
