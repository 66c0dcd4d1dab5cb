// Drives the console runtime from its command line, one operation per argument,
// so that tests can compose screens and ends of a run:
//   T:text  TL:text  N:number  NL:number  W:text  NEWLINE  BEEP
//   INPUT:prompt (InputNumber, then prints the value as a number line)
//   KEY (InputKey, then prints the key's code as a number line)
//   FATAL:code  BREAK  END  DIV:a/b  STORE:x  LN:x
// Texts are UTF-8 here and converted to code page 866.
#include <cstdlib>
#include <string>
#include <string_view>

#include "console"

using namespace console;

int main(int argc, char** argv) {
  StartProgram("PROBE");
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto colon = arg.find(':');
    std::string_view op = arg.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view{} : arg.substr(colon + 1);
    std::string text = Utf8ToCp866(value);
    float number = std::strtof(std::string(value).c_str(), nullptr);
    if (op == "T")
      PrintText(text);
    else if (op == "TL")
      PrintTextLine(text);
    else if (op == "N")
      PrintNumber(number);
    else if (op == "NL")
      PrintNumberLine(number);
    else if (op == "W")
      WriteText(text);
    else if (op == "NEWLINE")
      NewLine();
    else if (op == "BEEP")
      Beep();
    else if (op == "INPUT")
      PrintNumberLine(InputNumber(text));
    else if (op == "KEY")
      PrintNumberLine(static_cast<unsigned char>(InputKey()[0]));
    else if (op == "FATAL")
      FatalError(std::atoi(text.c_str()));
    else if (op == "BREAK")
      BreakProgram();
    else if (op == "END")
      EndProgram();
    else if (op == "DIV") {
      auto slash = value.find('/');
      long double a = std::strtold(std::string(value.substr(0, slash)).c_str(), nullptr);
      long double b = std::strtold(std::string(value.substr(slash + 1)).c_str(), nullptr);
      PrintNumberLine(Store(Div(a, b)));
    } else if (op == "STORE")
      PrintNumberLine(Store(std::strtold(text.c_str(), nullptr)));
    else if (op == "LN")
      PrintNumberLine(Store(Ln(std::strtold(text.c_str(), nullptr))));
  }
  EndProgram();
}
