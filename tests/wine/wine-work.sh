# Sourced by the Wine driver scripts (which set vtoken_exe to the Windows zerda-vtoken first):
# a work folder removed on exit, its "tokens" folder of virtual tokens and that folder's Windows
# path. A script that must undo more on exit redefines work_cleanup, which runs first.
#   . wine-work.sh     sets work and tokens_win; defines make_token
work=$(mktemp -d)
work_cleanup() { :; }
trap 'work_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/tokens"
tokens_win=$(winepath -w "$work/tokens" 2>/dev/null)

# make_token <name> <zerda-vtoken create options...>: a virtual token in the tokens folder.
make_token() {
  local name=$1
  shift
  wine "$vtoken_exe" create "$tokens_win\\$name" "$@" >/dev/null
}
