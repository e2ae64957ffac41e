#!/usr/bin/env bash
# Compares the dynamic symbols a library defines with the expected export list (plus the BSTR
# allocator). Usage: check_exports.sh LIBRARY EXPORT-LIST
set -euo pipefail
lib=$1
list=$2
expected=$( (cat "$list"; printf '%s\n' SysAllocString SysAllocStringLen SysFreeString SysStringLen SysStringByteLen) | sort)
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exports differ (< expected, > actual):"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports as expected"
