#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the recipes of README.md and docs/cluster.md as they are written, on small fixtures in a
# folder of the test's own, with this build's programs first on the PATH, and checks that each
# gives what its text says.
#   check_recipes.sh SOURCE-FOLDER BUILD-FOLDER
# Each recipe's text is checked to stand in its document word for word, then run. Substitutions,
# the only ones: a recipe's /render is the fixture's $work/render; sbatch and squeue are the
# stand-ins below, which run a job array's tasks one after the other, here and at once (the real
# scheduler runs the "Trying it on one machine" block, which brings up its own single-node Slurm,
# where its daemons start; elsewhere that block is said to be skipped); make-proxy records what it
# is given. The recipes that build, test, package or measure the project itself are run by CI.
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
build="$(cd "$2" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR" "$work/bin"
# munged wants every folder above its socket open to all.
chmod 755 "$work" "$TMPDIR"
export PATH="$build:$work/bin:$PATH" LC_ALL=C.UTF-8
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# recipe DOC: the recipe on standard input (as the document indents it), checked to stand in DOC
# as written; printed without the indentation of a README block.
recipe() {
  local text
  text="$(cat)"
  [[ "$(cat "$source_dir/$1")" == *"$text"* ]] || fail "$1 no longer holds the recipe:"$'\n'"$text"
  sed -e 's/^    //' <<<"$text"
}
# run RECIPE-TEXT: in bash, in the current folder, /render standing for $work/render.
run() {
  bash -c "${1//\/render/$work/render}"
}

# Stand-ins of the scheduler, for the recipes that submit a job array: each task in turn.
cat >"$work/bin/sbatch" <<'EOF'
#!/usr/bin/env bash
set -uo pipefail
array="0-0" wrap="" chdir=""
while (($#)); do
  case "$1" in
  --array=*) array="${1#--array=}" ;;
  --wrap) wrap="$2"; shift ;;
  --chdir=*) chdir="${1#--chdir=}" ;;
  --parsable) echo 1 ;;
  --wait | --dependency=* | --output=*) ;;
  -*) echo "sbatch stand-in: $1?" >&2; exit 2 ;;
  *) break ;;
  esac
  shift
