/* The load mode as a plain C program: the reference for loadcalc's batch speed.
 *
 *   bench_reference < batch.txt > out.txt
 *
 * It reads a batch (one value per line, the answer after each pass) and writes
 * what loadcalc writes for it, byte for byte: each prompt with its entry, "Redo
 * from start" for a line that is not a plain decimal number, the result lines
 * laid out for 80 columns, the bell and the closing question. The arithmetic is
 * the same: x87 long double steps, each result stored to float, the logarithm
 * and the power by the same x87 instructions. It knows only plain decimal
 * entries (no "&H", no type characters), checks no fault and expects UTF-8.
 * Written the way one would write it in C: stdio with 64 KiB buffers, one line
 * at a time. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define PUT(s) fwrite(s, 1, sizeof(s) - 1, stdout)

static const long double kPow10[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                       1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                       1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

static long double Scale(long double x, int k) {
  if (k >= 0) return k < 28 ? x * kPow10[k] : x * powl(10, k);
  return -k < 28 ? x / kPow10[-k] : x / powl(10, -k);
}

/* A plain decimal: blanks anywhere, a sign, digits with one point, an exponent.
 * Returns 0 for anything else. */
static int ParseNumber(const char* s, float* value) {
  uint64_t digits = 0;
  int used = 0, shift = 0, point = 0, negative = 0, any = 0;
  while (*s == ' ') s++;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  for (;; s++) {
    if (*s == ' ') continue;
    if (*s == '.' && !point) {
      point = 1;
      continue;
    }
    if (*s < '0' || *s > '9') break;
    any = 1;
    if (digits == 0 && *s == '0') {
      if (point) shift--;
      continue;
    }
    if (used < 19) {
      digits = digits * 10 + (uint64_t)(*s - '0');
      used++;
      if (point) shift--;
    } else if (!point)
      shift++;
  }
  if (*s == 'e' || *s == 'E' || *s == 'd' || *s == 'D') {
    int e = 0, e_negative = 0;
    s++;
    while (*s == ' ') s++;
    if (*s == '+' || *s == '-') e_negative = *s++ == '-';
    for (; (*s >= '0' && *s <= '9') || *s == ' '; s++)
      if (*s != ' ' && e < 100000) e = e * 10 + (*s - '0');
    shift += e_negative ? -e : e;
  }
  while (*s == ' ') s++;
  if (*s != '\0') return 0;
  long double v = any ? Scale((long double)digits, shift) : 0;
  *value = (float)(double)(negative ? -v : v);
  return 1;
}

/* The text form: sign position, then at most 7 significant digits, fixed or
 * with an exponent. The magnitude is rounded to 16 digits, then to 7 by the
 * 8th digit, halves away from zero. */
static int Format(float value, char* out) {
  char* p = out;
  if (value == 0) {
    out[0] = ' ';
    out[1] = '0';
    return 2;
  }
  *p++ = value < 0 ? '-' : ' ';
  long double x = fabsl(value);
  /* The power of ten of the leading digit, from the power of two: at most one
   * too small. */
  int e10 = (ilogbf(value) * 78913) >> 18;
  long double y = Scale(x, 15 - e10);
  if (y >= 1e16L) {
    y = Scale(x, 14 - e10);
    e10++;
  }
  uint64_t r = (uint64_t)y;
  if (y - (long double)r >= 0.5L) r++;
  uint64_t d = r / 1000000000u;
  if ((r / 100000000u) % 10 >= 5) d++;
  if (d >= 10000000u) {
    d /= 10;
    e10++;
  }
  int k = 7;
  while (d % 10 == 0) {
    d /= 10;
    k--;
  }
  char digits[8];
  for (int i = k - 1; i >= 0; i--) {
    digits[i] = (char)('0' + d % 10);
    d /= 10;
  }
  int e = e10 - k + 1; /* the value is digits * 10^e */
  int places = e + k;  /* digits before the point */
  if (e < -7 || places > 7) {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      memcpy(p, digits + 1, (size_t)(k - 1));
      p += k - 1;
    }
    int x10 = places - 1;
    *p++ = 'E';
    *p++ = x10 < 0 ? '-' : '+';
    if (x10 < 0) x10 = -x10;
    *p++ = (char)('0' + x10 / 10);
    *p++ = (char)('0' + x10 % 10);
  } else if (places >= k) {
    memcpy(p, digits, (size_t)k);
    p += k;
    for (int i = k; i < places; i++) *p++ = '0';
  } else if (places > 0) {
    memcpy(p, digits, (size_t)places);
    p += places;
    *p++ = '.';
    memcpy(p, digits + places, (size_t)(k - places));
    p += k - places;
  } else {
    *p++ = '.';
    for (int i = places; i < 0; i++) *p++ = '0';
    memcpy(p, digits, (size_t)k);
    p += k;
  }
  return (int)(p - out);
}

