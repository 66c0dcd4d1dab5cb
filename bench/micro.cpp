// Micro-benchmarks of the console dialogue's hot paths: the text form of a number,
// the conversion of an entry line, the line editor per key and one pass of the
// induced-voltage chain.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "entry_conversion.h"
#include "extended.h"
#include "in_process.h"
#include "induced.h"
#include "line_editor.h"
#include "number_format.h"
#include "screen.h"

namespace {

using namespace console;

// Values as the programs print them: results of the worked examples, small and
// large magnitudes, both notations.
constexpr std::array<float, 12> kValues = {0.8f,       1180.5555f,  944.44446f, 0.000479579059f,
                                           711.47156f, 498.03009f,  213.4415f,  0.0f,
                                           -123.456f,  12345678.0f, 1.5e-7f,    3.4028235e38f};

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
constexpr std::array<std::string_view, 12> kLines = {"0.064588",    "2.8",         "37",     "1.4",
                                                     "4",           "354",         "abc",    "1,5",
                                                     "12345678901", "- 2 . 5 e 1", "&HFFFF", "3.4e38"};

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
    screen.Clear();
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
    entry.screen.Clear();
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

// One pass of the program's own chain (induced::ComputeInducedVoltages): its checked
// steps, its stores, the text forms of its values and its lines written into a
// stream in memory, emptied now and then, all inside one in-process run.
struct Inputs {
  float S, R, A, J;
};
constexpr std::array<Inputs, 4> kInputs = {{
    {0.01f, 10, 100, 944.4445f},
    {0.05f, 5, 50, 799.3345f},
    {0.001f, 30, 500, 1500},
    {0.1f, 1, 10, 120},
}};

void BM_InducedChain(benchmark::State& state) {
  // A run without an output would not even form the lines.
  std::string out;
  std::optional<console::RunEnd> end = console::RunInProcess({"", "", &out}, [&] {
    std::size_t i = 0;
    for (auto _ : state) {
      Inputs in = kInputs[i++ % kInputs.size()];
      benchmark::DoNotOptimize(in);
      induced::ComputeInducedVoltages(in.S, in.R, in.A, in.J);
      benchmark::DoNotOptimize(induced::U);
      if (out.size() >= (1 << 20)) out.clear();
    }
  });
  if (end) state.SkipWithError("a step of the chain faulted");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InducedChain);

}  // namespace

BENCHMARK_MAIN();
