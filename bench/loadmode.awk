# The load mode as an engineer would write it in awk: the reference that loadcalc's
# batch speed is measured against. It reads the same batch file (one value per line,
# the answer after each pass) and writes the same dialogue: each prompt followed by
# its entry, "Redo from start" for a line that is not a number, the result lines
# laid out for 80 columns with the values to 7 significant digits, the bell and the
# closing question. It computes in double precision and checks nothing else.
#
#   mawk -f loadmode.awk batch.txt
BEGIN {
  prompt[1] = "Проводимость грунта S(См/м) "
  prompt[2] = "Длина сближения R(км) "
  prompt[3] = "Длина плеча питания L(км) "
  prompt[4] = "Расстояние от ТП до РШ N(км) "
  prompt[5] = "Число поездов Р "
  prompt[6] = "Ширина сближения А(м) "
  question = "Считать при других исходных данных (1/0)?"
  # Labels with their length in characters (the texts are UTF-8, awk counts bytes).
  kLabel = "Коэф. уменьшения влияющего тока K ="
  iLabel = "Результирующий нагрузочный ток I ="; iLen = 34
  i1Label = "Эквивалентный влияющий ток I1 ="; i1Len = 31
  mLabel = "Взаимная индуктивность M ="; mLen = 26
  uLabel = "Опасное напряжение для кабеля без металлической оболочки и брони U ="; uLen = 68
  u1Label = "Опасное напряжение для кабеля в металлической оболочке без брони U1 ="; u1Len = 69
  u2Label = "Опасное напряжение для кабеля в металлической оболочке с броней U2 ="; u2Len = 68
  width = 80
  number = "^ *[-+]? *([0-9]+\\.?[0-9]*|\\.[0-9]+) *([eEdD] *[-+]? *[0-9]*)? *$"
  q = 1          # the quantity asked for next; 7: the answer
  printf "%s", prompt[1]
}

# A number with its sign position: "-" or a blank, then 7 significant digits.
function item(v) {
  return (v < 0 ? "-" : " ") sprintf("%.7g", v < 0 ? -v : v) " "
}

# A result line: the number stays on the label's line when it fits, the unit too.
function result(label, len, v, unit,    s) {
  s = item(v)
  if (len + length(s) > width) printf "%s\n%s%s\n", label, s, unit
  else if (len + length(s) + length(unit) > width) printf "%s%s\n%s\n", label, s, unit
  else printf "%s%s%s\n", label, s, unit
}

{ sub(/\r$/, "") }

q == 7 {
  if (substr($0, 1, 1) == "0") exit
  q = 1
  printf "%s", prompt[1]
  next
}

{
  printf "%s\n", $0
  if ($0 !~ number && $0 !~ /^ *$/) {
    printf "\nRedo from start\n%s", prompt[q]
    next
  }
  t = $0
  gsub(/ /, "", t)
  sub(/[dD]/, "e", t)
  x[q] = t + 0
  if (q < 6) {
    q++
    printf "%s", prompt[q]
    next
  }
  S = x[1]; R = x[2]; L = x[3]; N = x[4]; P = x[5]; A = x[6]
  K = ((P - 1) * (1 - (N * 2 + R) / (L * 2)) + 1) / P
  printf "%s%s\n", kLabel, item(K)
  I = P / ((P * 0.384 + 0.384) * L) * 17000
  result(iLabel, iLen, I, "(A)")
  I1 = K * I
  result(i1Label, i1Len, I1, "(A)")
  M = log(600000 / (A * A * S * 50) + 1) * 0.0001
  result(mLabel, mLen, M, "(Гн/км)")
  U = M * I1 * R * 157.08
  result(uLabel, uLen, U, "(B)")
  if (U >= 250) {
    result(u1Label, u1Len, U * 0.7, "(B)")
    result(u2Label, u2Len, U * 0.3, "(B)")
  }
  printf "\a%s", question
  q = 7
}
