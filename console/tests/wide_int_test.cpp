// The two-word 128-bit integers against the compiler's own, on the values where
// carries, borrows, signs and long division show: word edges, powers of ten, and
// a fixed pseudo-random spread.
#include "wide_int.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#ifdef __SIZEOF_INT128__
namespace {

using console::PortableInt128;
using console::PortableUint128;
__extension__ typedef unsigned __int128 U;
__extension__ typedef __int128 S;

// The cast keeps the low 64 bits, so the two words together carry the whole value.
PortableUint128 P(U v) { return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)}; }
PortableInt128 P(S v) { return PortableInt128(P(static_cast<U>(v))); }
U N(PortableUint128 v) { return (static_cast<U>(v.high()) << 64) | v.low(); }
S N(PortableInt128 v) { return static_cast<S>(N(v.bits())); }

// Operands for both tests; the signed one halves them first.
std::vector<U> Values() {
  std::vector<U> values = {0,
                           1,
                           2,
                           3,
                           5,
                           9,
                           10,
                           0xFFFF'FFFF,
                           0x1'0000'0000,
                           ~std::uint64_t{0},
                           static_cast<U>(1) << 64,
                           (static_cast<U>(1) << 64) + 1,
                           static_cast<U>(1) << 127,
                           ~static_cast<U>(0),
                           ~static_cast<U>(0) >> 1};
  U ten = 1;
  // 10^38 is the largest power of ten below 2^128. The multiplication after the last round wraps,
  // harmlessly for an unsigned type, and its result is not used.
  for (int i = 0; i <= 38; ++i, ten *= 10) {
    values.push_back(ten);
    values.push_back(ten - 1);
  }
  // A fixed seed gives the same operands in each run, so a failure can be repeated.
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 200; ++i) {
    // The width is drawn first, from 1 to 128 bits; otherwise nearly all values would fill the
    // high word and short operands would hardly occur.
    const int bits = 1 + static_cast<int>(random() % 128);
    U v = (static_cast<U>(random()) << 64) | random();
    // A shift by 128 would be undefined, so the full width skips the mask.
    values.push_back(bits == 128 ? v : v & ((static_cast<U>(1) << bits) - 1));
  }
  return values;
}

TEST(WideIntTest, UnsignedAgreesWithTheCompilersType) {
  const std::vector<U> values = Values();
  for (U a : values) {
    // Counts on both sides of 64, where bits stop crossing between the words and one word is moved
    // whole; 0 has its own branch, as a word cannot be shifted by 64.
    for (int n : {0, 1, 31, 63, 64, 65, 100, 127}) {
      ASSERT_EQ(N(P(a) << n), a << n);
      ASSERT_EQ(N(P(a) >> n), a >> n);
    }
    for (U b : values) {
      ASSERT_EQ(N(P(a) + P(b)), a + b);
      ASSERT_EQ(N(P(a) - P(b)), a - b);
      ASSERT_EQ(N(P(a) * P(b)), a * b);
      ASSERT_EQ(N(P(a) | P(b)), a | b);
      ASSERT_EQ(P(a) < P(b), a < b);
      ASSERT_EQ(P(a) == P(b), a == b);
      if (b != 0) {
        // The operands are printed as doubles, which gives only their approximate size.
        ASSERT_EQ(N(P(a) / P(b)), a / b) << static_cast<double>(a) << " / " << static_cast<double>(b);
        ASSERT_EQ(N(P(a) % P(b)), a % b);
      }
    }
  }
}

TEST(WideIntTest, SignedAgreesWithTheCompilersType) {
  std::vector<S> values;
  for (U v : Values()) {
    // Halving keeps the value below 2^127, so its negation fits, and the lowest value, whose
    // negation would overflow, never occurs.
    values.push_back(static_cast<S>(v >> 1));
    values.push_back(-static_cast<S>(v >> 1));
  }
  for (S a : values) {
    ASSERT_EQ(N(-P(a)), -a);
    // The remainder lies between -9 and 9 and takes the sign of a, so the narrowing to int loses
    // nothing.
    ASSERT_EQ(static_cast<int>(P(a) % P(S{10})), static_cast<int>(a % 10));
    for (S b : values) {
      // Wrapping as the two words do, without the undefined overflow of the signed type.
      ASSERT_EQ(N(P(a) + P(b)), static_cast<S>(static_cast<U>(a) + static_cast<U>(b)));
      ASSERT_EQ(N(P(a) - P(b)), static_cast<S>(static_cast<U>(a) - static_cast<U>(b)));
      ASSERT_EQ(N(P(a) * P(b)), static_cast<S>(static_cast<U>(a) * static_cast<U>(b)));
      ASSERT_EQ(P(a) < P(b), a < b);
      ASSERT_EQ(P(a) >= P(b), a >= b);
      if (b != 0) {
        ASSERT_EQ(N(P(a) / P(b)), a / b);
        ASSERT_EQ(N(P(a) % P(b)), a % b);
      }
    }
  }
}

TEST(WideIntTest, ConvertsFromAndToBuiltInIntegers) {
  EXPECT_EQ(N(PortableInt128(-1)), S{-1});
  EXPECT_EQ(N(PortableInt128(std::int64_t{-5}) * 3), S{-15});
  // 0xFFFFFFFF * 5 is 0x4FFFFFFFB, and 1 more gives 0x4FFFFFFFC: the carry passes bit 32 within
  // the low word.
  EXPECT_EQ(N(PortableUint128(std::uint32_t{0xFFFF'FFFF}) * 5 + 1), U{0x4'FFFF'FFFC});
  // Narrowing keeps the low word, 9, and drops the high word, 7.
  EXPECT_EQ(static_cast<std::uint64_t>(PortableUint128(7, 9)), 9u);
  EXPECT_EQ(static_cast<int>(PortableInt128(-42)), -42);
  EXPECT_TRUE(PortableInt128(-1) < 0);
  EXPECT_TRUE(PortableInt128(0) == 0);
}

}  // namespace
#endif
