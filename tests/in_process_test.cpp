// The calculators' passes and the console run-time inside the test process: a
// stream in memory and a recording ending in place of the terminal and the exit.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "console"
#include "in_process.h"
#include "induced.h"
#include "loadcalc.h"
#include "number_format.h"
#include "sccalc.h"

namespace {

using console::EndKind;
using console::ErrorCode;

// The induced-voltage chain on its own, with its printing into memory.
std::optional<console::RunEnd> RunChain(float S, float R, float A, float J, std::string* out = nullptr) {
  return console::RunInProcess({"PROBE", "", out}, [&] { induced::ComputeInducedVoltages(S, R, A, J); });
}

TEST(InducedChain, MutualInductanceOfTheWorkedExamples) {
  struct Case {
    float S, A;
    const char* M;  // the stored single value, to 9 significant digits
  };
  const Case cases[] = {
      {0.01f, 100.0f, "0.000479579059"},
      {0.05f, 50.0f, "0.000457471091"},
      {0.01f, -100.0f, "0.000479579059"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.M);
    ASSERT_FALSE(RunChain(c.S, 1, c.A, 1).has_value());
    // Nine significant digits name one single value.
    EXPECT_EQ(induced::M, std::strtof(c.M, nullptr));
  }
}

TEST(InducedChain, FaultsEndTheChainAtTheirStep) {
  struct Case {
    const char* name;
    float S, R, A, J;
    ErrorCode code;
    bool m_printed;  // the M line came before the fault
  };
  const Case cases[] = {
      // A = 0: the square is 0, and 600000 / 0 is a division by zero.
      {"A zero", 0.01f, 10, 0, 1000, ErrorCode::DivisionByZero, false},
      {"S zero", 0, 10, 100, 1000, ErrorCode::DivisionByZero, false},
      // S = -1, A = 1: 600000 / -50 + 1 is negative, outside the logarithm's domain.
      {"logarithm of a negative number", -1, 10, 1, 1000, ErrorCode::IllegalFunctionCall, false},
      // U beyond the single range fails at its store, after the M line.
      {"U too large to store", 0.01f, 3e38f, 100, 3e38f, ErrorCode::Overflow, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    auto end = RunChain(c.S, c.R, c.A, c.J, &out);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->code, c.code);
    EXPECT_EQ(end->status, 255);
    EXPECT_EQ(end->place.file, 2u);
    std::string line = std::string("\n") + std::string(console::ErrorMessage(c.code)) +
                       " in module PROBE    at address 0002:";
    std::size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(at == 0, !c.m_printed) << out;
    EXPECT_EQ(out.find("(Гн/км)") != std::string::npos, c.m_printed) << out;
  }
}

TEST(LoadCase, WorkedExamplePrintsAndStoresAsTheDialogue) {
  std::string printed;
  loadcalc::CaseOutcome c = loadcalc::RunCase({0.01f, 10, 25, 5, 2, 100}, &printed);
  ASSERT_TRUE(c.ok) << c.message;
  EXPECT_EQ(c.fault, ErrorCode::None);
  EXPECT_EQ(c.results.K, 0.8f);
  EXPECT_EQ(c.results.stored, (std::array<bool, 7>{true, true, true, true, true, true, true}));
  EXPECT_EQ(printed,
            "Коэф. уменьшения влияющего тока K = .8 \n"
            "Результирующий нагрузочный ток I = 1180.556 (A)\n"
            "Эквивалентный влияющий ток I1 = 944.4445 (A)\n"
            "Взаимная индуктивность M = 4.795791E-04 (Гн/км)\n"
            "Опасное напряжение для кабеля без металлической оболочки и брони U = 711.4716 \n(B)\n"
            "Опасное напряжение для кабеля в металлической оболочке без брони U1 = 498.0301 \n(B)\n"
            "Опасное напряжение для кабеля в металлической оболочке с броней U2 = 213.4415 \n(B)\n");
  EXPECT_EQ(console::FormatNumber(c.results.U), " 711.4716");
  EXPECT_EQ(console::FormatNumber(c.results.U2), " 213.4415");
}

TEST(LoadCase, FaultEndsTheCaseAndTheProcessGoesOn) {
  std::string printed;
  loadcalc::CaseOutcome c = loadcalc::RunCase({0.01f, 10, 0, 5, 2, 100}, &printed);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.fault, ErrorCode::DivisionByZero);
  EXPECT_EQ(c.message, "Division by zero");
  EXPECT_EQ(c.place.file, 3u);
  EXPECT_EQ(printed.substr(0, printed.size() - 5), "\nDivision by zero in module LOADCALC at address 0003:");

