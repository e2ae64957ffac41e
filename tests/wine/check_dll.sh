#!/usr/bin/env bash
# The DLL's export table holds exactly the names of the export list, and it imports only DLLs of
# the system (no compiler run-time DLL travels with it).
#   check_dll.sh <objdump> <LZerdaToken.dll> <exports.txt>
set -euo pipefail
objdump=$1 dll=$2 list=$3
table=$("$objdump" -p "$dll")

exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
          sed -nE 's/^\s*\[\s*[0-9]+\]\s+(\S+)$/\1/p' | sort)
expected=$(grep -E '^[A-Za-z_][A-Za-z0-9_]*$' "$list" | sort)
if [ "$exports" != "$expected" ]; then
  echo "export table differs from $list:"
  diff <(echo "$expected") <(echo "$exports") || true
  exit 1
fi
echo "exports: $(wc -l <<<"$exports") names, as listed"

system='^(kernel32|user32|advapi32|msvcrt|oleaut32|ole32|setupapi|hid|winhttp|bcrypt|crypt32|ws2_32)\.dll$'
status=0
while read -r name; do
  if [[ ! "${name,,}" =~ $system ]]; then
    echo "imports a DLL that is not the system's: $name"
    status=1
  fi
done < <(sed -nE 's/^\s*DLL Name: (\S+)$/\1/p' <<<"$table")
[ "$status" -eq 0 ] && echo "imports: $(sed -nE 's/^\s*DLL Name: (\S+)$/\1/p' <<<"$table" | tr '\n' ' ')"
exit "$status"
