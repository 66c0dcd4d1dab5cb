// The calculators' passes and the console run-time inside the test process: a
// stream in memory and a recording ending in place of the terminal and the exit.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(c.results.sheath_voltages);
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
  EXPECT_FALSE(low.results.sheath_voltages) << "U = " << low.results.U;

  std::string printed;
  sccalc::CaseOutcome zero_s = sccalc::RunCase({0, 10, 1000, 100}, &printed);
  EXPECT_EQ(zero_s.fault, ErrorCode::DivisionByZero);
  EXPECT_EQ(zero_s.place.file, 2u) << "raised in the induced-voltage chain";
  EXPECT_EQ(printed.find("\nDivision by zero in module SCCALC   at address 0002:"), 0u) << printed;

  sccalc::CaseOutcome negative_s = sccalc::RunCase({-1, 10, 1000, 1});
  EXPECT_EQ(negative_s.fault, ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(negative_s.message, "Illegal function call");
}

// The whole dialogue in-process, as a batch would drive it: its StartProgram keeps
// the in-process Console.
TEST(LoadDialogue, BatchInProcess) {
  std::string out;
  auto end = console::RunInProcess({"LOADCALC", "0.01\n10\n0\n5\n2\n100\n", &out}, [] { loadcalc::RunDialogue(); });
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
  EXPECT_EQ(out.substr(0, out.size() - 5), "x 12\n 12 \ny \nInput past end of file in module PROBE    at address 0001:");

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

}  // namespace