/* A result line for 80 columns: the label (of `label_columns` characters), the
 * number with its blank and the unit, each moved to a new line when it does not
 * fit in what is left of the line. */
static void Result(const char* label, int label_columns, float value, const char* unit, int unit_columns) {
  char item[16];
  int n = Format(value, item);
  item[n++] = ' ';
  fputs(label, stdout);
  int column = label_columns + 1;
  if (n > 80 - column + 1) {
    fputc('\n', stdout);
    column = 1;
  }
  fwrite(item, 1, (size_t)n, stdout);
  column += n;
  if (unit_columns > 0) {
    if (unit_columns > 80 - column + 1) fputc('\n', stdout);
    fputs(unit, stdout);
  }
  fputc('\n', stdout);
}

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

static char line[300];

/* The next line without its line end, or NULL at the end of the input. */
static const char* ReadLine(void) {
  if (!fgets(line, sizeof line, stdin)) return NULL;
  size_t n = strcspn(line, "\r\n");
  line[n] = '\0';
  return line;
}

static float Input(const char* prompt) {
  for (;;) {
    fputs(prompt, stdout);
    const char* entry = ReadLine();
    if (!entry) return 0;
    fputs(entry, stdout);
    fputc('\n', stdout);
    float value;
    if (ParseNumber(entry, &value)) return value;
    PUT("\nRedo from start\n");
  }
}

int main(void) {
  static char in_buffer[1 << 16], out_buffer[1 << 16];
  setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
  setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  for (;;) {
    float S = Input("Проводимость грунта S(См/м) ");
    float R = Input("Длина сближения R(км) ");
    float L = Input("Длина плеча питания L(км) ");
    float N = Input("Расстояние от ТП до РШ N(км) ");
    float P = Input("Число поездов Р ");
    float A = Input("Ширина сближения А(м) ");

    float K = (float)((((long double)P - 1) * (1 - ((long double)N * 2 + R) / ((long double)L * 2)) + 1) / P);
    Result("Коэф. уменьшения влияющего тока K =", 35, K, "", 0);
    float I = (float)((long double)P / (((long double)P * 0.384f + 0.384f) * L) * 17000);
    Result("Результирующий нагрузочный ток I =", 34, I, "(A)", 3);
    float I1 = (float)((long double)K * I);
    Result("Эквивалентный влияющий ток I1 =", 31, I1, "(A)", 3);

    long double d = Power(A, 2) * S * 50;
    float M = (float)(Ln(600000 / d + 1) * 0.0001f);
    Result("Взаимная индуктивность M =", 26, M, "(Гн/км)", 7);
    float U = (float)((long double)M * I1 * R * 157.08f);
    Result("Опасное напряжение для кабеля без металлической оболочки и брони U =", 68, U, "(B)", 3);
    if (U >= 250) {
      Result("Опасное напряжение для кабеля в металлической оболочке без брони U1 =", 69,
             (float)((long double)U * 0.7f), "(B)", 3);
      Result("Опасное напряжение для кабеля в металлической оболочке с броней U2 =", 68,
             (float)((long double)U * 0.3f), "(B)", 3);
    }
    PUT("\aСчитать при других исходных данных (1/0)?");
    const char* answer = ReadLine();
    if (!answer || answer[0] == '0') break;
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
