// Where in the program a fatal error was raised: the number of the source file and
// the line. Each program numbers its own files: a source file that can raise a
// fault is compiled with CALC_CODE_FILE set to its number (see set_code_file in the
// top CMakeLists.txt); every other file is 0.
#pragma once

#ifndef CALC_CODE_FILE
#define CALC_CODE_FILE 0
#endif

namespace console {

struct CodePlace {
  unsigned file;
  unsigned line;
};

}  // namespace console
