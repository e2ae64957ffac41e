#!/usr/bin/env bash
# Fails when a folder includes a project header from a folder it must not depend on. The layers,
# lowest first: platform, wire, vtoken, core, backends, then the programs (lib, tools, ...).
# core and vtoken both stand on wire and platform, and neither includes the other.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

declare -A allowed=(
  [platform]="platform include"
  [wire]="platform wire"
  [vtoken]="platform wire vtoken"
  [core]="platform wire core"
  [backends]="platform vtoken backends"
)

status=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line target; do
    top=${target%%/*}
    [ "$target" = "LZerdaToken.h" ] && top=include
    if [[ " ${allowed[$folder]} " != *" $top "* ]]; then
      echo "$file:$line: $folder/ includes \"$target\""
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$folder" \
             --include='*.h' --include='*.cpp' --include='*.c' |
           sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"/\1:\2:\3/')
done
[ "$status" -eq 0 ] && echo "every include points down"
exit "$status"
