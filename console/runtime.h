// The state of a running console program, shared by the files of the runtime.
#pragma once

#include <optional>
#include <string>

#include "keys.h"
#include "line_editor.h"
#include "screen.h"

namespace console::detail {

// Stream output lays its lines out for the width the dialogues are written for,
// whatever terminal the program was started from.
inline constexpr int kStreamWidth = 80;

struct Runtime {
  bool started = false;
  bool keyboard_input = false;  // standard input is the console
  bool screen_output = false;   // standard output is the console
  int console_fd = -1;          // the terminal: keys, and the screen's bytes
  Encoding encoding = Encoding::Utf8;
  bool linux_console = false;
  char module_name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

  std::optional<Screen> screen;  // when there is a console to show things on
  std::optional<Stream> stream;  // when standard output is not the console

  KeyDecoder keys;     // keyboard input
  LineEditor editor;   // number entry; keeps the function-key line flag

  // Stream input, read in blocks.
  std::string input;
  std::size_t input_pos = 0;
  bool input_ended = false;
};

Runtime& State();

// Writes what is buffered for the screen and the stream.
void Flush();
// Flushes when a lot is buffered, so that a long batch keeps little in memory.
void FlushIfLarge();

// The common end: return prompt when asked for and both kinds are the console,
// the terminal given back, the process ended with `status`.
[[noreturn]] void EndRun(int status, bool return_prompt);

}  // namespace console::detail
