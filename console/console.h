// The console dialogue: number entry, console output and the ends of a run.
// Texts are code page 866 (see the _cp866 literal in cp866.h).
#pragma once

#include <string>
#include <string_view>

#include "code_place.h"
#include "cp866.h"
#include "extended.h"

namespace console {

// Start-up: the break keys off, the input and output kinds decided, NO87, the
// screen's size and cursor position taken over. `module_name` is the 8-character
// field of fatal messages. Call once, before anything else.
void StartProgram(std::string_view module_name);

// Console output.
void PrintText(std::string_view text);
void PrintTextLine(std::string_view text);
void PrintNumber(float value);
void PrintNumberLine(float value);
void WriteText(std::string_view text);
void EchoText(std::string_view text);
void NewLine();
void Beep();

// Keyboard input.
float InputNumber(std::string_view prompt);
std::string InputKey();

// The ends of a run. None returns.
[[noreturn]] void FatalError(int code, CodePlace where = CodePlace::Here());
[[noreturn]] void BreakProgram();
[[noreturn]] void EndProgram();

// Extended evaluation, one step of a formula each: a fault ends the run through
// FatalError with the place of the step.
long double Add(long double a, long double b, CodePlace where = CodePlace::Here());
long double Sub(long double a, long double b, CodePlace where = CodePlace::Here());
long double Mul(long double a, long double b, CodePlace where = CodePlace::Here());
long double Div(long double a, long double b, CodePlace where = CodePlace::Here());
long double Ln(long double t, CodePlace where = CodePlace::Here());
long double Pow(long double b, long double x, CodePlace where = CodePlace::Here());
float Store(long double v, CodePlace where = CodePlace::Here());

}  // namespace console