done
[ -z "$chdir" ] || cd "$chdir"
array="${array%%\%*}"
# With --wait, sbatch ends with the highest exit status of the tasks.
worst=0
for part in ${array//,/ }; do
  for ((k = ${part%-*}; k <= ${part#*-}; k++)); do
    if [ -n "$wrap" ]; then
      SLURM_ARRAY_TASK_ID=$k SLURM_CPUS_PER_TASK=2 bash -c "$wrap"
    else
      SLURM_ARRAY_TASK_ID=$k SLURM_CPUS_PER_TASK=2 bash "$@"
    fi
    status=$?
    ((status > worst)) && worst=$status
  done
done
exit "$worst"
EOF
printf '#!/bin/sh\n' >"$work/bin/squeue"
cat >"$work/bin/make-proxy" <<EOF
#!/bin/sh
echo "\$1" >>"$work/proxies"
EOF
chmod +x "$work/bin/"*

# A sound 1x1 PNG. The recipes name OpenEXR frames; the fixture's frames are PNGs, which the
# check reads by their extension, so the recipes run with .png for .exr.
png() {
  /usr/bin/python3 -c '
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
                        + chunk(b"IDAT", zlib.compress(b"\0\0\0\0")) + chunk(b"IEND", b""))'
}
# A render of frames 1 to 6: 2 missing, 4 cut short, 6 older than the job, the rest sound.
mkdir -p "$work/render/shot12"
cd "$work/render/shot12"
for n in 1 3 5 6; do png >"beauty.000$n.png"; done
png | head -c 30 >beauty.0004.png

echo "== README: a frame list through jq"
mkdir -p "$work/scans" && cd "$work"
for ((n = 1; n <= 500; n++)); do [ "$n" = 5 ] || : >"scans/scan_$(printf %04d "$n").tif"; done
text="$(recipe README.md <<'EOF'
    morvent-scan --pattern 'scan_####.tif' --end 500 --format json scans/ | jq -r .frames  # 5,17-20,33
EOF
)"
got="$(run "$text")"
[ "$got" = "5" ] || fail "jq -r .frames gave '$got', not the frame list 5"

echo "== README: the frames to submit again, missing and bad"
cd "$work/render/shot12"
touch -d '2000-01-01' beauty.0006.png
touch -d '2010-01-01' job.ass
text="$(recipe README.md <<'EOF'
    morvent-scan --check --newer-than job.ass --pattern 'beauty.####.exr' --format frames /render/shot12
EOF
)"
# The fixture's frames are PNGs: the same recipe with the fixture's suffix.
status=0
got="$(run "${text//beauty.####.exr/beauty.####.png}" 2>/dev/null)" || status=$?
[ "$status" = 1 ] && [ "$got" = "2,4,6" ] || fail "the frames to render again: '$got' ($status), not 2,4,6"
recipe README.md >/dev/null <<'EOF'
Without `--pattern`, `--format frames` writes a line for each series found: its pattern, a tab
and its frames (`beauty.####.exr<TAB>12,40`).
EOF
got="$(morvent-scan --check --newer-than job.ass --format frames "$work/render/shot12" 2>/dev/null)" || true
[ "$got" = "beauty.####.png"$'\t'"2,4,6" ] || fail "discovery's --format frames: '$got'"

echo "== README: a proxy of every frame, those there first, a half-written one only once whole"
mkdir -p "$work/render/shot12w"
cd "$work/render/shot12w"
text="$(recipe README.md <<'EOF'
    set -o pipefail
    cd /render/shot12 &&
    morvent-scan --watch --existing --check --timeout 2h --pattern 'beauty.####.exr' --start 1 --end 240 |
        xargs -r -n1 make-proxy
EOF
)"
# Three frames of PNG, one there and one cut short (written half and closed) at the start.
png >beauty.0001.png
png | head -c 30 >beauty.0002.png
text="${text//shot12/shot12w}"
text="${text//beauty.####.exr/beauty.####.png}"
text="${text//--end 240/--end 3}"
text="${text//2h/60s}"
run "$text" >/dev/null 2>&1 &
watcher=$!
for ((i = 0; i < 600; i++)); do
  [ -s "$work/proxies" ] && break
  sleep 0.1
done
[ "$(cat "$work/proxies" 2>/dev/null)" = beauty.0001.png ] ||
  fail "the frame there at the start: '$(cat "$work/proxies" 2>/dev/null)'"
png >beauty.0003.png.part && mv beauty.0003.png.part beauty.0003.png
png >beauty.0002.png
status=0
wait "$watcher" || status=$?
[ "$status" = 0 ] || fail "the watch ended with $status"
[ "$(sort "$work/proxies" | tr '\n' ' ')" = "beauty.0001.png beauty.0002.png beauty.0003.png " ] ||
  fail "proxies made of: $(tr '\n' ' ' <"$work/proxies")"
[ "$(grep -c beauty.0002.png "$work/proxies")" = 1 ] || fail "the half-written frame counted"

echo "== README: a whole storage over a job array"
mkdir -p "$work/render/a/s1" "$work/render/b/s2" "$work/readme-tree"
: >"$work/render/a/s1/f_0001.exr"
: >"$work/render/a/s1/f_0003.exr"
: >"$work/render/b/s2/g_0001.exr"
cd "$work/readme-tree"
text="$(recipe README.md <<'EOF'
    morvent-scan plan /render --shards 16 -o plan.jsonl
    mkdir -p out
    sbatch --wait --array=0-15 --wrap 'morvent-scan -r --plan plan.jsonl --format json -o out/$SLURM_ARRAY_TASK_ID.jsonl'
    morvent-scan merge out/*.jsonl -o render.jsonl
    # the next night: read again only the folders whose names changed
    morvent-scan -r --format json --since render.jsonl /render -o render-new.jsonl
EOF
)"
run "$text" || [ $? = 1 ] || fail "the README's job array failed"
morvent-scan -r --format json "$work/render" >one.jsonl || true
cmp -s render.jsonl one.jsonl || fail "the merge is not the walk of the tree"
grep -q '"pattern":"f_####.exr"' render-new.jsonl || fail "--since gave no series"

echo "== docs/cluster.md: the Slurm job array"
mkdir -p "$work/cluster-doc" && cd "$work/cluster-doc"
# The job script, as the document gives it.
sed -n '/^`scan-tree.sbatch`/,/^```$/p' "$source_dir/docs/cluster.md" | sed -n '/^```bash$/,/^```$/p' |
  sed '1d;$d' >scan-tree.sbatch
grep -q '^morvent-scan -r --threads' scan-tree.sbatch || fail "no job script in docs/cluster.md"
text="$(recipe docs/cluster.md <<'EOF'
mkdir -p shards logs
morvent-scan plan /mnt/render --shards 64 >plan.jsonl
scan=$(sbatch --parsable --array=0-63 scan-tree.sbatch)
# The merge as a job of its own once every task has ended, however it ended:
sbatch --dependency=afterany:"$scan" --output=logs/merge-%j.log \
  --wrap 'morvent-scan merge shards/shard-*.jsonl -o render.jsonl'
EOF
)"
text="${text//\/mnt\/render/$work/render}"
# The merge job ends with 1: frames are missing, an answer.
bash -c "$text" || [ $? = 1 ] || fail "docs/cluster.md's job array failed"
morvent-scan -r --format json "$work/render" >one.jsonl || true
cmp -s render.jsonl one.jsonl || fail "docs/cluster.md's merge is not the walk of the tree"
text="$(recipe docs/cluster.md <<'EOF'
sbatch --wait --array=0-63 scan-tree.sbatch
morvent-scan merge shards/shard-*.jsonl >render.jsonl
EOF
)"
rm -f shards/*
status=0
bash -c "$text" || status=$?
[ "$status" = 1 ] || fail "docs/cluster.md's wait and merge ended with $status, not 1 (frames missing)"
cmp -s render.jsonl one.jsonl || fail "docs/cluster.md's merge where you stand is not the walk"

echo "== docs/cluster.md: trying it on one machine"
# A clone after ./scripts/run.sh: its tests/cluster, and this build's program as build-run's.
mkdir -p "$work/clone/build-run" "$work/clone/tests"
ln -s "$source_dir/tests/cluster" "$work/clone/tests/cluster"
ln -s "$build/morvent-scan" "$work/clone/build-run/morvent-scan"
text="$(sed -n '/^## Trying it on one machine/,/^## /p' "$source_dir/docs/cluster.md" |
  sed -n '/^```bash$/,/^```$/p' | sed '1d;$d')"
grep -q 'start_cluster' <<<"$text" || fail "no one-machine block in docs/cluster.md"
# The stand-ins are no scheduler: this block runs the real one.
PATH="$build:${PATH#*"$work/bin:"}"
cd "$work/clone"
if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
  echo "skipped: no slurm-wlm and munge here (scripts/setup.sh installs them)"
else
  status=0
  out="$(bash -c "$text" 2>&1)" || status=$?
  [ "$status" = 0 ] || fail "the one-machine block ended with $status:"$'\n'"$out"
  [ "$(grep -c '"type":"series"' <<<"$out")" = 2 ] || fail "the one-machine merge:"$'\n'"$out"
  grep -q '"frames":"2"' <<<"$out" || fail "the one-machine merge names no gap:"$'\n'"$out"
fi
[ "$(ls -A "$work/clone" | tr '\n' ' ')" = "build-run tests " ] ||
  fail "the one-machine block left $(ls -A "$work/clone") in the clone"
[ -z "$(ls -A "$TMPDIR")" ] || fail "the one-machine block left $(ls -A "$TMPDIR") behind"

echo "== the install command installs both packages"
recipe README.md >/dev/null <<'EOF'
    sudo apt install ./build-deb/package/morvent_*.deb ./build-deb/package/python3-morvent_*.deb
EOF
echo "recipes ok"
