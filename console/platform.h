// What the console runtime needs of the system, and nothing more: the one place that
// differs between systems. platform_posix.cpp implements it for Linux and other
// POSIX systems; another system gives its own file, chosen at build time.
#pragma once

#include <cstddef>
#include <string_view>

#include "cp866.h"
#include "escapes.h"

namespace console::platform {

// Where bytes come from and go to. Console is the terminal itself, also when
// standard input or output is redirected; it exists only after OpenConsole.
enum class Channel { Input, Output, Console };

// Whether standard input (Input) or standard output (Output) is the console.
bool IsConsole(Channel channel);

// The encoding of texts: the locale's (code page 866, or UTF-8 for every other codeset).
Encoding LocaleEncoding();
// Whether the terminal is the Linux console, which has its own cursor-shape sequence.
bool IsLinuxConsole();

// A closed pipe on standard output is a failed write, not the end of the process.
void IgnoreBrokenPipe();

// Opens the console, switches its signal characters, flow control, echo and line
// buffering off, and installs the handlers that give the terminal back when the
// program is ended, stopped or crashes. False when there is no console.
bool OpenConsole();

// Gives the console its settings back (nothing when it was never opened).
void CloseConsole();

struct WindowSize {
  int columns;
  int lines;
};
// The console's window size, 80 x 25 when it cannot be read.
WindowSize ConsoleSize();

// Writes everything; a failure (closed pipe, full disk) is ignored: output never
// fails towards the dialogue.
void Write(Channel channel, std::string_view bytes);

// Waits at most `timeout_ms` (-1: without limit) for bytes and reads what is there,
// up to `capacity`. Returns the count, 0 at the end of input, -1 on a timeout.
long Read(Channel channel, char* buffer, std::size_t capacity, int timeout_ms);

// Whether standard input is a file that can seek, so that bytes read ahead can be
// given back for the next reader; and giving back the last `count` bytes read.
bool IsSeekable(Channel channel);
void GiveBack(Channel channel, std::size_t count);

// Discards what was typed and not yet read.
void DiscardTypedAhead(Channel channel);

// The screen that the signal handlers give back when the program is ended or
// stopped, and set up again when it continues: its channel and state. Called after
// each flush, so that the handlers never touch the output buffers.
void PublishScreen(Channel channel, const escapes::TerminalState& state);
// Writes the screen's bytes and publishes the state they leave, with the handlers
// held off in between: a signal finds either both or neither.
void WriteScreen(Channel channel, std::string_view bytes, const escapes::TerminalState& state);
// No screen for the handlers any more.
void WithdrawScreen();

// The short pause of the return prompt.
void Pause();

}  // namespace console::platform
