#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package from the build and checks it as Debian's tools see it and as it
# installs: lintian finds no error, the AppStream file validates, and the package unpacked into
# a scratch root (dpkg -x: no root, no chroot) holds working programs and what the desktop,
# man and bash read.
#   check_package.sh BUILD-FOLDER VERSION
set -euo pipefail
build=$1
version=$2
cmake --build "$build" --target deb >"$build/package.log" 2>&1 || { cat "$build/package.log"; exit 1; }
deb="$build/package/morvent_${version}_$(dpkg --print-architecture).deb"
test -f "$deb" || { echo "no $deb"; ls "$build/package"; exit 1; }

# What it depends on: the libraries its programs link, and what the window needs to be read.
depends="$(dpkg-deb -f "$deb" Depends)"
for want in 'libqt6widgets6 ' 'libqt6core6 ' 'libc6 ' 'qt6-translations-l10n' \
  'fonts-ipafont-gothic | fonts-noto-cjk'; do
  [[ "$depends" == *"$want"* ]] || { echo "Depends lacks '$want': $depends"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package Version)" = $'Package: morvent\nVersion: '"$version" ]
# Nothing loads the completion without bash-completion.
[[ "$(dpkg-deb -f "$deb" Recommends)" == *bash-completion* ]] ||
  { echo "Recommends lacks bash-completion: $(dpkg-deb -f "$deb" Recommends)"; exit 1; }

if command -v lintian >/dev/null; then
  status=0
  findings="$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)" || status=$?
  grep -v 'running with root privileges' <<<"$findings" || true
  [ "$status" = 0 ] || { echo "lintian found errors"; exit 1; }
else
  echo "lintian is not installed (scripts/setup.sh installs it): not run"
fi

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
usr="$root/usr"
for program in morvent morvent-scan; do
  test -x "$usr/bin/$program"
  if ldd "$usr/bin/$program" | grep 'not found'; then exit 1; fi
done
[ "$("$usr/bin/morvent-scan" --version)" = "morvent-scan $version" ]
# The manual pages, in English and Japanese, compressed as Debian keeps them, render cleanly.
# A grep at the end of a pipe reads all of it: grep -q would stop at the first match, and
# under pipefail the writer's SIGPIPE would fail the check whenever a page outgrows its buffer.
for page in man1/morvent.1.gz man1/morvent-scan.1.gz ja/man1/morvent.1.gz ja/man1/morvent-scan.1.gz; do
  test -f "$usr/share/man/$page"
  zcat "$usr/share/man/$page" | grep -F "\"Morvent $version\"" >/dev/null
  if command -v man >/dev/null; then
    warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  fi
done
zcat "$usr/share/man/man1/morvent-scan.1.gz" | grep '^\.BR morvent (1)' >/dev/null
zcat "$usr/share/man/man1/morvent.1.gz" | grep '^\.BR morvent\\-scan (1)' >/dev/null
desktop="$usr/share/applications/morvent.desktop"
desktop-file-validate "$desktop"
grep -qx 'Exec=/usr/bin/morvent' "$desktop"
for size in 16 32 48; do test -f "$usr/share/icons/hicolor/${size}x${size}/apps/morvent.png"; done
test -f "$usr/share/icons/hicolor/scalable/apps/morvent.svg"
bash -n "$usr/share/bash-completion/completions/morvent-scan"
# docs/cluster.md's one-machine cluster, beside it.
bash -n "$usr/share/doc/morvent/cluster/slurm_cluster.sh"
bash -n "$usr/share/doc/morvent/cluster/scan_array.sbatch"
grep -q '^License: MIT' "$usr/share/doc/morvent/copyright"
zcat "$usr/share/doc/morvent/changelog.gz" | sed -n 1p | grep -qF "morvent ($version)"
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
[ "${#metainfo[@]}" = 1 ] && test -f "${metainfo[0]}"
grep -q '<launchable type="desktop-id">morvent.desktop</launchable>' "${metainfo[0]}"
grep -q '<summary xml:lang="ja">' "${metainfo[0]}"
grep -q '<project_license>MIT</project_license>' "${metainfo[0]}"
[ "$(grep -c '<image>https://.*\.png</image>' "${metainfo[0]}")" = 3 ]
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "${metainfo[0]}"
else
  echo "appstreamcli is not installed (scripts/setup.sh installs it): not run"
fi

# The Python module, a second package of the same run when it is built: lintian finds no error,
# and Debian's python3 imports it from the unpacked tree and scans with it.
pydeb="$build/package/python3-morvent_${version}_$(dpkg --print-architecture).deb"
if grep -q '^MORVENT_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
  test -f "$pydeb" || { echo "no $pydeb"; ls "$build/package"; exit 1; }
  [ "$(dpkg-deb -f "$pydeb" Package Version Section)" = \
    $'Package: python3-morvent\nVersion: '"$version"$'\nSection: python' ]
  pydepends="$(dpkg-deb -f "$pydeb" Depends)"
  for want in 'python3 (>= 3.' 'python3 (<< 3.' 'libc6 '; do
    [[ "$pydepends" == *"$want"* ]] || { echo "Depends lacks '$want': $pydepends"; exit 1; }
  done
  [ -z "$(dpkg-deb -f "$pydeb" Recommends)" ] || { echo "python3-morvent recommends: $(dpkg-deb -f "$pydeb" Recommends)"; exit 1; }
  [[ "$pydepends" != *qt6-translations* ]] || { echo "python3-morvent needs no window: $pydepends"; exit 1; }
  [[ "$pydepends" != *libqt6* ]] || { echo "python3-morvent needs no Qt: $pydepends"; exit 1; }
  if command -v lintian >/dev/null; then
    status=0
    findings="$(lintian --fail-on error --tag-display-limit 0 "$pydeb" 2>&1)" || status=$?
    grep -v 'running with root privileges' <<<"$findings" || true
    [ "$status" = 0 ] || { echo "lintian found errors in $pydeb"; exit 1; }
  fi
  pyroot="$(mktemp -d)"
  trap 'rm -rf "$root" "$pyroot"' EXIT
  dpkg -x "$pydeb" "$pyroot"
  # Nothing of the first package is in the second.
  [ -z "$(cd "$pyroot" && find . -path ./usr/share/doc -prune -o -type f -print | grep -v '^./usr/lib/python3/dist-packages/morvent/')" ]
  grep -q '^License: MIT' "$pyroot/usr/share/doc/python3-morvent/copyright"
  zcat "$pyroot/usr/share/doc/python3-morvent/changelog.gz" | sed -n 1p | grep -qF "($version)"
  mkdir "$pyroot/shot" && touch "$pyroot/shot/f_0001.exr" "$pyroot/shot/f_0003.exr"
  got="$(cd / && PYTHONPATH="$pyroot/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, morvent
assert morvent.__file__.startswith(sys.argv[1]), morvent.__file__
assert morvent.__version__ == sys.argv[2]
print(morvent.scan("f_####.exr", sys.argv[1] + "/shot", frames="1-4").missing)' "$pyroot" "$version")"
  [ "$got" = "2,4" ] || { echo "the packaged module says '$got'"; exit 1; }
  echo "package ok: $pydeb"
fi
echo "package ok: $deb"
