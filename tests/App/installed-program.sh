#!/usr/bin/env bash
# The installed program: `cmake --install` into a user prefix puts the command on that prefix's
# bin/, a desktop entry the menu reads and its icon; the command finds its bundle through the link.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/app.halvorane.Halvorane.desktop
test -f "$prefix/share/icons/hicolor/scalable/apps/app.halvorane.Halvorane.svg"
grep -qx 'Exec=halvorane' "$entry"
grep -qx 'Icon=app.halvorane.Halvorane' "$entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
version=$(env -u DISPLAY PATH="$prefix/bin:$PATH" halvorane --version)
[[ $version == "Halvorane 1.0" ]] || { echo "installed command answered: $version" >&2; exit 1; }
# The installed bundle is a bundle: its log goes to the state folder, as from the build.
state=$(mktemp -d)
trap 'rm -rf "$prefix" "$state"' EXIT
env -u DISPLAY XDG_STATE_HOME="$state" "$prefix/bin/halvorane" >/dev/null 2>&1 || true
grep -q 'needs an X11 display' "$state/Logs/Halvorane/app.log"
