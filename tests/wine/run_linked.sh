#!/usr/bin/env bash
# Runs a program linked against LZerdaToken.dll under Wine, the DLL beside it, on one virtual token
# (serial 0A1B2C3D) made with zerda-vtoken.exe; prints what the program prints, exits as it does.
#   run_linked.sh <zerda-vtoken.exe> <program.exe> <LZerdaToken.dll>
set -euo pipefail
vtoken_exe=$1 program=$2 dll=$3
. "$(dirname "$0")/wine-work.sh"
mkdir -p "$work/app"
cp "$program" "$dll" "$work/app/"
make_token t1 --serial 0A1B2C3D
ZERDA_VIRTUAL_TOKENS="$tokens_win" wine "$work/app/$(basename "$program")" | tr -d '\r'
