/*
 * Composes one-line messages and writes them to the chosen descriptor, each led by the
 * calculator's program name. Text is built in UTF-8 and converted to CP866 only at the write. A
 * flag remembers an unfinished progress line, so the next message erases it before printing.
 */
#include "messages.h"

#include <cerrno>
#include <cstring>

#include "files.h"

namespace studies {

std::string Quoted(std::string_view s) {
  std::string out(1, '"');
  out += s;
  out += '"';
  return out;
}

void AddTo(std::string& list, std::string_view separator, std::string_view item) {
  if (!list.empty()) list += separator;
  list += item;
}

std::string InputNames(const console::Calculator& calculator) {
  std::string out;
  for (const console::InputQuantity& in : calculator.inputs) AddTo(out, " ", in.name);
  return out;
}

std::string NotAnInput(const console::Calculator& calculator, std::string_view name, console::Language l) {
  return Quoted(name) + console::Say(l, " is not an input of ", " - не исходная величина ") +
         std::string(calculator.program) + " (" + InputNames(calculator) + ")";
}

int Messages::Fail(int status, const std::string& message) const {
  EndPartial();
  std::string line =
      std::string(calculator_.program) + ": " + message + std::string(console::platform::StreamLineEnd());
  console::platform::TextOutput(fd_).Write(encoding_ == console::Encoding::Cp866 ? console::Utf8ToCp866(line)
                                                                                 : line);
  return status;
}

void Messages::WritePartial(const std::string& text) const {
  console::platform::TextOutput(fd_).Write(encoding_ == console::Encoding::Cp866 ? console::Utf8ToCp866(text)
                                                                                 : text);
  // WritePartial adds no carriage return, so text that replaces an earlier partial line has to
  // begin with its own.
  partial_ = true;
}

void Messages::EndPartial() const {
  // Back to the start of the line, and the line erased.
  if (partial_) console::platform::TextOutput(fd_).Write("\r\x1b[K");
  partial_ = false;
}

// The system's error text is fetched while Fail's argument is built, so errno is read before the
// writes in Fail can change it.
int Messages::FailErrno(int status, const std::string& file) const {
  return Fail(status, file + ": " + console::platform::ErrorText());
}

}  // namespace studies
