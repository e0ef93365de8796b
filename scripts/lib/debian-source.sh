# SPDX-License-Identifier: Apache-2.0
# Debian's source packages for the libraries the programs build in, shared
# by scripts/linux-libs and scripts/win-libs (sourced, not run). The
# sources are those of the build machine's own Debian release and its
# security updates, through one deb-src entry of the machine's apt.
#
#   debian_sources_ready [--update]   adds the deb-src entry once; --update
#                                     refreshes the index (a fix published
#                                     since is then taken)
#   source_versions PACKAGE           the versions the index lists, newest first
#   fetch PACKAGE VERSION             unpacks it under $work, sets `src`
#
# The caller sets `work` (a temporary folder) and `log_tag` (its name in
# messages).

debian_sudo=""
[ "$(id -u)" -eq 0 ] || debian_sudo="sudo"

debian_sources_ready() {
  local list=/etc/apt/sources.list.d/vexorec-deb-src.sources codename
  if [ "${1:-}" != --update ] && [ -n "$(apt-cache showsrc openssl 2>/dev/null | awk '/^Version:/')" ]; then
    return 0
  fi
  if [ ! -f "$list" ]; then
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    echo "$log_tag: adding Debian's deb-src entry for $codename ($list)" >&2
    {
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\n'
      printf 'Suites: %s %s-updates\nComponents: main\n' "$codename" "$codename"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\n'
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\n'
      printf 'Suites: %s-security\nComponents: main\n' "$codename"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    } | $debian_sudo tee "$list" >/dev/null
  fi
  echo "$log_tag: reading the index of Debian's sources" >&2
  $debian_sudo apt-get update -qq >&2
}

source_versions() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -Vr | uniq
}

# Unpacks Debian's source package $1 at version $2 (Debian's patches
# applied) and sets `src` to its folder. When a mirror serves the .dsc and
# the upstream tarball but not Debian's part, the tarball is unpacked alone
# once its SHA-256 matches the .dsc's (whose own hash apt checked against
# the signed index). False when neither can be had. Extra arguments are
# apt options (another index, as linux-libs' curl from sid).
fetch() {
  local package="$1" version="$2" dir="$work/fetch-$1"
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir"
  if (cd "$dir" && apt-get "$@" source -qq "$package=$version" >/dev/null 2>&1); then
    src="$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    return 0
  fi
  local orig dsc sum
  orig="$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -n 1)"
  dsc="$(find "$dir" -maxdepth 1 -name '*.dsc' | head -n 1)"
  [ -n "$orig" ] && [ -n "$dsc" ] || return 1
  sum="$(sha256sum "$orig" | cut -d' ' -f1)"
  grep -q "^ $sum [0-9]* $(basename "$orig")\$" "$dsc" || return 1
  echo "$log_tag: $package $version: Debian's part is not served; upstream tarball alone" >&2
  mkdir "$dir/src"
  tar -xf "$orig" -C "$dir/src" --strip-components=1
  src="$dir/src"
}
