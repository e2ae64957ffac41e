#!/usr/bin/env bash
# XZerdaToken.dll registered and unregistered by regsvr32 and read back with reg query: every
# entry with its value; nothing left after unregistration; unregister then register again gives the
# same entries as one registration; a copy in a folder whose path holds a space registers its short
# path.
#   check_registration.sh <XZerdaToken.dll>
set -euo pipefail
server=$1
clsid='{6756E11E-EC44-4A1E-ACAB-1C06B5E45314}'
libid='{77E9E6AD-84A0-4B41-9577-3C86822F81DF}'
progid='Kestrin.clsLocalDevice'
keys=("HKCR\\CLSID\\$clsid" "HKCR\\$progid" "HKCR\\TypeLib\\$libid")
status=0
fail() { echo "FAIL: $*"; status=1; }

# Every key of the server, with its subkeys and values, as one text.
entries() {
  for key in "${keys[@]}"; do wine reg query "$key" /s 2>/dev/null | tr -d '\r' || true; done
}
# The value of one entry: key and value name ("(Default)" for the default value).
value_of() {
  wine reg query "$1" "${@:2}" 2>/dev/null | tr -d '\r' |
    sed -nE 's/^\s+\S+\s+REG_SZ\s*(.*)$/\1/p' | head -n 1
}
trap 'wine regsvr32 /s /u "$server" >/dev/null 2>&1 || true' EXIT

server_win=$(winepath -w "$server" 2>/dev/null)
wine regsvr32 /s "$server" || fail "regsvr32 failed"
first=$(entries)

# key | value name ("" = default) | expected value
while IFS='|' read -r key name want; do
  if [ -z "$name" ]; then got=$(value_of "$key" /ve); else got=$(value_of "$key" /v "$name"); fi
  [ "$got" == "$want" ] || fail "$key [${name:-default}]: got '$got', want '$want'"
done <<EOT
HKCR\\CLSID\\$clsid||
HKCR\\CLSID\\$clsid\\InprocServer32||$server_win
HKCR\\CLSID\\$clsid\\InprocServer32|ThreadingModel|Apartment
HKCR\\$progid||
HKCR\\$progid\\Clsid||$clsid
HKCR\\CLSID\\$clsid\\ProgID||$progid
HKCR\\CLSID\\$clsid\\Version||9.0
HKCR\\CLSID\\$clsid\\TypeLib||$libid
HKCR\\TypeLib\\$libid\\9.0||Kestrin
HKCR\\TypeLib\\$libid\\9.0\\409\\win32||$server_win
EOT
# Only these keys: the CLSID has exactly its four subkeys.
subkeys=$(wine reg query "HKCR\\CLSID\\$clsid" 2>/dev/null | tr -d '\r' | grep -c '^HKEY_CLASSES_ROOT\\CLSID\\.*\\' || true)
[ "$subkeys" -eq 4 ] || fail "the CLSID key has $subkeys subkeys, not 4"

wine regsvr32 /s /u "$server" || fail "regsvr32 /u failed"
for key in "${keys[@]}"; do
  if wine reg query "$key" >/dev/null 2>&1; then fail "$key is left after unregistration"; fi
done
wine regsvr32 /s /u "$server" || fail "a second unregistration failed"

wine regsvr32 /s "$server" || fail "registering again failed"
[ "$(entries)" == "$first" ] || fail "register, unregister, register differs from one registration"
wine regsvr32 /s "$server" || fail "registering twice failed"
[ "$(entries)" == "$first" ] || fail "registering twice differs from one registration"
wine regsvr32 /s /u "$server"

# A copy in a folder whose path holds a space: InprocServer32 names its short path.
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/Zerda Server"
cp "$server" "$drive_c/Zerda Server/XZerdaToken.dll"
copy='C:\Zerda Server\XZerdaToken.dll'
wine regsvr32 /s "$copy" || fail "regsvr32 of the copy failed"
path=$(value_of "HKCR\\CLSID\\$clsid\\InprocServer32" /ve)
if [[ "$path" == *" "* || "$path" != *"~"* ]]; then
  fail "InprocServer32 holds '$path', not a short path"
elif ! cmp -s "$(winepath -u "$path" 2>/dev/null)" "$server"; then
  fail "the short path '$path' does not name the copy"
fi
wine regsvr32 /s /u "$copy" || fail "regsvr32 /u of the copy failed"
rm -rf "$drive_c/Zerda Server"

[ "$status" -eq 0 ] && echo "ok: registration entries, unregistration, registering again, short path"
exit "$status"
