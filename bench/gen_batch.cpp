// Writes a reproducible batch for loadcalc: PASSES load-mode passes, one value per
// line, with a share of invalid lines that the program answers with "Redo from
// start", "1" after each pass and "0" after the last.
//
//   gen_batch [PASSES [SEED [FORM]]]      (defaults: 100000 passes, seed 1)
//
// FORM "valid": the same passes without the invalid lines; "table": the same cases
// as a table for `loadcalc --table` (a header, one comma-delimited row a case);
// "sc": passes of sccalc (S, R, the short-circuit current I, A), with invalid lines.
//
// The same PASSES and SEED give the same bytes on every machine: the generator
// uses its own integer random source and prints with a fixed number of decimals.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number from lo to hi, both included.
  long Between(long lo, long hi) {
    return lo + static_cast<long>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

// The whole number v scaled down by 10^decimals, as an engineer types it: no
// trailing zeros after the point. Whole-number steps keep the text exact and
// independent of float printing.
std::string Fixed(long v, int decimals) {
  long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string text = std::to_string(v / scale);
  std::string fraction = std::to_string(v % scale);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += '.' + fraction;
  return text;
}

// Lines that number entry refuses: letters, a decimal comma, trailing text.
constexpr const char* kInvalid[] = {"abc", "1,5", "12abc", "0,05", "x", "2..5", "7 km"};

}  // namespace

int main(int argc, char** argv) {
  long passes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  const std::string form = argc > 3 ? argv[3] : "";
  if (passes < 1 || (form != "" && form != "valid" && form != "table" && form != "sc")) {
    std::fputs("usage: gen_batch [PASSES [SEED [valid|table|sc]]]\n", stderr);
    return 2;
  }
  const bool table = form == "table", short_circuit = form == "sc", invalid = form.empty() || short_circuit;
  Random random(seed);
  std::string out;
  out.reserve(1 << 20);
  auto line = [&](const std::string& text) {
    out += text;
    out += '\n';
    if (out.size() >= (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  };
  if (table) line("S,R,L,N,P,A");
  for (long pass = 0; pass < passes; ++pass) {
    std::vector<std::string> values;
    if (short_circuit) {
      // S (См/м), R (км), I (A), A (м).
      values = {
          Fixed(random.Between(1000, 100000), 6),  // 0.001 to 0.1
          Fixed(random.Between(10, 300), 1),       // 1 to 30
          std::to_string(random.Between(100, 20000)),
          std::to_string(random.Between(10, 500)),
      };
    } else {
      // S (См/м), R (км), L (км), N (км, up to L), P (trains), A (м).
      long L = random.Between(10, 50);
      values = {
          Fixed(random.Between(1000, 100000), 6),  // 0.001 to 0.1
          Fixed(random.Between(10, 300), 1),       // 1 to 30
          std::to_string(L),
          Fixed(random.Between(0, L * 10), 1),  // 0 to L
          std::to_string(random.Between(1, 6)),
          std::to_string(random.Between(10, 500)),
      };
    }
    std::string row;
    for (const std::string& value : values) {
      // About one entry in twenty is typed wrong first and then corrected.
      if (random.Between(1, 20) == 1) {
        const char* wrong = kInvalid[random.Between(0, std::size(kInvalid) - 1)];
        if (invalid) line(wrong);
      }
      if (table)
        row += (row.empty() ? "" : ",") + value;
      else
        line(value);
    }
    if (table)
      line(row);
    else
      line(pass + 1 < passes ? "1" : "0");
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
