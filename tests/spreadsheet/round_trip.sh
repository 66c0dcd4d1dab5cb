#!/usr/bin/env bash
# The spreadsheet a Russian engineer uses writes a table of cases as "CSV"
# (semicolons, Windows-1251, decimal commas) and as UTF-8 (commas, decimal points);
# loadcalc answers each, and the spreadsheet opens the answer with every input and
# result a number and the headings as written.
#
#   round_trip.sh LOADCALC [SOFFICE]
set -uo pipefail
loadcalc=$1
soffice=${2:-soffice}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A private profile for each locale, so that nothing of the machine's own is used
# or changed. Each conversion is bounded in time.
profile() {
  local dir=$tmp/profile-$1
  mkdir -p "$dir/user"
  cat >"$dir/user/registrymodifications.xcu" <<XCU
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>$1</value></prop></item>
</oor:items>
XCU
  echo "$dir"
}
office() {
  local locale=$1
  shift
  HOME=$tmp timeout 120 "$soffice" -env:UserInstallation=file://"$(profile "$locale")" --headless "$@" \
    >"$tmp/office.log" 2>&1 || { cat "$tmp/office.log" >&2; return 1; }
}

# The sheet: a name column, the six inputs (Р and А in Cyrillic), three cases.
cell_text() { printf '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' "$1"; }
cell_number() {
  printf '<table:table-cell office:value-type="float" office:value="%s"><text:p>%s</text:p></table:table-cell>' "$1" "$1"
}
{
  cat <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Участки">
XML
  echo -n '<table:table-row>'
  for h in участок S R L N Р А; do cell_text "$h"; done
  echo '</table:table-row>'
  while read -r name s r l n p a; do
    echo -n '<table:table-row>'
    cell_text "$name"
    for v in "$s" "$r" "$l" "$n" "$p" "$a"; do cell_number "$v"; done
    echo '</table:table-row>'
  done <<'ROWS'
ПК-12 0.01 10 25 5 2 100
ПК-14 0.005 12.5 30 4 1 250
ПК-17 0.02 8 20 6 2 60
ROWS
  echo '</table:table></office:spreadsheet></office:body></office:document>'
} >"$tmp/cases.fods"

xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
# The cells of row N of the opened answer of a type, counting repeated cells.
cells_of_type() {
  local row="//*[local-name()='table-row'][$2]/*[local-name()='table-cell'][@*[local-name()='value-type']='$3']"
  xpath "$1" "count($row[not(@*[local-name()='number-columns-repeated'])]) + sum($row/@*[local-name()='number-columns-repeated'])"
}

expected_heading='участок;S;R;L;N;Р;А;K;I;I1;M;U;U1;U2;Сообщение'
# locale, filter options (delimiter, quote, character set), iconv name, delimiter, decimal
while read -r locale options charset delimiter decimal; do
  case=$locale-$charset
  dir=$tmp/$case
  mkdir -p "$dir"
  office "$locale" --convert-to "csv:Text - txt - csv (StarCalc):$options" --outdir "$dir" "$tmp/cases.fods" ||
    { fail "$case: the spreadsheet did not write the table"; continue; }
  [ -s "$dir/cases.csv" ] || { fail "$case: no table written"; continue; }
  # What the spreadsheet wrote is what a user of that locale gets.
  if [ "$charset" != UTF-8 ] && iconv -f UTF-8 -t UTF-8 "$dir/cases.csv" >/dev/null 2>&1; then
    fail "$case: the table is not in $charset"
  fi
  grep -q "0${decimal}01" <(iconv -f "$charset" -t UTF-8 "$dir/cases.csv") ||
    fail "$case: the table's numbers do not use '$decimal': $(iconv -f "$charset" -t UTF-8 "$dir/cases.csv")"

  "$loadcalc" --table "$dir/cases.csv" >"$dir/answer.csv"
  status=$?
  [ "$status" -eq 0 ] || fail "$case: loadcalc exited with $status"
  answer=$(iconv -f "$charset" -t UTF-8 "$dir/answer.csv") || fail "$case: the answer is not in $charset"
  heading=$(head -n 1 <<<"$answer")
  [ "$heading" = "${expected_heading//;/$delimiter}" ] || fail "$case: the answer's heading is $heading"

  office "$locale" --infilter="CSV:$options" --convert-to fods --outdir "$dir/opened" "$dir/answer.csv" ||
    { fail "$case: the spreadsheet did not open the answer"; continue; }
  opened=$dir/opened/answer.fods
  for column in 1 6 7 15; do
    want=$(cut -d ';' -f "$column" <<<"$expected_heading")
    got=$(xpath "$opened" "normalize-space(//*[local-name()='table-row'][1]/*[local-name()='table-cell'][$column])")
    [ "$got" = "$want" ] || fail "$case: heading $column opened as '$got', not '$want'"
  done
  for row in 2 3 4; do
    # Six inputs and seven results are numbers; the name is the one text, and the
    # message column is empty.
    floats=$(cells_of_type "$opened" "$row" float)
    texts=$(cells_of_type "$opened" "$row" string)
    [ "$floats" = 13 ] || fail "$case: row $row opened with $floats numbers, not 13: $(sed -n "${row}p" <<<"$answer")"
    [ "$texts" = 1 ] || fail "$case: row $row opened with $texts texts, not 1"
  done
  # The first case's U, as the spreadsheet holds it, is the program's number.
  u=$(xpath "$opened" "string(//*[local-name()='table-row'][2]/*[local-name()='table-cell'][12]/@*[local-name()='value'])")
  [ "$u" = 711.4716 ] || fail "$case: U of the first case opened as '$u'"
done <<'CASES'
ru-RU 59,34,34 WINDOWS-1251 ; ,
en-US 44,34,76 UTF-8 , .
CASES

[ "$failures" -eq 0 ] && echo "passed" || exit 1
