#!/usr/bin/env bash
# The Debian packages of the build tree: made with cpack, inspected with dpkg-deb, installed into a
# scratch root, used there by the installed tools and by C programs built against the installed
# development package (pkg-config and find_package) on a virtual token.
#
# usage: packages.sh build|contents|maintainer-scripts|install
# environment: ZERDA_BUILD_DIR (the build tree), ZERDA_SOURCE_DIR, ZERDA_PACKAGES_DIR (where the
#              packages and the scratch root go), ZERDA_VERSION, CC
set -euo pipefail

build=$ZERDA_BUILD_DIR
source=$ZERDA_SOURCE_DIR
out=$ZERDA_PACKAGES_DIR
version="$ZERDA_VERSION-1"
arch=$(dpkg --print-architecture)
runtime="$out/liblzerdatoken1_${version}_${arch}.deb"
dev="$out/liblzerdatoken-dev_${version}_${arch}.deb"
tools="$out/zerda-tools_${version}_${arch}.deb"
builder="$out/zerda-builder_${version}_${arch}.deb"

vid=1.2.3.4
admin=11.22.33.44.55.66.77.88.99.10.11.12.13.14.15.16
pin=1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_line TEXT PATTERN WHAT: some line of TEXT matches the extended regular expression.
expect_line() {
  grep -Eq -- "$2" <<<"$1" || fail "$3: no line matches '$2' in:"$'\n'"$1"
}

expect_no_line() {
  if grep -Eq -- "$2" <<<"$1"; then fail "$3: a line matches '$2' in:"$'\n'"$1"; fi
}

build_packages() {
  rm -rf "$out"
  mkdir -p "$out"
  cpack --config "$build/CPackConfig.cmake" -B "$out"
  for deb in "$runtime" "$dev" "$tools" "$builder"; do
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
  done
  [ "$(ls "$out"/*.deb | wc -l)" -eq 4 ] || fail "cpack made other packages: $(ls "$out")"
}

