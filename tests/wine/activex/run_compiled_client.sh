#!/usr/bin/env bash
# The compiled client under Wine: registers XZerdaToken.dll with regsvr32, makes one virtual token
# and runs the client program, which reaches the server through COM only.
#   run_compiled_client.sh <zerda-vtoken.exe> <XZerdaToken.dll> <client.exe>
set -euo pipefail
vtoken_exe=$1 server=$2 client=$3

. "$(dirname "$0")/../wine-work.sh"
work_cleanup() { wine regsvr32 /s /u "$server" >/dev/null 2>&1 || true; }
make_token a --serial 0A1B2C3D --memory 256
wine regsvr32 /s "$server"
ZERDA_VIRTUAL_TOKENS="$tokens_win" wine "$client"
