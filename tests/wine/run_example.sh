#!/usr/bin/env bash
# The example program on a virtual token under Wine, through LZerdaToken.dll as it is installed
# (beside the program), as scripts/demo runs it on Linux. With a Linux zerda-vtoken, also the state
# files of the two systems in both directions: a token made on Linux serves the Windows program and
# Linux reads the result; a token made on Windows reads the same on Linux.
#   run_example.sh <zerda-vtoken.exe> <zerda-example.exe> <LZerdaToken.dll> [<linux zerda-vtoken>]
set -euo pipefail
vtoken_exe=$1 example_exe=$2 dll=$3 linux_vtoken=${4:-}

. "$(dirname "$0")/wine-work.sh"
mkdir -p "$work/app"
cp "$example_exe" "$dll" "$work/app/"

vid=1.2.3.4
admin=11.22.33.44.55.66.77.88.99.10.11.12.13.14.15.16
pin=1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16
options=(--serial 0A1B2C3D --memory 256 --vid "$vid" --admin-pwd "$admin" --pin "$pin")

run_example() {
  ZERDA_VIRTUAL_TOKENS="$tokens_win" wine "$work/app/$(basename "$example_exe")" "$vid" "$admin" "$pin" \
    >"$work/example.log" 2>&1 || { cat "$work/example.log"; echo "FAIL: the example program failed"; exit 1; }
  grep -q "All steps succeeded." "$work/example.log" || { cat "$work/example.log"; exit 1; }
  # The Persian description arrives intact (UTF-16 in the DLL, UTF-8 on the console).
  grep -q "قفل/شناسه پيدا نشد" "$work/example.log" || { cat "$work/example.log"; echo "FAIL: Persian text"; exit 1; }
}

# show's lines without the one naming the file (its path differs between the systems).
show_fields() { grep -v '^file:' | tr -d '\r'; }

make_token demo "${options[@]}"
run_example
echo "ok: example program on a token made by the Windows zerda-vtoken"
wine "$vtoken_exe" show "$tokens_win\\demo" >"$work/show-win.txt"
grep -q "RSA key pair:       512 bits" "$work/show-win.txt"

if [ -n "$linux_vtoken" ]; then
  # Made and used on Windows, read on Linux: the same fields.
  "$linux_vtoken" show "$work/tokens/demo" >"$work/show-linux.txt"
  diff <(show_fields <"$work/show-win.txt") <(show_fields <"$work/show-linux.txt")
  echo "ok: Linux reads the Windows token as Windows does"

  # Made on Linux, used on Windows, read back on Linux.
  rm -f "$work/tokens/demo.token"
  "$linux_vtoken" create "$work/tokens/demo" "${options[@]}" >/dev/null
  run_example
  "$linux_vtoken" show "$work/tokens/demo" >"$work/show-linux.txt"
  wine "$vtoken_exe" show "$tokens_win\\demo" >"$work/show-win.txt"
  grep -q "RSA key pair:       512 bits" "$work/show-linux.txt"
  diff <(show_fields <"$work/show-win.txt") <(show_fields <"$work/show-linux.txt")
  echo "ok: a Linux token serves the Windows program, and Linux reads the result"
fi