  // The next case runs as if nothing had happened; nothing is printed when not asked.
  loadcalc::CaseOutcome next = loadcalc::RunCase({0.01f, 10, 25, 5, 2, 100});
  EXPECT_TRUE(next.ok);
  EXPECT_EQ(console::FormatNumber(next.results.I1), " 944.4445");
}

TEST(ShortCircuitCase, ResultsAndTheChainsFault) {
  sccalc::CaseOutcome low = sccalc::RunCase({0.01f, 1, 100, 100});
  ASSERT_TRUE(low.ok);
  EXPECT_EQ(low.results.stored, (std::array<bool, 4>{true, true, false, false})) << "U = " << low.results.U;

  std::string printed;
  sccalc::CaseOutcome zero_s = sccalc::RunCase({0, 10, 1000, 100}, &printed);
  EXPECT_EQ(zero_s.fault, ErrorCode::DivisionByZero);
  EXPECT_EQ(zero_s.place.file, 2u) << "raised in the induced-voltage chain";
  EXPECT_EQ(printed.find("\nDivision by zero in module SCCALC   at address 0002:"), 0u) << printed;

  sccalc::CaseOutcome negative_s = sccalc::RunCase({-1, 10, 1000, 1});
  EXPECT_EQ(negative_s.fault, ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(negative_s.message, "Illegal function call");
}

// Which results a case stored: up to its fault's step, U1 and U2 from 250 on.
TEST(LoadCase, TellsWhichResultsItStored) {
  using Stored = std::array<bool, 7>;
  struct Case {
    const char* name;
    loadcalc::Inputs in;
    bool ok;
    Stored stored;
  };
  const Case cases[] = {
      {"worked example", {0.01f, 10, 25, 5, 2, 100}, true, {true, true, true, true, true, true, true}},
      {"U below 250", {0.02f, 3.5f, 25, 12, 2, 250}, true, {true, true, true, true, true, false, false}},
      {"L zero: K divides by zero", {0.01f, 10, 0, 5, 2, 100}, false, {}},
      {"S zero: M divides by zero",
       {0, 10, 25, 5, 2, 100},
       false,
       {true, true, true, false, false, false, false}},
      {"S negative: the logarithm",
       {-1, 10, 25, 5, 2, 1},
       false,
       {true, true, true, false, false, false, false}},
      // 2N + R is 0: K is 1, and U goes beyond the single range.
      {"U beyond the single range",
       {0.01f, 3e38f, 25, -1.5e38f, 2, 100},
       false,
       {true, true, true, true, false, false, false}},
  };
  loadcalc::CaseRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadcalc::CaseOutcome o = runner.Run(c.in);
    EXPECT_EQ(o.ok, c.ok) << o.message;
    EXPECT_EQ(o.results.stored, c.stored);
    EXPECT_EQ(loadcalc::RunCase(c.in).results.stored, c.stored) << "a runner of its own";
  }
}

