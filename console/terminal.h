// The POSIX terminal layer: raw mode, window size, signals, block reads and writes.
// Thin on purpose: it only translates between the console model and the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console::terminal {

// Writes everything, retrying after interruptions; a failure (closed pipe, full
// disk) is ignored: output never fails towards the dialogue.
void WriteAll(int fd, std::string_view bytes);

// Waits at most `timeout_ms` (-1: without limit) for bytes and reads what is there,
// up to `capacity`. Returns the count, 0 at the end of input, -1 on a timeout.
long ReadSome(int fd, char* buffer, std::size_t capacity, int timeout_ms);

// The terminal that the program uses as its console, or -1.
int OpenConsole();

struct WindowSize {
  int columns;
  int lines;
};
// The window size of the terminal, 80 x 25 when it cannot be read.
WindowSize QueryWindowSize(int fd);

// Switches the terminal's signal characters, flow control, echo and line buffering
// off, and remembers the settings to give back. Installs the signal handlers that
// give the terminal back when the program is ended, stopped or crashes.
void EnterRawMode(int fd);

// Gives the terminal its settings back (nothing if raw mode was never entered).
void LeaveRawMode();

// Discards what was typed and not yet read.
void DiscardTypedAhead(int fd);

// What the signal handlers write to the terminal when the program is ended or
// stopped, and rewrite when it continues. Kept up to date by the runtime after each
// flush, so that the handlers never touch the output buffers.
struct ScreenState {
  int fd = -1;            // the screen's terminal, or -1 when there is none
  int line = 1;           // where the terminal's cursor stands
  int column = 1;
  int height = 25;
  bool function_key_line = false;
  bool linux_console = false;
  // How the program shows the cursor: hidden, or visible in one of its two shapes.
  enum class Cursor { Hidden, Underline, Block };
  Cursor cursor = Cursor::Hidden;
};
void PublishScreenState(const ScreenState& state);

// The bytes that give the screen back: no scrolling region, the cursor where it
// stood, visible in the terminal's own shape, the function-key line blanked.
std::string RestoreSequence(const ScreenState& state);
// The bytes that set the screen up again: the scrolling region 1..H-1, the cursor
// put back where it stood, hidden or shown as the program showed it.
std::string SetUpSequence(const ScreenState& state);

}  // namespace console::terminal
