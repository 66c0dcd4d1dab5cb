// Where in the program a fatal error was raised.
#pragma once

namespace console {

struct CodePlace {
  const char* file;
  unsigned line;

  // As a default argument, gives the place of the caller.
  static constexpr CodePlace Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

}  // namespace console
