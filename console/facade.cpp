// The free functions of the chief header: each acts on the active Console.
#include "console"
#include "runtime.h"

namespace console {

// The active console is looked up anew at each call and no reference is kept here, so text goes to
// whichever Console is active at that moment.
void PrintText(const Text& text) { ActiveConsole().PrintText(text); }
// The view is handed on without a copy here, so its characters must outlive the call.
void PrintText(std::string_view text) { ActiveConsole().PrintText(text); }
void PrintTextLine(const Text& text) { ActiveConsole().PrintTextLine(text); }
void PrintTextLine(std::string_view text) { ActiveConsole().PrintTextLine(text); }
void PrintNumber(float value) { ActiveConsole().PrintNumber(value); }
void PrintNumberLine(float value) { ActiveConsole().PrintNumberLine(value); }
void WriteText(const Text& text) { ActiveConsole().WriteText(text); }
void WriteText(std::string_view text) { ActiveConsole().WriteText(text); }
void NewLine() { ActiveConsole().NewLine(); }
void Beep() { ActiveConsole().Beep(); }

float InputNumber(const Text& prompt) { return ActiveConsole().InputNumber(prompt); }
float InputNumber(std::string_view prompt) { return ActiveConsole().InputNumber(prompt); }
std::string InputKey() { return ActiveConsole().InputKey(); }

// The number is passed on unchecked as an int, so values outside ErrorCode get through too.
void FatalError(int code, CodePlace where) { ActiveConsole().FatalError(code, where); }
void BreakProgram() { ActiveConsole().BreakProgram(); }
void EndProgram() { ActiveConsole().EndProgram(); }

}  // namespace console
