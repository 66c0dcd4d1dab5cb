// What the console runtime needs of the system, and nothing more: the one place that
// differs between systems. platform_posix.cpp implements it for Linux and other
// POSIX systems; another system gives its own file, chosen at build time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cp866.h"
#include "escapes.h"

namespace console::platform {

// Where bytes come from and go to. Console is the terminal itself, also when
// standard input or output is redirected; it exists only after OpenConsole.
enum class Channel { Input, Output, Console };

// Puts the null device on each standard stream that is closed, so that it reads
// as empty and writes nowhere.
void FillClosedStandardStreams();

// Whether standard input (Input) or standard output (Output) is the console.
bool IsConsole(Channel channel);

// The encoding of texts: the locale's (code page 866, or UTF-8 for every other codeset).
Encoding LocaleEncoding();
// How stream output ends its lines: the system's convention (files.cpp has it).
std::string_view StreamLineEnd();

// Whether the terminal cannot address its cursor (TERM=dumb): a line terminal that
// gets no escape sequence and keeps its own line editing and echo.
bool IsDumbTerminal();

// Whether the terminal is the Linux console, which has its own cursor-shape sequence.
bool IsLinuxConsole();

// Whether the screen may delete and insert characters in a line (DCH, ICH): every
// terminal since the VT102 can; the Windows console layer writes the cells anew.
bool EditsCharacters();

// A closed pipe on standard output is a failed write, not the end of the process.
void IgnoreBrokenPipe();

// Opens the console and installs the handlers: those of the ends (every signal
// that ends a process) give the terminal back at once; stop, continue and resize
// are only recorded, for the runtime to act on where its output is whole (Events).
// With `read_keys` the console is the terminal that standard input is, and its
// signal characters, flow control, echo and line buffering are switched off;
// otherwise it is the terminal that standard output is, and its settings stay as
// they are. With `keep_output_processing` the terminal's own output processing
// stays as it was: the dialogue reaches the terminal through another program.
// False when there is no console.
bool OpenConsole(bool keep_output_processing = false, bool read_keys = true);

// Whether the process is in the foreground of the terminal that `channel` is (a
// terminal that is not the process's own has no foreground for it: true).
bool InForeground(Channel channel);
// Stops the process, as the terminal stops a job that reads it from the
// background, until it is in the terminal's foreground. False when it cannot get
// there (the stop ignored, or a job that no shell can continue).
bool TakeForeground(Channel channel);

// Whether a question written to the screen is answered on the console, here and
// now: the screen is the console's terminal and the process is in its foreground.
bool ConsoleAnswers();
// While a question waits for its answer on a console whose settings are not the
// program's: echo and line buffering off for that moment, then as they were.
void ListenForAnswer(bool on);

// Signals recorded since they were last taken.
enum Event : unsigned {
  kStopAsked = 1,  // SIGTSTP: give the terminal back and stop
  kContinued = 2,  // SIGCONT
  kResized = 4,    // SIGWINCH
};
// Whether a signal is recorded and not yet taken.
bool EventsPending();
// The recorded signals, which are then no longer pending.
unsigned TakeEvents();
// Stops the process as SIGTSTP would, once the runtime has given the screen back;
// returns when continued, with the terminal's settings taken again.
void StopHere();
// Sets the console's raw settings again (continued after a stop from outside).
void RetakeConsole();

// What Read returns when a recorded signal woke it.
inline constexpr long kWokenBySignal = -2;

// Gives the console its settings back (nothing when it was never opened).
void CloseConsole();

struct WindowSize {
  int columns;
  int lines;
};
// The window size of the screen (standard output's terminal, or the console when
// standard output is no terminal), 80 x 25 when it cannot be read.
WindowSize ConsoleSize();

// Writes everything. A failure (closed pipe, full disk) never stops the dialogue;
// the caller tells whether it is to be reported.
// How a write ended: whole, with its reader gone (a closed pipe), or failed.
enum class WriteOutcome { Written, ReaderGone, Failed };
WriteOutcome Write(Channel channel, std::string_view bytes);
// The system's words for the failure of the last write that Failed.
std::string LastWriteFailure();
// Writes a message to standard error, as it stands.
void WriteError(std::string_view text);

// Waits at most `timeout_ms` (-1: without limit) for bytes and reads what is there,
// up to `capacity`. Returns the count, 0 at the end of input, -1 on a timeout; with
// `wake_on_signal`, kWokenBySignal as soon as a recorded signal is pending.
long Read(Channel channel, char* buffer, std::size_t capacity, int timeout_ms, bool wake_on_signal = false);

// Whether standard output is a pipe or a socket: another program takes the
// dialogue (and may show it on the terminal, as tee does).
bool OutputIsPipe();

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
// Publishes the state the screen's bytes leave, then writes them. A signal may cut
// the write: its handler then ends any sequence cut short before restoring.
void WriteScreen(Channel channel, std::string_view bytes, const escapes::TerminalState& state);
// No screen for the handlers any more.
void WithdrawScreen();

// The short pause of the return prompt.
void Pause();

}  // namespace console::platform
