#!/usr/bin/env bash
# Times CI's run (scripts/test.sh, which .ci/run calls) part by part, as
# docs/build.md reports it: the main build, the main tests, the sanitizers'
# build and their tests, each with its wall-clock seconds and the processor
# seconds (user + system) of everything it ran.
#
#   bash scripts/time-ci.sh CLONE [CORES [PARTS]]
#
# CLONE is a fresh clone (nothing built in it yet); a folder that does not
# exist is made a clone of this repository's checked-out commit first
# (commit what is to be measured). CORES a list for
# taskset (e.g. 6,7): the whole run is kept to those processors, and the
# test runs use as many jobs as there are of them, as on a CI machine of
# that size. PARTS (default all four: "main-build main-tests sanitize-build
# sanitize-tests") times only those, each after the ones before it were
# run. No compiler cache is used. The table goes to standard output,
# each part's own output to CLONE/time-ci-PART.log. The machine's load
# average is printed beside each part: other work on the same processors
# lengthens the wall-clock figures, and the processor seconds less.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -e "$1" ]; then
  git clone --quiet "$here/.." "$1"
fi
clone=$(cd "$1" && pwd)
cores=${2:-}
parts=${3:-main-build main-tests sanitize-build sanitize-tests}
pin=()
if [ -n "$cores" ]; then pin=(taskset -c "$cores"); fi
export CCACHE_DISABLE=1
unset CMAKE_BUILD_PARALLEL_LEVEL CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER

# One part: its name and its command, run in the clone.
part() {
  local name=$1
  shift
  case " $parts " in *" $name "*) ;; *) return 0 ;; esac
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  local status=0
  (cd "$clone" && "${pin[@]}" /usr/bin/time -f '%e %U %S' -o "$clone/time-ci-$name.time" "$@") \
    >"$clone/time-ci-$name.log" 2>&1 || status=$?
  # The last line: a command that failed has its status on the line before.
  read -r wall user system < <(tail -n 1 "$clone/time-ci-$name.time")
  total_wall=$(awk "BEGIN{print $total_wall + $wall}")
  total_cpu=$(awk "BEGIN{print $total_cpu + $user + $system}")
  printf '%-18s wall %8.0f s  cpu %8.0f s (user %.0f + system %.0f)  load %s -> %s  status %d\n' \
    "$name" "$wall" "$(awk "BEGIN{print $user + $system}")" "$user" "$system" "$load" "$(cut -d' ' -f1 /proc/loadavg)" \
    "$status"
  return "$status"
}

start=$(date +%s)
total_wall=0
total_cpu=0
echo "$(git -C "$clone" log --oneline -1), cores ${cores:-all}, load $(cut -d' ' -f1-3 /proc/loadavg) at $(date '+%F %T')"
part main-build bash scripts/build.sh
part main-tests env QT_QPA_PLATFORM=offscreen \
  sh -c 'ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600' || true
part sanitize-build bash scripts/sanitize.sh --ci --build-only
part sanitize-tests bash scripts/sanitize.sh --ci --test-only || true
printf 'parts: wall %.0f s, cpu %.0f s (%.2f processors busy on average)\n' "$total_wall" "$total_cpu" \
  "$(awk "BEGIN{print ($total_wall > 0) ? $total_cpu / $total_wall : 0}")"
echo "whole run: $(($(date +%s) - start)) s wall, load $(cut -d' ' -f1-3 /proc/loadavg) at the end (script: $here)"
