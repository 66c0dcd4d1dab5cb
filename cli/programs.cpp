/*
 * Builds the command descriptions of three programs and translates a parsed calculator command
 * line into a study request. Each command is a function-local static, made at the first call and
 * returned by reference from then on. The two calculators share one option table and one way of
 * composing the help's epilogue, with input names and example taken from the calculator given; the
 * window program has its own table and fixed epilogues. StudyRequestOf works on the result of
 * Parse and recognises the calculators' options by their place in that shared table.
 */
#include "programs.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "version.h"

namespace cli {

namespace {

// Texts for --help: at most 79 columns a line (no wrap in 80 columns), and only characters that code
// page 866 has (the tests check both).

constexpr Text kConsoleKeys{
    "Keys: Enter takes the entry; Esc erases it; Left, Right, Home, End, Ctrl+Left\n"
    "and Ctrl+Right move; Backspace, Delete and Ctrl+End delete; Insert switches\n"
    "between insert and overwrite; Ctrl+T shows the function-key line; Ctrl+C\n"
    "breaks off. At the closing question the key 0 ends the program, any other key\n"
    "computes again.\n"
    "\n"
    "Exit status: 0 after the answer 0 or a break; 255 after a run-time error, whose\n"
    "message is the last line written; 2 for a wrong argument.\n",
    "Клавиши: Enter принимает число; Esc стирает его; стрелки влево и вправо, Home,\n"
    "End, Ctrl+стрелки перемещают курсор; Backspace, Delete и Ctrl+End удаляют;\n"
    "Insert переключает вставку и замену; Ctrl+T показывает строку функциональных\n"
    "клавиш; Ctrl+C прерывает работу. На заключительный вопрос клавиша 0 завершает\n"
    "программу, любая другая начинает новый расчёт.\n"
    "\n"
    "Код завершения: 0 после ответа 0 или прерывания; 255 после ошибки выполнения\n"
    "(её сообщение - последняя выведенная строка); 2 при неверном аргументе.\n"};

// The parameter studies (a table of cases, a sweep, a plot); a sweep's other inputs
// are operands NAME=VALUE.
enum ConsoleId : int {
  // The window program's ids start at the same kFirstOwnId, so kTable and kDisplay are the same
  // number. An id means something only together with the table its option stands in.
  kTable = kFirstOwnId,
  kSweep,
  kPlot,
  kPlotX,
  kPlotY,
  kCurves,
  kLogX,
  kLogY,
  kSolve,
  kLimit
};
// An empty value name makes an option a plain switch, as with --log-x; the others need a value. A
// new study option needs an id above, an entry here and a case in StudyRequestOf, whose default
// would otherwise drop it silently.
constexpr Option kConsoleOptions[] = {
    kHelpOption,
    kVersionOption,
    {kTable,
     "",
     "--table",
     "FILE",
     {"compute every row of a table of cases", "рассчитать каждую строку таблицы вариантов"}},
    {kSweep,
     "",
     "--sweep",
     "NAME=FROM:TO:STEP",
     {"cases for NAME from FROM to TO by STEP", "варианты: NAME от FROM до TO с шагом STEP"}},
    {kPlot,
     "",
     "--plot",
     "FILE.svg",
     {"also draw U, U1 and U2 as an SVG plot", "также нарисовать график U, U1 и U2 (SVG)"}},
    {kPlotX,
     "",
     "--plot-x",
     "COLUMN",
     {"plot a table against COLUMN, not the row", "по оси X таблицы - столбец COLUMN"}},
    {kPlotY,
     "",
     "--plot-y",
     "LIST",
     {"the results to plot, such as M or U,U1", "результаты на графике, например M или U,U1"}},
    {kCurves,
     "",
     "--curves",
     "COLUMN",
     {"one curve per value of a table's COLUMN", "по кривой на каждое значение столбца COLUMN"}},
    {kLogX, "", "--log-x", "", {"a logarithmic axis X", "логарифмическая ось X"}},
    {kLogY, "", "--log-y", "", {"a logarithmic axis Y", "логарифмическая ось Y"}},
    {kSolve,
     "",
     "--solve",
     "NAME=FROM:TO",
     {"find where a result crosses --limit", "найти, где результат пересекает --limit"}},
    {kLimit,
     "",
     "--limit",
     "RESULT=VALUE",
     {"the limit that --solve looks for", "предел, который ищет --solve"}},
};

// The calculator's inputs, the columns of its tables: "S R L N P A".
std::string InputNames(const console::Calculator& calculator) {
  std::string names;
  for (const console::InputQuantity& input : calculator.inputs) {
    // The blank goes in before each name but the first, so the list has none at its end, where it
    // could become a trailing blank in the help.
    if (!names.empty()) names += ' ';
    names += input.name;
  }
  return names;
}

// What --help says of the studies.
std::string StudiesText(bool ru, const console::Calculator& calculator) {
  const std::string inputs = InputNames(calculator);
  const std::string_view example = calculator.example;
  std::string text;
  if (ru) {
    text = "Расчёт вариантов: --table читает таблицу со столбцами ";
    text += inputs;
    text +=
        " в первой\n"
        "строке (ФАЙЛ '-' - стандартный ввод); --sweep: прочие данные ИМЯ=ЗНАЧЕНИЕ\n  ";
    text += example;
    text += "\nРезультаты - в стандартный вывод; код 0, или 1, если в варианте ошибка.\n\n";
  } else {
    // The names are spliced into a line that has to stay within 79 columns. This text takes 66, so
    // 13 are left: "S R L N P A" takes 11 and ends at column 77. The Russian line has room for 16,
    // as 54 columns stand before the names and 9 after.
    text = "Studies: --table reads a table whose first line names the columns ";
    text += inputs;
    text += "\n(FILE '-' is standard input); --sweep takes the other inputs as NAME=VALUE:\n  ";
    // The example follows an indent of two blanks, so it may have at most 77 columns.
    text += example;
    text += "\nResults go to standard output; exit status 0, or 1 when a case has a fault.\n\n";
  }
  return text;
}

// Windows has no man: the read-me and the manual pages as text files beside the program.
#ifdef _WIN32
std::string ManualEn(std::string_view program) {
  // The leading line end leaves a blank line after the key help, which already ends its own last
  // line. The same holds for the other manual lines here.
  return "\nFull manual: README.txt and manual\\" + std::string(program) + "-en.txt beside the program\n";
}
std::string ManualRu(std::string_view program) {
  return "\nПодробно: README.txt и manual\\" + std::string(program) + "-ru.txt рядом с программой\n";
}
#else
std::string ManualEn(std::string_view program) { return "\nFull manual: man " + std::string(program) + "\n"; }
std::string ManualRu(std::string_view program) { return "\nПодробно: man " + std::string(program) + "\n"; }
#endif

// The epilogue of a console calculator: the studies, the keys, the manual.
std::string CalculatorEpilogue(const console::Calculator& calculator, std::string_view program,
                               Language language) {
  const bool ru = language == Language::kRussian;
  // StudiesText ends in a blank line and the manual line begins with one, so the three parts need
  // no separators between them.
  return StudiesText(ru, calculator) + std::string(kConsoleKeys.In(language)) +
         (ru ? ManualRu(program) : ManualEn(program));
}

}  // namespace

const Command& LoadcalcCommand(const console::Calculator& calculator) {
  // Made once, from the calculator of the first call; a later call returns the same command
  // whatever it is given. The lambda keeps a reference to that calculator, which must therefore
  // live as long as the command may be asked for its epilogue.
  static const Command command{
      "loadcalc",
      kProjectVersion,
      {},
      {"Dangerous voltages induced in a communication cable by an AC railway, load\n"
       "mode. Asks for S, R, L, N, P and A, prints K, I, I1, M and U, and from U = 250\n"
       "on U1 and U2, then asks whether to compute again. With standard input\n"
       "redirected, each line is one entry and the line after each pass answers that\n"
       "question.\n",
       "Опасные напряжения, наводимые в кабеле связи железной дорогой переменного тока,\n"
       "в режиме нагрузки. Запрашивает S, R, L, N, P и A, выводит K, I, I1, M и U, а\n"
       "при U не менее 250 также U1 и U2, затем спрашивает, считать ли снова. При\n"
       "перенаправленном стандартном вводе каждая строка - одно число, а строка после\n"
       "каждого расчёта - ответ на этот вопрос.\n"},
      kConsoleOptions,
      {},
      true,  // NAME=VALUE for a sweep
      [&calculator](Language language) { return CalculatorEpilogue(calculator, "loadcalc", language); },
  };
  return command;
}

const Command& SccalcCommand(const console::Calculator& calculator) {
  // The same rules as for loadcalc: the first call's calculator is kept by reference. The
  // program's name stands twice, here and in the lambda, and the two must agree, or the help would
  // name the wrong manual.
  static const Command command{
      "sccalc",
      kProjectVersion,
      {},
      {"Dangerous voltages induced in a communication cable by an AC railway,\n"
       "short-circuit mode. Asks for S, R, the short-circuit current I and A, prints M\n"
       "and U, and from U = 250 on U1 and U2, then asks whether to compute again. With\n"
       "standard input redirected, each line is one entry and the line after each pass\n"
       "answers that question.\n",
       "Опасные напряжения, наводимые в кабеле связи железной дорогой переменного тока,\n"
       "в режиме короткого замыкания. Запрашивает S, R, ток к.з. I и A, выводит M и U,\n"
       "а при U не менее 250 также U1 и U2, затем спрашивает, считать ли снова. При\n"
       "перенаправленном стандартном вводе каждая строка - одно число, а строка после\n"
       "каждого расчёта - ответ на этот вопрос.\n"},
      kConsoleOptions,
      {},
      true,  // NAME=VALUE for a sweep
      [&calculator](Language language) { return CalculatorEpilogue(calculator, "sccalc", language); },
  };
  return command;
}

// Merges two lists, the options given and the operands, back into one sequence. operand_places
// ties them together: an operand with place 1 comes after given[0] and before given[1]. The places
// must not decrease, as the merge stops at the first operand that lies further on.
studies::StudyRequest StudyRequestOf(const Parsed& parsed) {
  using Kind = studies::StudyArgument::Kind;
  studies::StudyRequest request;
  // Shared by the calls of the lambda below and only moved forward, so no operand is pushed twice.
  std::size_t operand = 0;
  auto operands_before = [&](std::size_t place) {
    for (; operand < parsed.operands.size() && parsed.operand_places[operand] <= place; ++operand)
      request.push_back({Kind::kOperand, parsed.operands[operand]});
  };
  for (std::size_t i = 0; i < parsed.given.size(); ++i) {
    operands_before(i);
    const Given& given = parsed.given[i];
    // Another program's options share the ids.
    if (given.option < std::begin(kConsoleOptions) || given.option >= std::end(kConsoleOptions)) continue;
    // --help and --version stand in the same table and so pass the check above; they end in the
    // default, as they are no part of a study. The switches --log-x and --log-y go through the
    // same push as the rest, though their kind alone carries the meaning.
    switch (given.option->id) {
      case kTable: request.push_back({Kind::kTable, given.value}); break;
      case kSweep: request.push_back({Kind::kSweep, given.value}); break;
      case kPlot: request.push_back({Kind::kPlot, given.value}); break;
      case kPlotX: request.push_back({Kind::kPlotX, given.value}); break;
      case kPlotY: request.push_back({Kind::kPlotY, given.value}); break;
      case kCurves: request.push_back({Kind::kCurves, given.value}); break;
      case kLogX: request.push_back({Kind::kLogX, given.value}); break;
      case kLogY: request.push_back({Kind::kLogY, given.value}); break;
      case kSolve: request.push_back({Kind::kSolve, given.value}); break;
      case kLimit: request.push_back({Kind::kLimit, given.value}); break;
      default: break;
    }
  }
  // No place exceeds SIZE_MAX, so this takes the operands after the last option, or all of them
  // when no option was given.
  operands_before(SIZE_MAX);
  return request;
}

namespace {

// Qt takes these itself; they are listed so that they are not refused.
enum CableId : int { kDisplay = kFirstOwnId, kPlatform, kStyle, kSession };
// These names have a single dash but stand in the long-name field, with the short one empty. An
// option so listed takes its value in either form, "-display :1" or "-display=:1".
constexpr Option kCableOptions[] = {
    kHelpOption,
    kVersionOption,
    {kDisplay,
     "",
     "-display",
     "NAME",
     {"the X display to open the window on", "X-дисплей, на котором открыть окно"}},
    {kPlatform,
     "",
     "-platform",
     "NAME",
     {"the window system plug-in: xcb, wayland, offscreen",
      "модуль оконной системы: xcb, wayland, offscreen"}},
    {kStyle,
     "",
     "-style",
     "NAME",
     {"the style of the controls, e.g. fusion", "стиль элементов окна, например fusion"}},
    // A session manager restarts the programs of a saved session with it.
    {kSession,
     "",
     "-session",
     "ID",
     {"the session to restore (from the session manager)",
      "восстанавливаемый сеанс (от диспетчера сеансов)"}},
};

}  // namespace

const Command& CableCommand() {
  // The epilogues are put together at run time, because ManualEn and ManualRu return strings. The
  // command's text only refers to their characters, so both are static and stand before the
  // command: they must be there when it is made and stay as long as it does.
  static const std::string epilogue_en =
      "Keys: Tab and Shift+Tab go between the button and the boxes L1, L2 and n;\n"
      "Enter in a box, or Enter or Space on the button, computes.\n"
      "\n"
      "Exit status: 0 when the window is closed; 1 when no window system can be\n"
      "reached; 2 for a wrong argument.\n" +
      ManualEn("cable");
  static const std::string epilogue_ru =
      "Клавиши: Tab и Shift+Tab переходят между кнопкой и полями L1, L2 и n; Enter в\n"
      "поле, Enter или пробел на кнопке выполняют расчёт.\n"
      "\n"
      "Код завершения: 0 после закрытия окна; 1, если оконная система недоступна;\n"
      "2 при неверном аргументе.\n" +
      ManualRu("cable");
  // Operands are not switched on here, unlike in the calculators' commands, so a bare word after
  // the program's name is a wrong argument.
  static const Command command{
      "cable",
      kProjectVersion,
      {},
      {"The cable length with its 3 % margin, that length rounded to a multiple of 5,\n"
       "and the difference of two lengths, in one small window.\n",
       "Длина кабеля с запасом 3 %, эта длина, округлённая до кратной 5, и разность\n"
       "двух длин - в одном небольшом окне.\n"},
      kCableOptions,
      {epilogue_en, epilogue_ru},
  };
  return command;
}

}  // namespace cli