contents() {
  local info files
  # liblzerdatoken1: the library and the udev rule; dependencies from the binary.
  info=$(dpkg-deb --info "$runtime")
  files=$(dpkg-deb --contents "$runtime")
  expect_line "$info" "^ Package: liblzerdatoken1$" runtime
  expect_line "$info" "^ Section: libs$" runtime
  expect_line "$info" "^ Version: $version$" runtime
  for dep in libc6 libstdc\\+\\+6 libhidapi-hidraw0 libudev1 libnettle8 libcurl4; do
    expect_line "$info" "^ Depends: .*\\b$dep\\b" "runtime depends on $dep"
  done
  expect_line "$info" " postinst +#!/bin/sh" runtime
  expect_line "$info" " postrm +#!/bin/sh" runtime
  expect_line "$(dpkg-deb -I "$runtime" triggers)" "^activate-noawait ldconfig$" runtime
  expect_line "$(dpkg-deb -I "$runtime" shlibs)" "^libLZerdaToken 1 liblzerdatoken1 \\(>= $version\\)$" runtime
  expect_line "$files" "^-rw-r--r-- root/root .* \\./usr/lib/(.*/)?libLZerdaToken\\.so\\.1\\.0\\.0$" runtime
  expect_line "$files" " \\./usr/lib/(.*/)?libLZerdaToken\\.so\\.1 -> libLZerdaToken\\.so\\.1\\.0\\.0$" runtime
  expect_line "$files" "^-rw-r--r-- root/root .* \\./usr/lib/udev/rules\\.d/70-zerda-token\\.rules$" runtime
  expect_no_line "$files" "libLZerdaToken\\.so ->|\\.h$|/bin/" "runtime holds only the library and the rule"

  # liblzerdatoken-dev: header, link, pkg-config file, CMake package.
  info=$(dpkg-deb --info "$dev")
  files=$(dpkg-deb --contents "$dev")
  expect_line "$info" "^ Package: liblzerdatoken-dev$" development
  expect_line "$info" "^ Section: libdevel$" development
  expect_line "$info" "^ Depends: liblzerdatoken1 \\(= $version\\)$" development
  for f in "include/LZerdaToken\\.h" "lib/(.*/)?libLZerdaToken\\.so -> libLZerdaToken\\.so\\.1" \
           "lib/(.*/)?pkgconfig/LZerdaToken\\.pc" "lib/(.*/)?cmake/LZerdaToken/LZerdaTokenConfig\\.cmake" \
           "lib/(.*/)?cmake/LZerdaToken/LZerdaTokenConfigVersion\\.cmake" \
           "lib/(.*/)?cmake/LZerdaToken/LZerdaTokenTargets\\.cmake"; do
    expect_line "$files" " \\./usr/$f$" "development holds $f"
  done
  expect_no_line "$files" "\\.so\\.1\\.0\\.0$" "development does not hold the library itself"
  local pc
  pc=$(dpkg-deb --fsys-tarfile "$dev" | tar -xO --wildcards '*/LZerdaToken.pc')
  expect_line "$pc" "^prefix=/usr$" "the pkg-config file names the package's prefix"
  expect_line "$pc" "^Version: $ZERDA_VERSION$" "pkg-config version"

  # zerda-tools: the two tools and their manual pages.
  info=$(dpkg-deb --info "$tools")
  files=$(dpkg-deb --contents "$tools")
  expect_line "$info" "^ Package: zerda-tools$" tools
  expect_line "$info" "^ Section: utils$" tools
  expect_line "$info" "^ Depends: liblzerdatoken1 \\(= $version\\), .*\\blibc6\\b" tools
  for f in bin/zerda bin/zerda-vtoken; do
    expect_line "$files" "^-rwxr-xr-x root/root .* \\./usr/$f$" "tools hold $f"
  done
  for f in zerda zerda-vtoken; do
    expect_line "$files" " \\./usr/share/man/man1/$f\\.1\\.gz$" "tools hold the manual page of $f"
  done
  expect_no_line "$files" "zerda-text|zerda-example" "tools hold only zerda and zerda-vtoken"
  local man
  man=$(dpkg-deb --fsys-tarfile "$tools" | tar -xO ./usr/share/man/man1/zerda.1.gz | gzip -dc)
  expect_line "$man" "^zerda \\\\- everyday command-line tool" "manual page NAME"
  expect_line "$man" "^Usage: zerda rsa sign " "manual page holds the help of every command"
  expect_line "$man" "^\\.SH \"EXIT STATUS\"|Exit status:" "manual page tells the exit status"

  # zerda-builder: the command line, the two builds of the wizard beside their help pages, and
  # the links to them on PATH.
  info=$(dpkg-deb --info "$builder")
  files=$(dpkg-deb --contents "$builder")
  expect_line "$info" "^ Package: zerda-builder$" builder
  expect_line "$info" "^ Section: utils$" builder
  expect_line "$info" "^ Depends: .*\\blibqt6widgets6\\b" builder
  expect_line "$files" "^-rwxr-xr-x root/root .* \\./usr/bin/zerda-builder$" "builder holds zerda-builder"
  for b in Fa En; do
    expect_line "$files" "^-rwxr-xr-x root/root .* \\./usr/lib/[^ ]*zerda-builder/ZerdaBuilder$b$" \
      "builder holds ZerdaBuilder$b"
    expect_line "$files" "^lrwxrwxrwx root/root .* \\./usr/bin/ZerdaBuilder$b -> \\.\\./lib/.*zerda-builder/ZerdaBuilder$b$" \
      "builder links ZerdaBuilder$b from /usr/bin"
    for page in Index Home Write VIDPWD FileModify; do
      expect_line "$files" " \\./usr/lib/[^ ]*zerda-builder/help\\.html/$page$b\\.htm$" \
        "builder holds the help page $page$b"
    done
  done

  for deb in "$runtime" "$dev" "$tools" "$builder"; do
    expect_no_line "$(dpkg-deb --contents "$deb")" "/usr/local/" "$(basename "$deb") installs under /usr"
  done
}

# The runtime package's scripts: udev is told when it runs, and its absence stops nothing.
maintainer_scripts() {
  local control="$out/control" fake="$out/fakebin" calls="$out/udevadm.calls"
  rm -rf "$control" "$fake" "$calls"
  dpkg-deb -e "$runtime" "$control"
  mkdir -p "$fake"
  printf '#!/bin/sh\necho "$*" >> %s\nexit 1\n' "$calls" >"$fake/udevadm"
  chmod 755 "$fake/udevadm"

  for script in postinst postrm; do
    local action=configure
    [ "$script" = postrm ] && action=remove
    # No udevadm at all (a minimal chroot).
    PATH=/nonexistent /bin/sh "$control/$script" "$action" || fail "$script $action without udevadm"
    # A udevadm that fails (udev not running).
    PATH="$fake" /bin/sh "$control/$script" "$action" || fail "$script $action with a failing udevadm"
    # Installing into another root (dpkg --root) leaves this machine's udev alone.
    DPKG_ROOT=/elsewhere PATH="$fake" /bin/sh "$control/$script" "$action" \
      || fail "$script $action under DPKG_ROOT"
  done
  if [ -d /run/udev ]; then
    # Two runs with the fake udevadm on PATH: postinst reloads and triggers, postrm reloads.
    expect_line "$(cat "$calls")" "^control --reload-rules$" "postinst reloads the rules"
    expect_line "$(cat "$calls")" "^trigger --subsystem-match=hidraw --action=change$" "postinst triggers"
  else
    [ ! -e "$calls" ] || fail "udevadm was called although udev does not run: $(cat "$calls")"
  fi
}