TEST(LoadCase, AQuantityTheCaseDoesNotStoreKeepsItsEarlierValue) {
  loadcalc::CaseRunner runner;
  const loadcalc::CaseOutcome first = runner.Run({0.01f, 10, 25, 5, 2, 100});
  ASSERT_TRUE(first.ok);
  // S = 0 faults at M: K, I and I1 are this case's, M to U2 the first case's.
  const loadcalc::CaseOutcome faulty = runner.Run({0, 5, 30, 10, 3, 50});
  ASSERT_EQ(faulty.fault, ErrorCode::DivisionByZero);
  EXPECT_EQ(console::FormatNumber(faulty.results.K), " .7222222");
  EXPECT_EQ(faulty.results.M, first.results.M);
  EXPECT_EQ(faulty.results.U2, first.results.U2);
  EXPECT_EQ(induced::M, first.results.M);
  EXPECT_EQ(induced::U, first.results.U);
  EXPECT_EQ(loadcalc::K, faulty.results.K);
}

// A runner used for case after case prints and computes each as a runner of its own.
TEST(LoadCase, ARunnerGivesEachCaseAsIfAlone) {
  const loadcalc::Inputs cases[] = {
      {0.01f, 10, 25, 5, 2, 100}, {0.01f, 10, 0, 5, 2, 100},     {0.05f, 5, 30, 10, 3, 50},
      {-1, 10, 25, 5, 2, 1},      {0.02f, 3.5f, 25, 12, 2, 250}, {0.01f, 10, 25, 5, 2, 100},
  };
  std::string printed, quiet_printed;
  loadcalc::CaseRunner runner(&printed), quiet;
  std::string alone;
  for (const loadcalc::Inputs& in : cases) {
    loadcalc::CaseOutcome o = runner.Run(in);
    loadcalc::CaseOutcome q = quiet.Run(in);
    std::string one;
    loadcalc::CaseOutcome a = loadcalc::RunCase(in, &one);
    alone += one;
    EXPECT_EQ(o.ok, a.ok);
    EXPECT_EQ(q.ok, a.ok) << "output nowhere: the same steps and faults";
    EXPECT_EQ(o.fault, a.fault);
    EXPECT_EQ(q.fault, a.fault);
    EXPECT_EQ(q.place.line, a.place.line);
    EXPECT_EQ(q.results.stored, a.results.stored);
    EXPECT_EQ(console::FormatNumber(q.results.U), console::FormatNumber(a.results.U));
  }
  EXPECT_EQ(printed, alone);
  EXPECT_NE(printed.find("Division by zero in module LOADCALC"), std::string::npos) << printed;
}

TEST(ShortCircuitCase, TellsWhichResultsItStored) {
  using Stored = std::array<bool, 4>;
  struct Case {
    const char* name;
    sccalc::Inputs in;
    Stored stored;
  };
  const Case cases[] = {
      {"U from 250 on", {0.01f, 10, 1000, 100}, {true, true, true, true}},
      {"U below 250", {0.01f, 1, 100, 100}, {true, true, false, false}},
      {"A zero", {0.01f, 10, 1000, 0}, {}},
      {"U beyond the single range", {0.01f, 3e38f, 3e38f, 100}, {true, false, false, false}},
  };
  sccalc::CaseRunner runner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runner.Run(c.in).results.stored, c.stored);
  }
}

