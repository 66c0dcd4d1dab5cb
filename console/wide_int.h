// 128-bit integers for exact decimal arithmetic. 64-bit targets have the
// compiler's own; 32-bit x86 has none, and gets a pair of 64-bit words with the
// operations that the number forms and the sweeps use. The pair is always
// defined so that the tests compare it with the compiler's type.
#pragma once

#include <concepts>
#include <cstdint>

namespace console {

class PortableUint128 {
 public:
  constexpr PortableUint128() = default;
  template <std::integral T>
  constexpr PortableUint128(T value)  // NOLINT: converts like a built-in integer
      : high_(value < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(value)) {}
  constexpr PortableUint128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  template <std::integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(low_);
  }
  constexpr std::uint64_t high() const { return high_; }
  constexpr std::uint64_t low() const { return low_; }

  friend constexpr bool operator==(PortableUint128 a, PortableUint128 b) = default;
  friend constexpr bool operator<(PortableUint128 a, PortableUint128 b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(PortableUint128 a, PortableUint128 b) { return b < a; }
  friend constexpr bool operator<=(PortableUint128 a, PortableUint128 b) { return !(b < a); }
  friend constexpr bool operator>=(PortableUint128 a, PortableUint128 b) { return !(a < b); }

  friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low};
  }
  friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_};
  }
  constexpr PortableUint128 operator-() const { return PortableUint128{} - *this; }
  friend constexpr PortableUint128 operator*(PortableUint128 a, PortableUint128 b) {
    PortableUint128 product = MultiplyWords(a.low_, b.low_);
    product.high_ += a.high_ * b.low_ + a.low_ * b.high_;
    return product;
  }
  friend constexpr PortableUint128 operator|(PortableUint128 a, PortableUint128 b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  friend constexpr PortableUint128 operator<<(PortableUint128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n};
  }
  friend constexpr PortableUint128 operator>>(PortableUint128 a, int n) {
    if (n == 0) return a;
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n))};
  }
  // Quotient and remainder by shifts and subtractions, one bit a step: the
  // operands here seldom need more than 64 bits, which take the fast way.
  static constexpr void Divide(PortableUint128 a, PortableUint128 b, PortableUint128& quotient,
                               PortableUint128& remainder) {
    if (a.high_ == 0 && b.high_ == 0) {
      quotient = a.low_ / b.low_;
      remainder = a.low_ % b.low_;
      return;
    }
    quotient = 0;
    remainder = 0;
    for (int bit = 127; bit >= 0; --bit) {
      remainder = (remainder << 1) | ((a >> bit).low_ & 1);
      if (remainder >= b) {
        remainder = remainder - b;
        quotient = quotient | (PortableUint128(1) << bit);
      }
    }
  }
  friend constexpr PortableUint128 operator/(PortableUint128 a, PortableUint128 b) {
    PortableUint128 q, r;
    Divide(a, b, q, r);
    return q;
  }
  friend constexpr PortableUint128 operator%(PortableUint128 a, PortableUint128 b) {
    PortableUint128 q, r;
    Divide(a, b, q, r);
    return r;
  }
  constexpr PortableUint128& operator+=(PortableUint128 b) { return *this = *this + b; }
  constexpr PortableUint128& operator-=(PortableUint128 b) { return *this = *this - b; }
  constexpr PortableUint128& operator*=(PortableUint128 b) { return *this = *this * b; }
  constexpr PortableUint128& operator/=(PortableUint128 b) { return *this = *this / b; }

 private:
  // The full product of two words, from their 32-bit halves.
  static constexpr PortableUint128 MultiplyWords(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFF'FFFF, a1 = a >> 32, b0 = b & 0xFFFF'FFFF, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFF'FFFF) + (p10 & 0xFFFF'FFFF);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFF'FFFF)};
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// Two's complement in the same two words: sums and products are the unsigned
// ones; comparison, division and the right shift see the sign.
class PortableInt128 {
 public:
  constexpr PortableInt128() = default;
  template <std::integral T>
  constexpr PortableInt128(T value) : bits_(value) {}  // NOLINT: converts like a built-in integer
  explicit constexpr PortableInt128(PortableUint128 bits) : bits_(bits) {}

  template <std::integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(bits_);
  }
  constexpr bool negative() const { return (bits_.high() >> 63) != 0; }
  constexpr PortableUint128 bits() const { return bits_; }

  friend constexpr bool operator==(PortableInt128 a, PortableInt128 b) = default;
  friend constexpr bool operator<(PortableInt128 a, PortableInt128 b) {
    return a.negative() != b.negative() ? a.negative() : a.bits_ < b.bits_;
  }
  friend constexpr bool operator>(PortableInt128 a, PortableInt128 b) { return b < a; }
  friend constexpr bool operator<=(PortableInt128 a, PortableInt128 b) { return !(b < a); }
  friend constexpr bool operator>=(PortableInt128 a, PortableInt128 b) { return !(a < b); }

  friend constexpr PortableInt128 operator+(PortableInt128 a, PortableInt128 b) {
    return PortableInt128(a.bits_ + b.bits_);
  }
  friend constexpr PortableInt128 operator-(PortableInt128 a, PortableInt128 b) {
    return PortableInt128(a.bits_ - b.bits_);
  }
  constexpr PortableInt128 operator-() const { return PortableInt128(-bits_); }
  friend constexpr PortableInt128 operator*(PortableInt128 a, PortableInt128 b) {
    return PortableInt128(a.bits_ * b.bits_);
  }
  // Truncating towards zero, the remainder with the sign of the dividend, as the
  // built-in division.
  friend constexpr PortableInt128 operator/(PortableInt128 a, PortableInt128 b) {
    const PortableInt128 q(a.Magnitude() / b.Magnitude());
    return a.negative() != b.negative() ? -q : q;
  }
  friend constexpr PortableInt128 operator%(PortableInt128 a, PortableInt128 b) {
    const PortableInt128 r(a.Magnitude() % b.Magnitude());
    return a.negative() ? -r : r;
  }
  constexpr PortableInt128& operator+=(PortableInt128 b) { return *this = *this + b; }
  constexpr PortableInt128& operator-=(PortableInt128 b) { return *this = *this - b; }
  constexpr PortableInt128& operator*=(PortableInt128 b) { return *this = *this * b; }
  constexpr PortableInt128& operator/=(PortableInt128 b) { return *this = *this / b; }

 private:
  constexpr PortableUint128 Magnitude() const { return negative() ? -bits_ : bits_; }

  PortableUint128 bits_;
};

#if defined(__SIZEOF_INT128__) && !defined(CALC_PORTABLE_INT128)
__extension__ typedef unsigned __int128 Uint128;
__extension__ typedef __int128 Int128;
#else
using Uint128 = PortableUint128;
using Int128 = PortableInt128;
#endif

}  // namespace console