install_and_use() {
  local root="$out/root" tokens="$out/tokens"
  rm -rf "$root" "$tokens"
  mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" "$tokens"
  touch "$root/var/lib/dpkg/status"
  local not_root=()
  [ "$(id -u)" -eq 0 ] || not_root=(--force-not-root)
  # The packages' dependencies live in the real system, not in the scratch root's database.
  dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends "${not_root[@]}" \
    -i "$runtime" "$dev" "$tools" "$builder" >"$out/dpkg.log" 2>&1 || { cat "$out/dpkg.log"; fail "dpkg --root -i"; }
  expect_line "$(dpkg --root="$root" -l)" "^ii +liblzerdatoken1 +$version " "installed"
  expect_line "$(dpkg --root="$root" -l)" "^ii +liblzerdatoken-dev +$version " "installed"
  expect_line "$(dpkg --root="$root" -l)" "^ii +zerda-tools +$version " "installed"
  expect_line "$(dpkg --root="$root" -l)" "^ii +zerda-builder +$version " "installed"
  # The links on PATH reach the wizard, whose help pages lie beside the file they point to.
  for b in Fa En; do
    local target
    target=$(readlink -f "$root/usr/bin/ZerdaBuilder$b")
    [ -x "$target" ] || fail "ZerdaBuilder$b links to nothing runnable"
    [ -f "$(dirname "$target")/help.html/Index$b.htm" ] || fail "no help pages beside ZerdaBuilder$b"
  done

  local libdir
  libdir=$(dirname "$(find "$root/usr/lib" -name 'libLZerdaToken.so.1' | head -n 1)")
  export ZERDA_VIRTUAL_TOKENS="$tokens"

  # The installed tools on a virtual token.
  "$root/usr/bin/zerda-vtoken" create "$tokens/t1" --serial 0A1B2C3D --memory 256 \
    --vid "$vid" --admin-pwd "$admin" --pin "$pin" >/dev/null
  uses_library "$root/usr/bin/zerda" "$libdir"
  expect_line "$("$root/usr/bin/zerda" list)" "^0A1B2C3D +Zerda Token +8\\.2 +active$" "installed zerda list"
  printf '%s\n%s\n' "$vid" "$admin" | "$root/usr/bin/zerda" write --format text "installed"
  expect_line "$(printf '%s\n%s\n' "$vid" "$admin" | "$root/usr/bin/zerda" read --format text --length 9)" \
    "^installed$" "installed zerda read"

  # A C program built against the installed package with pkg-config, run on the token.
  local flags
  flags=$(PKG_CONFIG_SYSROOT_DIR="$root" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
            pkg-config --cflags --libs LZerdaToken)
  expect_line "$flags" "-I$root/usr/include" "pkg-config --cflags"
  "${CC:-cc}" -o "$out/example-pkgconfig" "$source/examples/zerda_example.c" $flags
  run_example "$out/example-pkgconfig" "$libdir"

  # The same program built with find_package(LZerdaToken).
  cmake -S "$source/tests/integration/packages/consumer" -B "$out/consumer" \
    -DCMAKE_PREFIX_PATH="$root/usr" -DZERDA_EXAMPLE_SOURCE="$source/examples/zerda_example.c" \
    -DCMAKE_C_COMPILER="${CC:-cc}" >"$out/consumer.log" 2>&1 || { cat "$out/consumer.log"; fail "configure"; }
  expect_line "$(grep '^LZerdaToken_DIR:' "$out/consumer/CMakeCache.txt")" "=$root/usr/lib/" \
    "find_package found the installed package"
  cmake --build "$out/consumer" >>"$out/consumer.log" 2>&1 || { cat "$out/consumer.log"; fail "build"; }
  run_example "$out/consumer/example-cmake" "$libdir"
}

# run_example PROGRAM LIBDIR: the example program on the virtual token, using the installed library.
run_example() {
  local output
  output=$(LD_LIBRARY_PATH="$2" "$1" "$vid" "$admin" "$pin") || fail "$1 failed:"$'\n'"$output"
  expect_line "$output" "^All steps succeeded\\.$" "$1"
  expect_line "$output" "^ +ok +ZK_GetSignature SHA-1$" "$1 signs"
  uses_library "$1" "$2"
}

# uses_library PROGRAM LIBDIR: the program loads libLZerdaToken from LIBDIR.
uses_library() {
  local loaded
  loaded=$(LD_LIBRARY_PATH="$2" ldd "$1" | awk '/libLZerdaToken/ {print $3}')
  [ -n "$loaded" ] && [ "$(readlink -f "$loaded")" = "$(readlink -f "$2/libLZerdaToken.so.1")" ] \
    || fail "$1 loads libLZerdaToken from '$loaded', not from $2"
}

case "${1:-}" in
  build) build_packages ;;
  contents) contents ;;
  maintainer-scripts) maintainer_scripts ;;
  install) install_and_use ;;
  *) fail "usage: packages.sh build|contents|maintainer-scripts|install" ;;
esac
echo "packages: $1 passed"
