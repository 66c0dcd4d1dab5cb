// The studies' messages: one line each on standard error, with the program's name,
// in the language and encoding of the locale; and the pieces they are made of.
#pragma once

#include <string>
#include <string_view>

#include "cp866.h"
#include "description.h"
#include "language.h"

namespace studies {

std::string Quoted(std::string_view s);

// Appends `item` to a list, with `separator` between items.
void AddTo(std::string& list, std::string_view separator, std::string_view item);

// "S R L N P A": the calculator's inputs.
std::string InputNames(const console::Calculator& calculator);

std::string NotAnInput(const console::Calculator& calculator, std::string_view name, console::Language l);

class Messages {
 public:
  Messages(const console::Calculator& calculator, int fd, console::Language language,
           console::Encoding encoding = console::Encoding::Utf8)
      : calculator_(calculator), fd_(fd), language_(language), encoding_(encoding) {}
  // Writes the message and returns `status`.
  int Fail(int status, const std::string& message) const;
  // A line that is rewritten in place (progress), without its line end; the next
  // message, or EndPartial, erases it first.
  void WritePartial(const std::string& text) const;
  void EndPartial() const;
  // Writes "the file: what the system says" (errno) and returns `status`.
  int FailErrno(int status, const std::string& file) const;
  std::string Say(std::string_view english, std::string_view russian) const {
    return console::Say(language_, english, russian);
  }
  console::Language language() const { return language_; }

 private:
  const console::Calculator& calculator_;
  int fd_;
  console::Language language_;
  console::Encoding encoding_;
  mutable bool partial_ = false;
};

}  // namespace studies