// The whole dialogue in-process, as a batch would drive it: its StartProgram keeps
// the in-process Console.
TEST(LoadDialogue, BatchInProcess) {
  std::string out;
  auto end =
      console::RunInProcess({"LOADCALC", "0.01\n10\n0\n5\n2\n100\n", &out}, [] { loadcalc::RunDialogue(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndKind::Fatal);
  EXPECT_EQ(end->code, ErrorCode::DivisionByZero);
  EXPECT_EQ(out.substr(0, out.size() - 5),
            "Проводимость грунта S(См/м) 0.01\n"
            "Длина сближения R(км) 10\n"
            "Длина плеча питания L(км) 0\n"
            "Расстояние от ТП до РШ N(км) 5\n"
            "Число поездов Р 2\n"
            "Ширина сближения А(м) 100\n"
            "\nDivision by zero in module LOADCALC at address 0003:");
}

// The run-time's ends, recorded: the kind, the status, the error and its place.
TEST(InProcessRun, RecordsEachEnd) {
  std::string out;
  auto end = console::RunInProcess({"PROBE", "12\n", &out}, [] {
    console::PrintNumberLine(console::InputNumber("x "));
    console::InputNumber("y ");
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndKind::Fatal);
  EXPECT_EQ(end->status, 255);
  EXPECT_EQ(end->code, ErrorCode::InputPastEnd);
  EXPECT_EQ(end->place.file, 1u) << "raised by stream input";
  EXPECT_EQ(out.substr(0, out.size() - 5),
            "x 12\n 12 \ny \nInput past end of file in module PROBE    at address 0001:");

  out.clear();
  end = console::RunInProcess({"", "1\x03\n", &out}, [] { console::InputNumber("x "); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndKind::Break);
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(out, "x *Break*") << "stream output writes an entry once it is complete";

  end = console::RunInProcess({}, [] { console::EndProgram(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, EndKind::Normal);

  out.clear();
  end = console::RunInProcess({"", "", &out}, [] { console::PrintText("left"); });
  EXPECT_FALSE(end.has_value()) << "the body returned";
  EXPECT_EQ(out, "left");
}

// One Console for many runs: each starts as on a Console just built.
TEST(InProcessConsole, EachRunStartsAfresh) {
  std::string out;
  console::InProcessConsole console({"PROBE", "12\n", &out});
  // The whole input again, and the output at column 1: a 76-character text fits on
  // a fresh line, not after the 4 columns the run before left.
  const std::string wide(76, 'w');
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    out.clear();
    auto end = console.Run([&] {
      console::PrintText(wide);
      console::NewLine();
      console::PrintNumber(console::InputNumber("x "));
      console::PrintText("left");
    });
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(out, wide + "\nx 12\n 12 left");
  }
  // A run that ends in a fault leaves the next one nothing of it.
  out.clear();
  auto end = console.Run([] {
    console::InputNumber("x ");
    console::InputNumber("y ");
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, ErrorCode::InputPastEnd);
  out.clear();
  end = console.Run([] { console::PrintNumber(console::InputNumber("z ")); });
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(out, "z 12\n 12 ");
}

TEST(InProcessConsole, WithTheOutputNowhereTheRunIsTheSame) {
  // A prompt, a refused entry, numbers printed, and the fault of a step.
  const auto body = [] {
    const float x = console::InputNumber("x ");
    console::PrintNumberLine(x);
    console::PrintText("ratio");
    console::PrintNumber(console::Store(console::Div(1, x)));
    console::PrintNumber(console::Store(console::Div(x, 0)));
  };
  std::string out;
  auto shown = console::RunInProcess({"PROBE", "abc\n4\n", &out}, body);
  auto nowhere = console::RunInProcess({"PROBE", "abc\n4\n"}, body);
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(nowhere.has_value());
  EXPECT_EQ(nowhere->code, ErrorCode::DivisionByZero);
  EXPECT_EQ(nowhere->code, shown->code);
  EXPECT_EQ(nowhere->place.line, shown->place.line);
  EXPECT_NE(out.find("Redo from start"), std::string::npos) << out;
  EXPECT_NE(out.find(" .25 "), std::string::npos) << out;
}

// The watch of the stores: a quantity stored again with the value it had counts
// as stored; one not stored gets its value back.
TEST(StoreWatch, TellsWhichQuantitiesTheRunStored) {
  float a = 1, b = 2, c = 3;
  console::StoreWatch<3> watch({&a, &b, &c});
  auto end = console::RunInProcess({}, [&] {
    a = console::Store(console::Add(0.5f, 0.5f));
    c = console::Store(console::Mul(3, 3));
    b = console::Store(console::Div(b, 0));
  });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(watch.Take(), (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 9);

  float d = 4;
  { console::StoreWatch<1> untaken({&d}); }
  EXPECT_EQ(d, 4) << "a watch that is not taken gives the value back too";
}

}  // namespace
