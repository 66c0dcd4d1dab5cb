// Bytes to and from file descriptors, the one place that retries what a signal
// interrupted: the console's output, the studies' tables and plots, the command
// line's texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "language.h"
#include "utf16.h"

namespace console::platform {

// Writes every byte, again after a signal and, on a descriptor left non-blocking,
// once it takes more. False on a real failure (errno tells). Safe in a signal
// handler.
bool WriteAll(int fd, const char* data, std::size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Reads up to `size` bytes, again after a signal: the count, 0 at the end, -1 on a
// failure (errno tells).
long ReadSome(int fd, char* buffer, std::size_t size);

// Text for a descriptor, as the system wants it: on Windows a console gets it in
// UTF-16 through its own calls, whatever its code page; anything else gets the
// bytes as they are.
class TextOutput {
 public:
  explicit TextOutput(int fd);
  // False on a failure (errno or ErrorText tells).
  bool Write(std::string_view bytes);

 private:
  int fd_;
  [[maybe_unused]] bool console_ = false;  // read on Windows alone
  Utf16Stream text_;                       // a character cut between two writes waits here
};

// The line end of the texts and tables the programs write themselves: the
// system's convention ("\r\n" on Windows).
std::string_view StreamLineEnd();

// Opens a file named in UTF-8, as open() does; on Windows through the wide call,
// so that any name opens whatever the ANSI code page.
int OpenFile(const std::string& path, int flags, int mode = 0666);
// Renames a file named in UTF-8 over another, removes one; false on a failure.
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);

// The language and encoding of the user's messages, as the locale's variables and
// codeset choose them. On Windows, with no locale variable set, the language of
// the user's interface, and UTF-8 (a console takes UTF-16 through TextOutput).
struct UserLocale {
  Language language;
  Encoding encoding;
};
UserLocale UserMessages();

// What the system says of the failure just met (errno tells), in UTF-8 and in the
// language of the user's messages where the system has it: the C library's text,
// or on Windows the system's own message.
std::string ErrorText();
// The same for a failure met earlier whose errno was kept.
std::string ErrorText(int error);

#ifdef _WIN32
// The system's message for one of its error codes, in the language where the
// system has it, else in the user's; empty when it has none.
std::string SystemErrorText(unsigned long code, Language language);
#endif

}  // namespace console::platform
