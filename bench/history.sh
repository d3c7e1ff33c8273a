#!/usr/bin/env bash
# The benchmark of the history on the largest board of 1016-byte records.
#
#   bench/history.sh [BUILD_DIR] [RUNS]
#
# Builds the program and the benchmark's helpers in BUILD_DIR (default
# build-bench, Release, as bench/run.sh does), writes the board of 65535
# records (brimlow_bench_make_users --ra2) and a history of 400 nightly
# snapshots in which 1% of the users changed each night and two records
# were added (brimlow_bench_make_history, the tests' brimlow_make_history),
# and measures, RUNS times each (default 31, at least 15), taking turns:
#
#   none     the user file read three times, as the three rankings read it
#   history  the same with the history read, checked and written back with
#            the run's snapshot: the history's part of a run with HISTORY
#   week     the same ranking the week's growth: a run with PERIOD WEEK
#   program  brimlow itself on the board (FORMAT RA2), without a history
#
# brimlow_bench_history does the history's part exactly as a run does it
# (rank/history.h), through the host's file layer and clock. The targets:
#
#   - the history under 8 MiB;
#   - a run with PERIOD WEEK within 1.5 times the user and system CPU of
#     the same run with HISTORY alone, each taken as the program's run plus
#     what its history's part adds to reading the board (week or history
#     over none), and the history's parts alone within it too;
#   - the peak memory of PERIOD WEEK's part within 1 MiB and 64 bytes a
#     record of HISTORY's.
#
# The user and system CPU time is the mean over the runs of what the
# kernel counts for each (in clock ticks, so a single run of some 40 ms is
# coarse); the peak resident memory is the median of the runs' ru_maxrss.
# Prints every figure and target with PASS or FAIL; exit status 1 when one
# fails. Needs perl (Debian's perl-base) for the CPU times.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-31}
if [ "$runs" -lt 15 ]; then
  echo "bench/history.sh: at least 15 runs" >&2
  exit 2
fi

configure=(-DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=ON)
[ -f "$build/CMakeCache.txt" ] || configure+=(-DBUILD_TESTING=OFF)
log=$(mktemp)
if ! { cmake -S "$root" -B "$build" "${configure[@]}" &&
  cmake --build "$build" -j --target brimlow brimlow_bench_make_users \
    brimlow_bench_make_history brimlow_bench_history brimlow_bench_measure; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

program=$build/brimlow
make_users=$build/bench/brimlow_bench_make_users
make_history=$build/bench/brimlow_bench_make_history
history=$build/bench/brimlow_bench_history
measure=$build/bench/brimlow_bench_measure

board=$(mktemp -d "${TMPDIR:-/tmp}/brimlow-history.XXXXXX")
trap 'rm -rf "$board"' EXIT

"$make_users" --ra2 "$board/USERS.BBS" "$board/USERSPB.BBS" >"$board/counts"
printf '%s\r\n' 'FORMAT RA2' 'PATH BULLET01' >"$board/BRIMLOW.CTL"
records=$(awk '$1 == "records" { print $2 }' "$board/counts")
# The newest snapshot a day before the run, as last night's run left it.
"$make_history" --nightly 400 --records 1016 --new 2 "$board/BRIMLOW.HIS" \
  $(($(date +%s) - 86400)) "$board/USERS.BBS"
history_size=$(stat -c %s "$board/BRIMLOW.HIS")

for mode in none history week; do
  (cd "$board" && "$history" "$mode" USERS.BBS BRIMLOW.HIS NEW.HIS >"$board/$mode.out")
done
(cd "$board" && "$program" >/dev/null 2>&1)
snapshots=$(awk '$1 == "snapshots" { print $2 }' "$board/history.out")
echo "== Board of 1016-byte records: $records records; history of $snapshots" \
  "snapshots, $history_size bytes; written back: $(stat -c %s "$board/NEW.HIS") bytes"
echo "   with a week's calls: $(awk '$1 == "with-calls" { print $2 }' "$board/week.out")" \
  "users, the most of one: $(awk '$1 == "most-calls" { print $2 }' "$board/week.out")"

# Peak memory: medians of the runs.
"$measure" "$runs" "$board" \
  none "$history" none USERS.BBS BRIMLOW.HIS NEW.HIS -- \
  history "$history" history USERS.BBS BRIMLOW.HIS NEW.HIS -- \
  week "$history" week USERS.BBS BRIMLOW.HIS NEW.HIS >"$board/times"
rss() { awk -v l="$1" '$1 == l { print $5 }' "$board/times"; }

# User and system CPU: means of the runs, taking turns.
cpu=$(cd "$board" && perl -e '
  my ($runs, $history, $program) = @ARGV;
  my %cpu;
  my @modes = qw(none history week program);
  open(STDOUT, ">", "/dev/null");
  for my $round (1 .. $runs) {
    for my $mode (@modes) {
      my @before = times;
      my @command = $mode eq "program" ? ($program)
                                       : ($history, $mode, "USERS.BBS", "BRIMLOW.HIS", "NEW.HIS");
      system(@command) == 0 or die "$mode failed\n";
      my @after = times;
      $cpu{$mode} += ($after[2] - $before[2]) + ($after[3] - $before[3]);
    }
  }
  printf STDERR "%s %.2f\n", $_, 1000 * $cpu{$_} / $runs for @modes;
' "$runs" "$history" "$program" 2>&1)
ms() { echo "$cpu" | awk -v l="$1" '$1 == l { print $2 }'; }

printf '%-10s %14s %14s\n' run 'CPU (ms, mean)' 'peak RSS KiB'
for mode in none history week program; do
  printf '%-10s %14s %14s\n' "$mode" "$(ms "$mode")" "$(rss "$mode")"
done
echo

failed=0
target() {  # DESCRIPTION MEASURED LIMIT
  local verdict=PASS
  if ! [[ $2 =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    awk -v m="$2" -v l="$3" 'BEGIN { exit !(m > l) }'; then
    verdict=FAIL
    failed=1
  fi
  printf '%-4s  %-62s %10s <= %s\n' "$verdict" "$1" "$2" "$3"
}
run_ratio=$(awk -v p="$(ms program)" -v n="$(ms none)" -v h="$(ms history)" \
  -v w="$(ms week)" 'BEGIN { printf "%.2f", (p + w - n) / (p + h - n) }')
part_ratio=$(awk -v h="$(ms history)" -v w="$(ms week)" 'BEGIN { printf "%.2f", w / h }')
echo "== Targets"
target "history file bytes (8 MiB)" "$history_size" 8388607
target "CPU, a run with PERIOD WEEK over one with HISTORY alone" "$run_ratio" 1.5
target "CPU, the history's parts alone: week over history" "$part_ratio" 1.5
target "peak RSS KiB, week (history's + 1024 + 64 bytes x records)" "$(rss week)" \
  $(($(rss history) + 1024 + (64 * records + 1023) / 1024))
exit "$failed"
