#!/usr/bin/env bash
# The JScript client under Wine's script host: registers XZerdaToken.dll, makes two virtual tokens
# and runs the script, which creates Kestrin.clsLocalDevice by its ProgID. The script's own
# "N passed, N failed" line and its exit code must both say that every check passed.
#   run_script_client.sh <zerda-vtoken.exe> <XZerdaToken.dll> <client_script.js>
set -euo pipefail
vtoken_exe=$1 server=$2 script=$3

. "$(dirname "$0")/../wine-work.sh"
work_cleanup() { wine regsvr32 /s /u "$server" >/dev/null 2>&1 || true; }

make_token a --serial 0A1B2C3D --memory 256 --vid 1.2.3.4 \
  --admin-pwd 11.22.33.44.55.66.77.88.99.10.11.12.13.14.15.16 \
  --pin 1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16
make_token b --serial 00000001
wine regsvr32 /s "$server"

set +e
ZERDA_VIRTUAL_TOKENS="$tokens_win" wine cscript //nologo "$(winepath -w "$script" 2>/dev/null)" \
  >"$work/script.log" 2>&1
rc=$?
set -e
tr -d '\r' <"$work/script.log"
summary=$(tr -d '\r' <"$work/script.log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' || true)
if [ -z "$summary" ]; then
  echo "FAIL: the script printed no summary line (exit code $rc)"
  exit 1
fi
if [ "$rc" -ne 0 ] || [[ ! "$summary" =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
  echo "FAIL: $summary, exit code $rc"
  exit 1
fi
echo "ok: $summary"
