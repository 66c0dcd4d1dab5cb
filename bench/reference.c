/* The load mode as a plain C program: the reference for loadcalc's batch speed.
 *
 *   bench_reference < batch.txt > out.txt
 *   bench_reference sc < batch.txt > out.txt     (the short-circuit mode)
 *
 * It reads a batch (one value per line, the answer after each pass) and writes
 * what loadcalc (or sccalc) writes for it, byte for byte: each prompt with its entry, "Redo
 * from start" for a line that is not a plain decimal number, the result lines
 * laid out for 80 columns, the bell and the closing question. The arithmetic is
 * the same: x87 long double steps, each result stored to float, the logarithm
 * and the power by the same x87 instructions (A squared by the power operation:
 * A * A differs from it in the last bits for most values). It knows only plain
 * decimal entries (no "&H", no type characters), checks no fault and expects
 * UTF-8.
 *
 * Written to be fast the way plain C is: read and write with large buffers, the
 * lines found with memchr and used where they lie, every fixed text copied with
 * its length known at compile time, and a formatter of its own on exact integer
 * arithmetic, so that no x87 rounding mode is switched to truncate. */
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

/* ---- Output: one buffer, written out when a pass might not fit any more ---- */

static char out[1 << 17];
static size_t used;

static void Flush(void) {
  size_t done = 0;
  while (done < used) {
    ssize_t n = write(1, out + done, used - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  used = 0;
}

static inline void Put(const char* text, size_t n) {
  memcpy(out + used, text, n);
  used += n;
}

#define PUT(s) Put(s, sizeof(s) - 1)

/* ---- Input: lines found in a large buffer, each used where it lies ---- */

static char in[(1 << 16) + 1];
static size_t in_start, in_end;
static int in_eof;

/* The next line without its line end (which stays in the buffer after it, as a
 * stop for the parser), or NULL at the end of the input. */
static const char* ReadLine(size_t* length) {
  for (;;) {
    char* begin = in + in_start;
    char* nl = memchr(begin, '\n', in_end - in_start);
    if (nl || (in_eof && in_start < in_end)) {
      char* end = nl ? nl : in + in_end;
      *end = '\n'; /* the stop, also for a last line without a line end */
      in_start = (size_t)(end - in) + 1;
      size_t n = (size_t)(end - begin);
      if (n > 0 && begin[n - 1] == '\r') n--;
      *length = n;
      return begin;
    }
    if (in_eof) return NULL;
    /* Keep the part line, fill the rest. */
    size_t keep = in_end - in_start;
    memmove(in, in + in_start, keep);
    in_start = 0;
    in_end = keep;
    ssize_t got = read(0, in + in_end, sizeof in - 1 - in_end);
    if (got <= 0)
      in_eof = 1;
    else
      in_end += (size_t)got;
  }
}

/* ---- Number entry ---- */

static const long double kPow10[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                       1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                       1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

static long double Scale(long double x, int k) {
  if (k >= 0) return k < 28 ? x * kPow10[k] : x * powl(10, k);
  return -k < 28 ? x / kPow10[-k] : x / powl(10, -k);
}

/* A plain decimal: blanks anywhere, a sign, digits with one point, an exponent.
 * The text ends at `end`, where a line end stands. Returns 0 for anything else. */
static int ParseNumber(const char* s, const char* end, float* value) {
  uint64_t digits = 0;
  int used_digits = 0, shift = 0, point = 0, negative = 0, any = 0;
  while (*s == ' ') s++;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  for (;; s++) {
    unsigned d = (unsigned)(*s - '0');
    if (d <= 9) {
      any = 1;
      if (digits == 0 && d == 0) {
        shift -= point;
      } else if (used_digits < 19) {
        digits = digits * 10 + d;
        used_digits++;
        shift -= point;
      } else if (!point) {
        shift++;
      }
    } else if (*s == ' ') {
    } else if (*s == '.' && !point) {
      point = 1;
    } else {
      break;
    }
  }
  if ((*s | 0x20) == 'e' || (*s | 0x20) == 'd') {
    int e = 0, e_negative = 0;
    s++;
    while (*s == ' ') s++;
    if (*s == '+' || *s == '-') e_negative = *s++ == '-';
    for (; (*s >= '0' && *s <= '9') || *s == ' '; s++)
      if (*s != ' ' && e < 100000) e = e * 10 + (*s - '0');
    shift += e_negative ? -e : e;
  }
  while (*s == ' ') s++;
  if (s != end) return 0;
  long double v = any ? Scale((long double)digits, shift) : 0;
  *value = (float)(double)(negative ? -v : v);
  return 1;
}

static float Input(const char* prompt, size_t prompt_length) {
  for (;;) {
    Put(prompt, prompt_length);
    size_t n;
    const char* entry = ReadLine(&n);
    if (!entry) return 0;
    Put(entry, n);
    out[used++] = '\n';
    float value;
    if (ParseNumber(entry, entry + n, &value)) return value;
    PUT("\nRedo from start\n");
  }
}

#define INPUT(prompt) Input(prompt, sizeof(prompt) - 1)

/* ---- The text form of a single value ---- */

/* 5^s for s = 0 to 27, the powers that fit in 64 bits. */
static uint64_t pow5[28];

/* "00" to "99". */
static char pairs[200];

static void MakeTables(void) {
  pow5[0] = 1;
  for (int s = 1; s < 28; s++) pow5[s] = pow5[s - 1] * 5;
  for (int i = 0; i < 100; i++) {
    pairs[2 * i] = (char)('0' + i / 10);
    pairs[2 * i + 1] = (char)('0' + i % 10);
  }
}

__extension__ typedef unsigned __int128 u128;

/* floor(2 m 2^q 10^s): twice the magnitude m 2^q at 16 digits, exactly, in
 * integers. The values that need 5^28 or more, or a division, are rare. */
static uint64_t TwiceScaled(uint32_t m, int q, int s) {
  int shift = q + s + 1;
  if (s >= 0 && s < 28) {
    u128 p = (u128)m * pow5[s];
    return (uint64_t)(shift >= 0 ? p << shift : p >> -shift);
  }
  if (s < 0) {
    /* m 2^shift / 5^-s with shift > 0: one 128-bit division. */
    u128 p = (u128)m << shift;
    return (uint64_t)(p / pow5[-s]);
  }
  /* s from 28 to 61, values below 1E-12: m 5^s in three limbs, built by factors
   * of at most 5^27, then shifted right by -shift. */
  uint64_t limb[3] = {m, 0, 0};
  for (int left = s; left > 0; left -= 27) {
    uint64_t f = pow5[left < 27 ? left : 27];
    u128 carry = 0;
    for (int i = 0; i < 3; i++) {
      carry += (u128)limb[i] * f;
      limb[i] = (uint64_t)carry;
      carry >>= 64;
    }
  }
  int k = -shift, word = k / 64, bit = k % 64;
  uint64_t below = limb[word], above = word < 2 ? limb[word + 1] : 0;
  return bit ? (below >> bit) | (above << (64 - bit)) : below;
}

/* Sign position and at most 7 significant digits, fixed or with an exponent.
 * The magnitude is rounded to 16 digits, halves up, then to 7 by the 8th digit. */
static size_t Format(float value, char* text) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  uint32_t field = (bits >> 23) & 0xFF, fraction = bits & 0x7FFFFF;
  if (field == 0 && fraction == 0) {
    text[0] = ' ';
    text[1] = '0';
    return 2;
  }
  text[0] = bits >> 31 ? '-' : ' ';
  uint32_t m = field ? fraction | 0x800000 : fraction;
  int q = field ? (int)field - 150 : -149;
  int e2 = q + 31 - __builtin_clz(m);
  int e10 = (e2 * 78913) >> 18; /* at most one too small */
  uint64_t twice = TwiceScaled(m, q, 15 - e10);
  if (twice >= 20000000000000000u) twice = TwiceScaled(m, q, 15 - ++e10);
  uint64_t r16 = (twice + 1) >> 1; /* 16 digits, halves up; 10^16 after nines */
  uint32_t d = (uint32_t)((r16 / 100000000u + 5) / 10);
  if (d >= 10000000u) {
    d /= 10;
    e10++;
  }
  char digits[8];
  uint32_t high = d / 10000, low = d % 10000;
  digits[0] = (char)('0' + high / 100);
  memcpy(digits + 1, pairs + 2 * (high % 100), 2);
  memcpy(digits + 3, pairs + 2 * (low / 100), 2);
  memcpy(digits + 5, pairs + 2 * (low % 100), 2);
  int k = 7;
  while (digits[k - 1] == '0') k--;
  int places = e10 + 1; /* digits before the point */
  char* p = text + 1;
  if (places - k < -7 || places > 7) {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      memcpy(p, digits + 1, 6);
      p += k - 1;
    }
    int x = e10 < 0 ? -e10 : e10;
    *p++ = 'E';
    *p++ = e10 < 0 ? '-' : '+';
    memcpy(p, pairs + 2 * x, 2);
    return (size_t)(p + 2 - text);
  }
  if (places >= k) {
    memcpy(p, digits, 7); /* the zeros after the digits are digits too */
    return (size_t)(1 + places);
  }
  if (places > 0) {
    memcpy(p, digits, (size_t)places);
    p += places;
    *p++ = '.';
    memcpy(p, digits + places, (size_t)(7 - places));
    return (size_t)(p + k - places - text);
  }
  *p++ = '.';
  memcpy(p, "000000", 6);
  p += -places;
  memcpy(p, digits, 7);
  return (size_t)(p + k - text);
}

/* A result line for 80 columns: the label (of `label_columns` characters), the
 * number with its blank and the unit, each moved to a new line when it does not
 * fit in what is left of the line. */
static void Result(const char* label, size_t label_length, int label_columns, float value, const char* unit,
                   size_t unit_length, int unit_columns) {
  Put(label, label_length);
  char* item = out + used;
  if (label_columns + 14 > 80) {
    /* The number may not fit: lay it out aside first. */
    char number[16];
    int n = (int)Format(value, number);
    number[n++] = ' ';
    int column = label_columns + 1;
    if (n > 80 - column + 1) {
      out[used++] = '\n';
      column = 1;
    }
    Put(number, (size_t)n);
    column += n;
    if (unit_columns > 80 - column + 1) out[used++] = '\n';
  } else {
    size_t n = Format(value, item);
    item[n] = ' ';
    used += n + 1;
  }
  Put(unit, unit_length);
  out[used++] = '\n';
}

/* The label and the unit with their lengths in bytes and in characters. */
#define RESULT(label, columns, value, unit, unit_columns) \
  Result(label, sizeof(label) - 1, columns, value, unit, sizeof(unit) - 1, unit_columns)

/* ---- The x87 steps of the logarithm and the power ---- */

static long double Ln(long double t) {
  long double r;
  __asm__("fldln2\n\tfxch\n\tfyl2x" : "=t"(r) : "0"(t) : "st(1)");
  return r;
}

/* b^x for b > 0: 2^(x log2 b), as the square of 2^(f/2) scaled by 2^n. */
static long double Power(long double b, long double x) {
  long double y, m, r;
  __asm__("fyl2x" : "=t"(y) : "0"(b), "u"(x) : "st(1)");
  if (y == 0) return 1;
  long double a = fabsl(y), n = truncl(a), half = (a - n) / 2;
  __asm__("f2xm1" : "=t"(m) : "0"(half));
  long double p = m + 1;
  __asm__("fscale" : "=t"(r) : "0"(p * p), "u"(n));
  return y < 0 ? 1 / r : r;
}

/* The induced voltages, M and U, and U1 and U2 from 250 on. */
static void Chain(float S, float R, float A, float J) {
  long double d = Power(A, 2) * S * 50;
  float M = (float)(Ln(600000 / d + 1) * 0.0001f);
  RESULT("Взаимная индуктивность M =", 26, M, "(Гн/км)", 7);
  float U = (float)((long double)M * J * R * 157.08f);
  RESULT("Опасное напряжение для кабеля без металлической оболочки и брони U =", 68, U, "(B)", 3);
  if (U >= 250) {
    RESULT("Опасное напряжение для кабеля в металлической оболочке без брони U1 =", 69,
           (float)((long double)U * 0.7f), "(B)", 3);
    RESULT("Опасное напряжение для кабеля в металлической оболочке с броней U2 =", 68,
           (float)((long double)U * 0.3f), "(B)", 3);
  }
}

/* The closing question: false when the answer is 0 or the input has ended. */
static int Again(void) {
  PUT("\aСчитать при других исходных данных (1/0)?");
  size_t n;
  const char* answer = ReadLine(&n);
  return answer && answer[0] != '0';
}

int main(int argc, char** argv) {
  MakeTables();
  if (argc > 1 && strcmp(argv[1], "sc") == 0) {
    do {
      if (used > sizeof out - 4096) Flush(); /* a pass writes well below 4 KiB */
      float S = INPUT("Проводимость грунта S(См/м) ");
      float R = INPUT("Длина сближения R(км) ");
      float I = INPUT("Ток к.з. I(A) ");
      float A = INPUT("Ширина сближения А(м) ");
      Chain(S, R, A, I);
    } while (Again());
    Flush();
    return 0;
  }
  do {
    if (used > sizeof out - 4096) Flush();
    float S = INPUT("Проводимость грунта S(См/м) ");
    float R = INPUT("Длина сближения R(км) ");
    float L = INPUT("Длина плеча питания L(км) ");
    float N = INPUT("Расстояние от ТП до РШ N(км) ");
    float P = INPUT("Число поездов Р ");
    float A = INPUT("Ширина сближения А(м) ");

    float K = (float)((((long double)P - 1) * (1 - ((long double)N * 2 + R) / ((long double)L * 2)) + 1) / P);
    RESULT("Коэф. уменьшения влияющего тока K =", 35, K, "", 0);
    float I = (float)((long double)P / (((long double)P * 0.384f + 0.384f) * L) * 17000);
    RESULT("Результирующий нагрузочный ток I =", 34, I, "(A)", 3);
    float I1 = (float)((long double)K * I);
    RESULT("Эквивалентный влияющий ток I1 =", 31, I1, "(A)", 3);
    Chain(S, R, A, I1);
  } while (Again());
  Flush();
  return 0;
}
