#!/usr/bin/env bash
# What one clean build and test run costs, for comparing one change of the build with the
# next: removes the build trees (build, build-fuzz), zeroes the compiler cache's statistics,
# runs the test command (.ci/run, that is scripts/test.sh; or the command given after "--")
# and prints wall time, CPU time (user + sys of every process it waited for; a server that
# detaches from its starter is not counted), the cache's hit rate, the number of executables
# and the size of each build tree, with the machine's load before and after.
# CCACHE_DIR chooses the cache (an empty folder measures a cold build); the run's exit
# status is the command's.
# Usage: scripts/ci_budget.sh [-- COMMAND...]
set -uo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = -- ]; then
  shift
  command=("$@")
else
  command=(bash .ci/run)
fi
[ ${#command[@]} -gt 0 ] || { echo "ci_budget: no command after --" >&2; exit 2; }
command -v ccache >/dev/null || { echo "ci_budget: ccache is not installed" >&2; exit 2; }

trees=(build build-fuzz)
rm -rf "${trees[@]}"
ccache -z >/dev/null
load_before="$(uptime)"
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
start=$(date +%s.%N)
/usr/bin/time -o "$times_file" -f "%U %S" "${command[@]}"
status=$?
end=$(date +%s.%N)
load_after="$(uptime)"

read -r user sys < <(tail -n 1 "$times_file")
stat() { ccache --print-stats | awk -v k="$1" '$1 == k { print $2 }'; }
hits=$(( $(stat direct_cache_hit) + $(stat preprocessed_cache_hit) ))
misses=$(stat cache_miss)
echo
echo "== CI budget: ${command[*]} (exit status $status)"
echo "load before:  $load_before"
echo "load after:   $load_after"
awk -v s="$start" -v e="$end" 'BEGIN { t = e - s; printf "wall time:    %d:%02d (%.0f s)\n", t / 60, t % 60, t }'
awk -v u="$user" -v s="$sys" 'BEGIN { printf "CPU time:     %.0f s (user %.0f s + sys %.0f s)\n", u + s, u, s }'
awk -v h="$hits" -v m="$misses" -v d="${CCACHE_DIR:-$(ccache -k cache_dir)}" \
  'BEGIN { n = h + m; printf "cache hits:   %d of %d compilations (%.1f%%), cache %s\n", h, n, n ? 100 * h / n : 0, d }'
for tree in "${trees[@]}"; do
  [ -d "$tree" ] || continue
  executables=$(find "$tree" -type f -perm -u+x ! -name '*.so' ! -name '*.so.*' ! -name '*.sh' \
                  ! -path '*/CMakeFiles/*' -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | wc -l)
  printf "%-13s %s executables, %s\n" "$tree:" "$executables" "$(du -sh "$tree" | cut -f1)"
done
exit "$status"
