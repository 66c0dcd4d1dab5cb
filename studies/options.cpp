/*
 * Turns the study arguments of a command line into checked options for one calculator, or into a
 * single message in the chosen language. Each argument is first taken alone, in order; then the
 * combination is checked; last, the text of a solve or sweep is parsed and its inputs are matched
 * against the calculator's. The first fault ends the work. A working record of what was given
 * travels beside the result, and the later steps dereference its optional texts untested, so they
 * rely on the combination check having run.
 */
#include "options.h"

#include <algorithm>

#include "cells.h"
#include "messages.h"

namespace studies {

namespace {

using Kind = StudyArgument::Kind;

// What the options given say before they are checked together.
struct Given {
  bool any = false, have_table = false;
  // One flag per calculator input, set when NAME=VALUE, a sweep or CheckVaried claims it. Claiming
  // a set flag again is a fault, and CheckVaried ends by requiring every flag to be set.
  std::vector<bool> inputs;
  // Optional, so that an option given with an empty text still counts as given, both for the
  // repeat checks and for CheckTogether.
  std::optional<std::string> sweep, family_sweep;
  std::optional<std::string> solve, limit, plot_y;
  bool log = false;
};

// The ending is compared without regard to ASCII case and needs a name before it: "a.SVG" passes,
// while ".svg" is too short and "plots/.svg" has a slash just before the ending.
bool IsSvgName(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string end(name.substr(name.size() - 4));
  for (char& c : end) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return end == ".svg" && name[name.size() - 5] != '/';
}

// NAME=VALUE: one fixed input of a sweep.
std::optional<std::string> TakeAssignment(const console::Calculator& calculator, std::string_view a,
                                          Given& given, StudyOptions& o, Language l) {
  // Split at the first '=', which Take has already found; a later one stays in the value, so
  // "A=1=2" has the value "1=2".
  std::string_view name = a.substr(0, a.find('='));
  auto input = InputOfHeading(calculator, name);
  if (!input) return NotAnInput(calculator, name, l);
  if (given.inputs[*input])
    return std::string(calculator.inputs[*input].name) + Say(l, " is given twice", " задано дважды");
  std::string text(a.substr(a.find('=') + 1));
  // An unset shell variable: the value was forgotten, not 0.
  if (text.find_first_not_of(" \t") == std::string::npos)
    return std::string(a) + ": " + Say(l, "the value is empty", "значение пусто");
  // The conversion only tests the value: the number is dropped and the text itself is stored. The
  // decimal separator here is the point, whatever the language.
  CellValue v = CellConverter().Convert(text, '.');
  if (v.fault != CellFault::None) {
    return std::string(a) + ": " +
           (v.fault == CellFault::Overflow
                ? Say(l, "too large for a single value", "слишком велико для числа")
                : Say(l, "not a number", "не число"));
  }
  given.inputs[*input] = true;
  o.fixed.emplace_back(*input, std::move(text));
  return std::nullopt;
}

// --plot-y U,U1: results of the calculator, each once.
std::optional<std::string> TakePlotY(const console::Calculator& calculator, std::string_view list,
                                     StudyOptions& o, Language l) {
  std::string names;
  for (const console::ResultQuantity& r : calculator.results) AddTo(names, " ", r.name);
  // Without a comma, find gives npos and the name is the whole rest, which ends the loop once it
  // is looked up. "U,U1" gives "U" (1 of 4 characters), drops 2, then gives "U1" (2 of 2). A
  // trailing comma leaves an empty name, which is looked up too.
  while (true) {
    const std::string_view name = list.substr(0, list.find(','));
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < calculator.results.size(); ++i) {
      if (NormalHeading(calculator, name) == calculator.results[i].name) found = i;
    }
    if (!found) {
      return "--plot-y: " + Quoted(name) + Say(l, " is not a result of ", " - не результат ") +
             std::string(calculator.program) + " (" + names + ")";
    }
    // Results keep the order of their first mention: "U1,U,U1" stores U1, then U.
    if (std::find(o.plot_y.begin(), o.plot_y.end(), *found) == o.plot_y.end()) o.plot_y.push_back(*found);
    if (name.size() == list.size()) return std::nullopt;
    list.remove_prefix(name.size() + 1);
  }
}

// One option as given, in the order of the command line: the first fault wins.
std::optional<std::string> Take(const console::Calculator& calculator, const StudyArgument& a, Given& given,
                                StudyOptions& o, Language l) {
  given.any = true;
  switch (a.kind) {
    case Kind::kOperand:
      if (a.value.find('=') == std::string::npos)
        return Say(l, "unknown argument '", "неизвестный аргумент '") + a.value + "'";
      return TakeAssignment(calculator, a.value, given, o, l);
    case Kind::kTable:
      if (a.value.empty())
        return Say(l, "--table wants a file (- for standard input)",
                   "--table: нужен файл (- - стандартный ввод)");
      if (given.have_table) return Say(l, "--table is given twice", "--table задан дважды");
      o.table = a.value;
      given.have_table = true;
      return std::nullopt;
    case Kind::kSweep:
      // The first --sweep fills `sweep` and the second `family_sweep`, so their order on the
      // command line decides which is which. Both stay unparsed until CheckSweep.
      if (given.family_sweep) return Say(l, "--sweep is given three times", "--sweep задан трижды");
      (given.sweep ? given.family_sweep : given.sweep) = a.value;
      return std::nullopt;
    case Kind::kPlot:
      // CheckTogether reads an empty file name as "no plot given", so an empty value must be
      // refused here. The same holds for --curves and --plot-x below.
      if (a.value.empty())
        return Say(l, "--plot wants a file name (FILE.svg)", "--plot: нужно имя файла (ФАЙЛ.svg)");
      if (!IsSvgName(a.value)) {
        return "--plot " + a.value +
               Say(l, ": the plot is an SVG picture; its file name ends in .svg",
                   ": график - рисунок SVG; имя его файла оканчивается на .svg");
      }
      o.plot = a.value;
      return std::nullopt;
    case Kind::kCurves:
      if (a.value.empty()) return Say(l, "--curves wants a column name", "--curves: нужно имя столбца");
      o.curves = a.value;
      return std::nullopt;
    case Kind::kPlotY:
      if (given.plot_y) return Say(l, "--plot-y is given twice", "--plot-y задан дважды");
      given.plot_y = a.value;
      return TakePlotY(calculator, a.value, o, l);
    case Kind::kLogX:
    case Kind::kLogY:
      (a.kind == Kind::kLogX ? o.log_x : o.log_y) = true;
      given.log = true;
      return std::nullopt;
    // Only the text is kept, as for --limit: CheckSolve needs both, and they may come in either
    // order.
    case Kind::kSolve:
      if (given.solve) return Say(l, "--solve is given twice", "--solve задан дважды");
      given.solve = a.value;
      return std::nullopt;
    case Kind::kLimit:
      if (given.limit) return Say(l, "--limit is given twice", "--limit задан дважды");
      given.limit = a.value;
      return std::nullopt;
    case Kind::kPlotX:
      if (a.value.empty()) return Say(l, "--plot-x wants a column name", "--plot-x: нужно имя столбца");
      o.plot_x = a.value;
      return std::nullopt;
  }
  return std::nullopt;
}

// The options together: what goes with what.
std::optional<std::string> CheckTogether(const Given& given, const StudyOptions& o, Language l) {
  if (given.limit && !given.solve)
    return Say(l, "--limit goes with --solve", "--limit задаётся только с --solve");
  if (given.solve) {
    if (given.sweep)
      return Say(l, "--solve and --sweep do not go together", "--solve и --sweep несовместимы");
    // Fixed values are refused only beside a table; a solve without one takes its other inputs
    // from them.
    if (given.have_table && !o.fixed.empty()) {
      return Say(l, "NAME=VALUE goes with --sweep or --solve; a table gives the inputs in its columns",
                 "ИМЯ=ЗНАЧЕНИЕ задаётся с --sweep или --solve; таблица даёт исходные данные в столбцах");
    }
    // CheckSolve dereferences the limit's text on the strength of this test.
    if (!given.limit)
      return Say(l, "--solve needs --limit RESULT=VALUE", "для --solve нужен --limit РЕЗУЛЬТАТ=ЗНАЧЕНИЕ");
    if (!o.plot.empty() || !o.plot_x.empty() || given.plot_y || given.log || !o.curves.empty())
      return Say(l, "--solve draws no plot", "--solve не рисует график");
    return std::nullopt;
  }
  if (given.have_table && given.sweep)
    return Say(l, "--table and --sweep do not go together", "--table и --sweep несовместимы");
  // Past this test exactly one of table and sweep is given, which is what lets CheckStudyOptions
  // treat a run without a table as a sweep.
  if (!given.have_table && !given.sweep) {
    return o.plot.empty() && o.plot_x.empty() && !given.plot_y && !given.log
               ? Say(l, "NAME=VALUE goes with --sweep", "ИМЯ=ЗНАЧЕНИЕ задаётся только с --sweep")
               : Say(l, "--plot goes with --table or --sweep",
                     "--plot задаётся только с --table или --sweep");
  }
  if (!o.plot_x.empty() && o.plot.empty())
    return Say(l, "--plot-x goes with --plot", "--plot-x задаётся только с --plot");
  if (!o.curves.empty() && o.plot.empty())
    return Say(l, "--curves goes with --plot", "--curves задаётся только с --plot");
  if (!o.curves.empty() && !given.have_table) {
    return Say(l, "--curves goes with --table; a second --sweep gives a sweep's curves",
               "--curves задаётся только с --table; кривые перебора даёт второй --sweep");
  }
  if ((given.plot_y || given.log) && o.plot.empty())
    return Say(l, "--plot-y, --log-x and --log-y go with --plot",
               "--plot-y, --log-x и --log-y задаются только с --plot");
  if (given.have_table && !o.fixed.empty()) {
    return Say(l, "NAME=VALUE goes with --sweep; a table gives the inputs in its columns",
               "ИМЯ=ЗНАЧЕНИЕ задаётся только с --sweep; таблица даёт исходные данные в столбцах");
  }
  if (!given.have_table && !o.plot_x.empty()) {
    return Say(l, "--plot-x goes with --table; a sweep is plotted against the swept input",
               "--plot-x задаётся только с --table; перебор рисуется по перебираемой величине");
  }
  return std::nullopt;
}

// The input that varies, named `name`, and every other input given.
std::optional<std::string> CheckVaried(const console::Calculator& calculator, Given& given,
                                       std::string_view name, std::size_t& varied, std::string_view needs,
                                       Language l) {
  auto input = InputOfHeading(calculator, name);
  if (!input) return NotAnInput(calculator, name, l);
  if (given.inputs[*input]) {
    return std::string(calculator.inputs[*input].name) +
           Say(l, " is both swept and given", " и перебирается, и задано");
  }
  varied = *input;
  // Claimed before the loop below, so the varied input is not itself reported as missing.
  given.inputs[*input] = true;
  // All missing inputs are gathered into one message. With inputs S R L N P A, sweeping A and
  // giving S and R yields "the sweep needs L=VALUE N=VALUE P=VALUE".
  std::string missing;
  for (std::size_t i = 0; i < given.inputs.size(); ++i) {
    if (!given.inputs[i])
      AddTo(missing, " ", std::string(calculator.inputs[i].name) + Say(l, "=VALUE", "=ЗНАЧЕНИЕ"));
  }
  if (!missing.empty()) return std::string(needs) + missing;
  return std::nullopt;
}

// The sweep's range and its input, and every other input given.
std::optional<std::string> CheckSweep(const console::Calculator& calculator, Given& given, StudyOptions& o,
                                      Language l) {
  std::string error;
  o.sweep = ParseSweep(*given.sweep, error, l);
  if (!o.sweep) return error;
  if (given.family_sweep) {
    o.family_sweep = ParseSweep(*given.family_sweep, error, l);
    if (!o.family_sweep) return error;
    auto input = InputOfHeading(calculator, o.family_sweep->name);
    if (!input) return NotAnInput(calculator, o.family_sweep->name, l);
    // Inputs are compared by index, so two spellings of one name still clash. An unknown name in
    // the first sweep gives no index, does not match here, and is reported by CheckVaried.
    if (InputOfHeading(calculator, o.sweep->name) == input)
      return std::string(calculator.inputs[*input].name) + Say(l, " is swept twice", " перебирается дважды");
    if (given.inputs[*input]) {
      return std::string(calculator.inputs[*input].name) +
             Say(l, " is both swept and given", " и перебирается, и задано");
    }
    // The number of curves is bounded only when a plot is drawn; the bound on cases below holds
    // either way. Sweeps of 20 and 50 values make 1000 cases.
    if (o.family_sweep->count > kMaxFamilies && !o.plot.empty()) {
      return "--sweep " + o.family_sweep->name +
             Say(l, ": a plot draws at most ", ": на графике не больше ") + std::to_string(kMaxFamilies) +
             Say(l, " curves of a result", " кривых одного результата");
    }
    if (o.sweep->count * o.family_sweep->count > kMaxSweepCases) {
      return Say(l, "the two sweeps make more than ", "два перебора дают больше ") +
             std::to_string(kMaxSweepCases) + Say(l, " cases", " вариантов");
    }
    o.family_swept = *input;
    // Without this mark CheckVaried would ask for a fixed value of the second swept input.
    given.inputs[*input] = true;
  }
  return CheckVaried(calculator, given, o.sweep->name, o.swept,
                     Say(l, "the sweep needs ", "для перебора нужно "), l);
}

// --solve NAME=FROM:TO and --limit RESULT=VALUE.
std::optional<std::string> CheckSolve(const console::Calculator& calculator, Given& given, StudyOptions& o,
                                      Language l) {
  Solve solve;
  const std::string& range = *given.solve;
  // The colon is sought from the '=' on, and exactly one may follow it. In "A=1:5" they stand at 1
  // and 3, giving the name "A", from "1" and to "5"; "A:B=1" is refused.
  const std::size_t eq = range.find('='), colon = range.find(':', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || eq == 0 || colon == std::string::npos ||
      range.find(':', colon + 1) != std::string::npos) {
    return Say(l, "--solve wants NAME=FROM:TO, not \"", "--solve: нужно ИМЯ=ОТ:ДО, а не \"") + range + "\"";
  }
  const std::string name = range.substr(0, eq);
  solve.from_text = range.substr(eq + 1, colon - eq - 1);
  solve.to_text = range.substr(colon + 1);
  CellConverter converter;
  // The loop runs over addresses, so the pointer tells at its end which bound receives the
  // converted value.
  for (const std::string* text : {&solve.from_text, &solve.to_text}) {
    if (!ParseDecimal(*text)) {
      return "--solve " + name + ": \"" + *text + "\"" +
             Say(l, " is not a plain decimal number", " - не десятичное число");
    }
    CellValue v = converter.Convert(*text, '.');
    if (v.fault != CellFault::None)
      return "--solve " + name + ": " + *text + ": " +
             Say(l, "too large for a single value", "слишком велико для числа");
    (text == &solve.from_text ? solve.from : solve.to) = v.value;
  }
  // The converted values are compared, not the texts, so bounds that round to the same single
  // value count as empty. A range running downwards, such as 5:1, passes.
  if (solve.from == solve.to) return "--solve " + name + Say(l, ": the range is empty", ": диапазон пуст");

  const std::string& limit = *given.limit;
  const std::size_t leq = limit.find('=');
  const std::string result = leq == std::string::npos ? limit : limit.substr(0, leq);
  std::string names;
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < calculator.results.size(); ++i) {
    // Other results are left out of both the search and the list of names, so asking for one gets
    // the message that lists the eligible ones.
    if (!calculator.results[i].every_pass) continue;
    AddTo(names, " ", calculator.results[i].name);
    if (NormalHeading(calculator, result) == calculator.results[i].name) found = i;
  }
  if (!found) {
    return "--limit " + limit +
           Say(l, ": RESULT is one of the results of every pass (",
               ": РЕЗУЛЬТАТ - один из результатов каждого расчёта (") +
           names + ")";
  }
  solve.result = *found;
  solve.limit_text = leq == std::string::npos ? std::string() : limit.substr(leq + 1);
  CellValue v = converter.Convert(solve.limit_text, '.');
  // A limit without '=' has an empty text and ends here, provided its result is known. Blank text
  // has its own test instead of being left to the converter.
  if (solve.limit_text.find_first_not_of(" \t") == std::string::npos || v.fault != CellFault::None)
    return "--limit " + limit + ": " + Say(l, "VALUE is not a number", "ЗНАЧЕНИЕ - не число");
  solve.limit = v.value;
  o.solve = solve;
  // The flags in `given` are not consulted here: CheckTogether has refused fixed values beside a
  // table, so only the solved input is resolved.
  if (given.have_table) {
    // The table's columns give the other inputs.
    auto input = InputOfHeading(calculator, name);
    if (!input) return NotAnInput(calculator, name, l);
    o.solve->input = *input;
    return std::nullopt;
  }
  return CheckVaried(calculator, given, name, o.solve->input, Say(l, "--solve needs ", "для --solve нужно "),
                     l);
}

}  // namespace

// Returns nothing both on a fault and when no argument was given; `error` is written only on a
// fault, so a caller that clears it first can tell the two apart.
std::optional<StudyOptions> CheckStudyOptions(const console::Calculator& calculator,
                                              const StudyRequest& request, std::string& error, Language l) {
  StudyOptions o;
  Given given;
  // Sized before the loop, since TakeAssignment indexes it by input number.
  given.inputs.assign(calculator.inputs.size(), false);
  auto fail = [&](std::string message) {
    error = std::move(message);
    return std::nullopt;
  };
  for (const StudyArgument& a : request) {
    if (auto fault = Take(calculator, a, given, o, l)) return fail(*fault);
  }
  if (!given.any) return std::nullopt;
  if (auto fault = CheckTogether(given, o, l)) return fail(*fault);
  // Tested ahead of the table, because a solve may come with one and its range and limit still
  // have to be parsed.
  if (given.solve) {
    if (auto fault = CheckSolve(calculator, given, o, l)) return fail(*fault);
    return o;
  }
  if (given.have_table) return o;
  if (auto fault = CheckSweep(calculator, given, o, l)) return fail(*fault);
  return o;
}

}  // namespace studies
