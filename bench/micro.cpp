// Micro-benchmarks of the console dialogue's hot paths: the text form of a number,
// the conversion of an entry line, the line editor per key and one pass of the
// induced-voltage chain.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "entry_conversion.h"
#include "extended.h"
#include "line_editor.h"
#include "number_format.h"
#include "screen.h"

namespace {

using namespace console;

// Values as the programs print them: results of the worked examples, small and
// large magnitudes, both notations.
constexpr std::array<float, 12> kValues = {
    0.8f,     1180.5555f, 944.44446f, 0.000479579059f, 711.47156f, 498.03009f,
    213.4415f, 0.0f,      -123.456f,  12345678.0f,     1.5e-7f,    3.4028235e38f};

void BM_FormatNumberTo(benchmark::State& state) {
  char out[kMaxNumberText + 1];
  std::size_t i = 0;
  for (auto _ : state) {
    float v = kValues[i++ % kValues.size()];
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(FormatNumberTo(v, out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumberTo);

void BM_FormatNumber(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    float v = kValues[i++ % kValues.size()];
    benchmark::DoNotOptimize(v);
    std::string text = FormatNumber(v);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatNumber);

// Entry lines as a batch holds them, a few invalid ones among them.
constexpr std::array<std::string_view, 12> kLines = {
    "0.064588", "2.8", "37", "1.4", "4", "354", "abc", "1,5", "12345678901", "- 2 . 5 e 1",
    "&HFFFF", "3.4e38"};

void BM_ConvertEntry(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    std::string_view line = kLines[i++ % kLines.size()];
    benchmark::DoNotOptimize(line);
    EntryResult r = ConvertEntry(line);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertEntry);

// ---- Line editor -----------------------------------------------------------

constexpr Key kLeft = Key::Special(SpecialKey::Left);
constexpr Key kInsert = Key::Special(SpecialKey::Insert);
constexpr Key kBackspace = Key::Char(8);

// An editor on an 80 x 25 screen with a 200-character entry after a prompt of 28
// characters, the cursor before character `cursor`.
struct Entry {
  Screen screen{80, 25, Position{1, 1}, Screen::Options{}};
  LineEditor editor;

  explicit Entry(std::size_t cursor, bool insert = false) {
    screen.PutText("Проводимость грунта S(См/м) "_cp866);
    editor.Start(&screen);
    for (int i = 0; i < 200; ++i) editor.Feed(Key::Char(static_cast<std::uint8_t>('0' + i % 10)));
    for (std::size_t i = 200; i > cursor; --i) editor.Feed(kLeft);
    if (insert) editor.Feed(kInsert);
    screen.pending().clear();
  }
};

// Each iteration is a few keys that leave the entry as it was (or, in overwrite
// mode, that change one character back and forth); the bytes the
// editor sends for them are counted too.
template <typename Keys>
void RunKeys(benchmark::State& state, Entry& entry, Keys keys) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (Key key : keys) benchmark::DoNotOptimize(entry.editor.Feed(key));
    bytes += entry.screen.pending().size();
    entry.screen.pending().clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(keys.size()));
  state.counters["bytes/key"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations() * keys.size());
}

void BM_LineEditorTypeAtEnd(benchmark::State& state) {
  Entry entry(200);
  RunKeys(state, entry, std::array<Key, 2>{Key::Char('7'), kBackspace});
}
BENCHMARK(BM_LineEditorTypeAtEnd);

void BM_LineEditorOverwriteMiddle(benchmark::State& state) {
  Entry entry(100);
  RunKeys(state, entry, std::array<Key, 4>{Key::Char('7'), kLeft, Key::Char('8'), kLeft});
}
BENCHMARK(BM_LineEditorOverwriteMiddle);

void BM_LineEditorInsertMiddle(benchmark::State& state) {
  Entry entry(100, true);
  RunKeys(state, entry, std::array<Key, 2>{Key::Char('7'), kBackspace});
}
BENCHMARK(BM_LineEditorInsertMiddle);

// ---- Induced-voltage chain ---------------------------------------------------

// The chain's steps as the program composes them, with the checked operations
// that the program's steps wrap (those end the run on a fault; here a fault stops
// the benchmark). The printing is left out: it goes through the process-wide
// console, which a benchmark cannot own; the text forms are measured apart.
struct Inputs {
  float S, R, A, J;
};
constexpr std::array<Inputs, 4> kInputs = {{
    {0.01f, 10, 100, 944.4445f},
    {0.05f, 5, 50, 799.3345f},
    {0.001f, 30, 500, 1500},
    {0.1f, 1, 10, 120},
}};

struct Chain {
  float M, U, U1, U2;
  bool ok;
};

long double Step(Checked r, bool& ok) {
  ok = ok && r.fault == Fault::None;
  return r.value;
}

float StepStore(long double v, bool& ok) {
  CheckedSingle r = CheckedStore(v);
  ok = ok && r.fault == Fault::None;
  return r.value;
}

Chain RunChain(const Inputs& in) {
  Chain c{0, 0, 0, 0, true};
  bool& ok = c.ok;
  long double q = Step(CheckedPow(in.A, 2), ok);
  long double d = Step(CheckedMul(q, in.S), ok);
  d = Step(CheckedMul(d, 50), ok);
  long double t = Step(CheckedDiv(600000, d), ok);
  t = Step(CheckedAdd(t, 1), ok);
  t = Step(CheckedLn(t), ok);
  t = Step(CheckedMul(t, 0.0001f), ok);
  c.M = StepStore(t, ok);
  long double u = Step(CheckedMul(c.M, in.J), ok);
  u = Step(CheckedMul(u, in.R), ok);
  u = Step(CheckedMul(u, 157.08f), ok);
  c.U = StepStore(u, ok);
  if (c.U >= 250) c.U1 = StepStore(Step(CheckedMul(c.U, 0.7f), ok), ok);
  if (c.U >= 250) c.U2 = StepStore(Step(CheckedMul(c.U, 0.3f), ok), ok);
  return c;
}

void BM_InducedChain(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    Inputs in = kInputs[i++ % kInputs.size()];
    benchmark::DoNotOptimize(in);
    Chain c = RunChain(in);
    if (!c.ok) {
      state.SkipWithError("a step of the chain faulted");
      break;
    }
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InducedChain);

// The same pass with the text forms of its printed values.
void BM_InducedChainWithText(benchmark::State& state) {
  char out[4][kMaxNumberText + 1];
  std::size_t i = 0;
  for (auto _ : state) {
    Inputs in = kInputs[i++ % kInputs.size()];
    benchmark::DoNotOptimize(in);
    Chain c = RunChain(in);
    if (!c.ok) {
      state.SkipWithError("a step of the chain faulted");
      break;
    }
    benchmark::DoNotOptimize(FormatNumberTo(c.M, out[0]));
    benchmark::DoNotOptimize(FormatNumberTo(c.U, out[1]));
    if (c.U >= 250) {
      benchmark::DoNotOptimize(FormatNumberTo(c.U1, out[2]));
      benchmark::DoNotOptimize(FormatNumberTo(c.U2, out[3]));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InducedChainWithText);

}  // namespace

BENCHMARK_MAIN();
