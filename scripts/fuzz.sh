#!/usr/bin/env bash
# Builds the fuzz preset and runs libFuzzer targets for SECONDS each (default 30) on their
# seeds, nproc/2 at a time; exits non-zero with the crash file and report of any finding.
# Usage: scripts/fuzz.sh [SECONDS|replay] [fuzz_target...]   (default: every fuzz/fuzz_*.cpp)
# "replay" runs each seed and each kept finding (fuzz/regressions/<target>/) once instead.
# ZOLTA_JOBS sets the build jobs, ZOLTA_FUZZ_PARALLEL the targets run at once, ZOLTA_FUZZ_SEED
# the random seed; ZOLTA_FUZZ_REPORT_ONLY=1 prints findings without failing.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
bash scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZOLTA_JOBS:-$(nproc)}"

build="$PWD/build-fuzz"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# UBSan stops on every report but the RapidJSON ones fuzz/ubsan.supp names.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$PWD/fuzz/ubsan.supp}"
bash fuzz/make_seeds.sh "$build/seeds"
cat fuzz/smiles.dict fuzz/molfile.dict > "$build/seeds/mixed.dict"
dict_of() {
  case "$1" in
    fuzz_smiles) echo fuzz/smiles.dict ;;
    fuzz_smarts) echo fuzz/smarts.dict ;;
    fuzz_molfile | fuzz_sdf_rdf) echo fuzz/molfile.dict ;;
    fuzz_cml) echo fuzz/cml.dict ;;
    fuzz_inchi) echo fuzz/inchi.dict ;;
    fuzz_name) echo fuzz/name.dict ;;
    fuzz_editor_json | fuzz_monomer_template | fuzz_document_json) echo fuzz/editor_json.dict ;;
    fuzz_cdx) echo fuzz/cdx.dict ;;
    fuzz_cdxml) echo fuzz/cdxml.dict ;;
    fuzz_sequences) echo fuzz/sequences.dict ;;
    *) echo "$build/seeds/mixed.dict" ;;
  esac
}

# A round trip reads each of its texts back under the sanitizers (about ten times slower
# than a release build), so one input may take several readers' time.
timeout_of() {
  case "$1" in
    *roundtrip) echo 30 ;;
    *) echo 10 ;;
  esac
}

# The corpus folders keep what earlier runs found; crashes go to crashes/<target>/.
run_one() {
  local t="$1" corpus="$build/corpus/$1" crashes="$build/crashes/$1/"
  local seeds="$build/seeds/${t#fuzz_}" kept="$PWD/fuzz/regressions/$1"
  # A fixed seed starts from the seeds alone, not from what earlier runs here found.
  if [ -n "$seed_option" ]; then corpus="$build/corpus-fixed/$1"; rm -rf "$corpus"; fi
  mkdir -p "$corpus" "$crashes" "$seeds"
  local how=(-max_total_time="$seconds" ${seed_option} "$corpus" "$seeds")
  if [ -n "$replay" ]; then
    how=(-runs=0 "$seeds")
    [ -d "$kept" ] && how+=("$kept")
  fi
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="$UBSAN_OPTIONS" \
    "$build/fuzz/$t" -timeout="$(timeout_of "$t")" -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$(dict_of "$t")" -artifact_prefix="$crashes" "${how[@]}" >"$build/logs/$t.log" 2>&1
}

# ZOLTA_FUZZ_SEED fixes libFuzzer's random seed. The run still differs between machines (the
# targets' timing and allocation feed back into coverage), so its findings are luck: the
# test command reports them without failing (ZOLTA_FUZZ_REPORT_ONLY=1) and gates on the
# replay instead (SECONDS "replay": every seed and every input kept in fuzz/regressions/
# <target>/, each run once, the same on every machine).
seed_option=""
[ -n "${ZOLTA_FUZZ_SEED:-}" ] && seed_option="-seed=${ZOLTA_FUZZ_SEED}"
replay=""
[ "$seconds" = replay ] && replay=1
mkdir -p "$build/logs"
parallel="${ZOLTA_FUZZ_PARALLEL:-$(( $(nproc) / 2 ))}"
[ "$parallel" -ge 1 ] || parallel=1
declare -A pid_of
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/$t" ] || { echo "no such fuzz target: $t" >&2; exit 2; }
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  if [ -n "$replay" ]; then echo "replaying the inputs of $t"; else echo "fuzzing $t for ${seconds}s"; fi
  run_one "$t" &
  pid_of[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  if wait "${pid_of[$t]}"; then
    stats=$(grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$build/logs/$t.log" | tr '\n' ' ')
    last=$(grep -E '^#[0-9]+' "$build/logs/$t.log" | tail -n 1)
    echo "ok   $t: $last $stats"
  else
    failed=1
    echo "FAIL $t (log: $build/logs/$t.log)"
    grep -E 'Test unit written to|^artifact_prefix' "$build/logs/$t.log" | sed 's/^/     /' || true
    grep -m1 -n -E '^==[0-9]+==|runtime error:|^round trip:|ERROR: libFuzzer' "$build/logs/$t.log" \
      | cut -d: -f1 | { read -r at && sed -n "${at},$((at + 14))p" "$build/logs/$t.log" | sed 's/^/     /'; } || true
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found problems; reproduce with: $build/fuzz/<target> <crash file>" >&2
  # While known findings are open, the test command reports what the short run finds
  # without failing on it (ZOLTA_FUZZ_REPORT_ONLY=1); a run of its own always fails.
  if [ -n "${ZOLTA_FUZZ_REPORT_ONLY:-}" ]; then
    echo "FUZZ FINDINGS REPORTED (not counted as a test failure): see the FAIL lines above" >&2
    exit 0
  fi
  exit 1
fi
