#!/usr/bin/env bash
# Makes the Wine prefix that every Wine test of one run shares: a new one per run, so that no state
# of an earlier run (registry, named objects, files under C:) reaches this one.
#   wine-prefix.sh setup|cleanup <prefix>
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all
case "$action" in
  setup)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    test -f "$WINEPREFIX/system.reg"
    echo "Wine prefix ready: $WINEPREFIX"
    ;;
  cleanup)
    wineserver -k 2>/dev/null || true
    ;;
  *) echo "usage: wine-prefix.sh setup|cleanup PREFIX" >&2; exit 2 ;;
esac
