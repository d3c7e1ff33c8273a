#!/usr/bin/env bash
# The benchmark of the largest user file the program accepts.
#
#   bench/run.sh [BUILD_DIR] [RUNS]
#
# Builds brimlow and the benchmark's helpers in BUILD_DIR (default
# build-bench, Release), writes a 10922-record USERS.BBS and a control file
# into a temporary directory (and beside it the largest board of 1016-byte
# records, 65535 of them, with USERSPB.BBS, measured last against a bare
# reference of the same design), and measures there, side by side:
#
#   - brimlow with the default number of rows and with -U 32000;
#   - the same two with the web page too (a control file with an HTML
#     line of empty value, so the page is BULLET01.HTM);
#   - the same two with all four renderings (AVATAR and HTML lines of
#     empty value: BULLET01.AVT and BULLET01.HTM beside the bulletins);
#   - the floor: cat run three times, each reading the user file into
#     /dev/null (and, for comparison, one cat reading it three times);
#   - a C++ program that only returns 0, for the memory baseline;
#
#   - the bare reference of the same design (bench/reference.h): three
#     buffered scans, one positioned read per ranked user, the index
#     records written;
#
# RUNS times each (default 61, at least 15): the median wall time, the
# ratio to the floor and the peak resident memory; the median user CPU time
# of each brimlow command and that of -U 32000 over the default run's, with
# the page and without; the mean user CPU time of -U 32000 with all four
# renderings over that of the default run with two (its target needs 61
# runs at least); then the system calls of one run of each brimlow
# command without the page by kind (strace -c -f); the instructions of one
# run of each against the bare reference's, and of each writer's rows
# (valgrind --tool=callgrind); and, for each Linux host that runs here under
# qemu-user (BENCH_HOSTS, by default 64-bit ARM as a Cortex-A72, 32-bit ARM,
# 32-bit x86 and IBM Z; empty for none), the wall time of brimlow and of the
# bare references cross-built for it, BENCH_HOST_RUNS (default 15) runs
# each taking turns, on both boards; and on the RA2 board, the mean user
# and system CPU time of 32 templates of 4 KiB naming all six rankings
# against the run with only its COLUMNS and against one one-line template
# naming them. Every target is printed with PASS or
# FAIL beside it; the exit status is 1 when one fails.
#
# The boards lie on a tmpfs (BENCH_TMPFS, by default /dev/shm, when it is
# one), so that the wall times are those of the programs, not of a disk.
#
# The kernel splits a run's CPU time into user and system time by the clock
# ticks (4 ms at 250 Hz) that fall in each, so the user time of one run of
# some 50 ms is coarse; the median of 31 runs is steadier than that of 15,
# which may move by a quarter.
#
# What -U 32000 adds is the rows: 32000 in each bulletin (7.4 MB together)
# and on the page. Built with a formatted print per cell and a copy per
# byte that checked the buffer's end, they took the -U 32000 run to 2.7 to
# 3.0 times the default run's user CPU time (3.0 to 3.2 times with the
# page); built from plain copies, to 1.5 to 1.8 times (1.8 with the page);
# with the columns that have ended no longer read, and a row of fillers
# only written again as it stands, to 1.1 to 1.2 times (1.4 to 1.7 with
# the page). docs/development.md has the figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
# The runs start in the boards' directory: a relative build directory is
# taken from where the script was started.
[[ $build == /* ]] || build=$PWD/$build
runs=${2:-61}
if [ "$runs" -lt 15 ]; then
  echo "bench/run.sh: at least 15 runs" >&2
  exit 2
fi

if ! command -v strace >/dev/null; then
  echo "== strace is missing; installing Debian's strace"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq strace
fi

# The instruction counts need valgrind; the hosts their cross compilers and
# qemu-user, as .ci/hosts installs them.
hosts=${BENCH_HOSTS-aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu s390x-linux-gnu}
host_runs=${BENCH_HOST_RUNS:-15}
declare -A emulator=(
  [aarch64-linux-gnu]="qemu-aarch64 -cpu cortex-a72"
  [arm-linux-gnueabihf]=qemu-arm
  [i686-linux-gnu]=qemu-i386
  [s390x-linux-gnu]=qemu-s390x
)
need=()
command -v valgrind >/dev/null || need+=(valgrind)
for target in $hosts; do
  if [ -z "${emulator[$target]:-}" ]; then
    echo "bench/run.sh: no host $target (BENCH_HOSTS)" >&2
    exit 2
  fi
  command -v "$target-g++" >/dev/null || need+=("g++-$target")
  command -v "${emulator[$target]%% *}" >/dev/null || need+=(qemu-user)
done
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing Debian's ${need[*]}"
  apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

# A new build directory needs nothing of the tests; an existing one keeps
# its own choice.
configure=(-DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=ON)
[ -f "$build/CMakeCache.txt" ] || configure+=(-DBUILD_TESTING=OFF)
log=$(mktemp)
if ! { cmake -S "$root" -B "$build" "${configure[@]}" &&
  cmake --build "$build" -j --target brimlow brimlow_bench_make_users \
    brimlow_bench_measure brimlow_bench_returns_zero \
    brimlow_bench_reference_quickbbs brimlow_bench_reference_ra2; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"

program=$build/brimlow
make_users=$build/bench/brimlow_bench_make_users
measure=$build/bench/brimlow_bench_measure
returns_zero=$build/bench/brimlow_bench_returns_zero
reference_quickbbs=$build/bench/brimlow_bench_reference_quickbbs
reference_ra2=$build/bench/brimlow_bench_reference_ra2

scratch=${BENCH_TMPFS:-/dev/shm}
if [ "$(stat -f -c %T "$scratch" 2>/dev/null)" != tmpfs ] || [ ! -w "$scratch" ]; then
  echo "== $scratch is no tmpfs that can be written: the boards lie in ${TMPDIR:-/tmp}"
  scratch=${TMPDIR:-/tmp}
fi
board=$(mktemp -d "$scratch/brimlow-bench.XXXXXX")
trap 'rm -rf "$board"' EXIT

# --- the board --------------------------------------------------------------
"$make_users" "$board/USERS.BBS" >"$board/counts"
printf '%s\r\n' \
  '; The benchmark board' \
  'PATH BULLET01' \
  'TITLE Top Users of the Benchmark Board' \
  'TITLE1 15' 'TITLE2 14' 'USERS 11' 'FRAME 3' 'BACKGROUND 1' \
  'SECURITYLVL 5' >"$board/BRIMLOW.CTL"

# The same board with the web page too.
{ cat "$board/BRIMLOW.CTL"; printf '%s\r\n' 'HTML'; } >"$board/PAGE.CTL"
(cd "$board" && "$program" -F PAGE.CTL >/dev/null 2>&1)
if [ ! -s "$board/BULLET01.HTM" ]; then
  echo "bench/run.sh: brimlow wrote no BULLET01.HTM for an HTML line" >&2
  exit 1
fi

# And with the Avatar bulletin and the page.
{ cat "$board/BRIMLOW.CTL"; printf '%s\r\n' 'AVATAR' 'HTML'; } >"$board/ALL.CTL"
(cd "$board" && "$program" -F ALL.CTL >/dev/null 2>&1)
if [ ! -s "$board/BULLET01.AVT" ]; then
  echo "bench/run.sh: brimlow wrote no BULLET01.AVT for an AVATAR line" >&2
  exit 1
fi

records=$(awk '$1 == "records" { print $2 }' "$board/counts")
size=$(stat -c %s "$board/USERS.BBS")

# One run to learn the ranked entries from the program's own console.
(cd "$board" && "$program" 2>"$board/console" >"$board/messages")
read -r -a processed < <(tr '\r' '\n' <"$board/console" |
  sed -n 's/^Processing \([A-Za-z]*\) *\([0-9]*\) Users Processed\.$/\1 \2/p' |
  paste -sd ' ')
if [ "${#processed[@]}" -ne 6 ]; then
  echo "bench/run.sh: no \"Users Processed\" lines on brimlow's console" >&2
  cat "$board/console" "$board/messages" >&2
  exit 1
fi
ranked=0
for ((i = 0; i < 6; i += 2)); do
  category=${processed[i]}
  count=${processed[i + 1]}
  expected=$(awk -v c="${category,,}" '$1 == c { print $2 }' "$board/counts")
  if [ "$count" != "$expected" ]; then
    echo "bench/run.sh: brimlow ranked $count $category, the board has $expected" >&2
    exit 1
  fi
  ranked=$((ranked + count))
done

echo "== Board: $records records, $size bytes; ranked: ${processed[0]} ${processed[1]}," \
  "${processed[2]} ${processed[3]}, ${processed[4]} ${processed[5]} (together $ranked)"
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
echo "== Program: $program ($(cache CMAKE_BUILD_TYPE): $(cache CMAKE_CXX_COMPILER)" \
  "$(cache CMAKE_CXX_FLAGS) $(cache CMAKE_CXX_FLAGS_RELEASE));" \
  "the memory baseline and the bare references are compiled and linked the same way"
echo "== Machine: $(uname -m), $(nproc) cores," \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
  "boards in $scratch ($(stat -f -c %T "$scratch")); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo

# --- wall time and memory ---------------------------------------------------
"$measure" "$runs" "$board" \
  brimlow "$program" -- \
  brimlow-U32000 "$program" -U 32000 -- \
  'floor*3' cat USERS.BBS -- \
  cat-once cat USERS.BBS USERS.BBS USERS.BBS -- \
  returns-zero "$returns_zero" -- \
  brimlow-page "$program" -F PAGE.CTL -- \
  brimlow-page-U32000 "$program" -F PAGE.CTL -U 32000 -- \
  brimlow-all "$program" -F ALL.CTL -- \
  brimlow-all-U32000 "$program" -F ALL.CTL -U 32000 -- \
  reference "$reference_quickbbs" >"$board/times"

field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$board/times"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }

floor_us=$(field floor 2)
echo "== Wall time and peak resident memory of $runs runs each, taking turns"
echo "   (time: median, fastest, slowest, median over the floor's;"
echo "    peak RSS: median and largest of the runs' peaks)"
printf '%-34s %10s %10s %10s %8s %10s %10s\n' command median fastest slowest ratio \
  'peak RSS' largest
for label in brimlow brimlow-U32000 floor cat-once returns-zero brimlow-page \
  brimlow-page-U32000 brimlow-all brimlow-all-U32000 reference; do
  case $label in
    brimlow) shown='brimlow' ;;
    brimlow-U32000) shown='brimlow -U 32000' ;;
    brimlow-page) shown='brimlow, page' ;;
    brimlow-page-U32000) shown='brimlow -U 32000, page' ;;
    brimlow-all) shown='brimlow, Avatar and page' ;;
    brimlow-all-U32000) shown='brimlow -U 32000, Avatar and page' ;;
    floor) shown='floor: cat USERS.BBS, 3 runs' ;;
    cat-once) shown='cat USERS.BBS USERS.BBS USERS.BBS' ;;
    returns-zero) shown='C++ program returning 0' ;;
    reference) shown='bare reference' ;;
  esac
  printf '%-34s %7s ms %7s ms %7s ms %7sx %6s KiB %6s KiB\n' "$shown" \
    "$(ms "$(field $label 2)")" "$(ms "$(field $label 3)")" \
    "$(ms "$(field $label 4)")" \
    "$(awk -v a="$(field $label 2)" -v b="$floor_us" 'BEGIN { printf "%.2f", a / b }')" \
    "$(field $label 5)" "$(field $label 6)"
done
# The kernel counts what a child holds between fork and exec into its peak;
# a baseline at that floor would say nothing.
fork_floor=$(field fork-floor 5)
echo "(a child ending right after fork peaks at $fork_floor KiB)"
if [ "$(field returns-zero 5)" -le "$fork_floor" ]; then
  echo "bench/run.sh: the memory baseline does not rise above the fork floor" >&2
  exit 1
fi
echo

# --- user CPU time ----------------------------------------------------------
over() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The user CPU time of LABEL over BASE's: of their medians, or of their
# means where a median is 0 (runs of a few milliseconds, most of which no
# clock tick falls in), and then said so.
cpu_field() {  # LABEL BASE: 7 (medians) or 8 (means)
  if [ "$(field "$1" 7)" -gt 0 ] && [ "$(field "$2" 7)" -gt 0 ]; then echo 7; else echo 8; fi
}
cpu_over() {  # LABEL BASE
  local f
  f=$(cpu_field "$1" "$2")
  over "$(field "$1" "$f")" "$(field "$2" "$f")"
}
cpu_kind() {  # LABEL BASE: how cpu_over compares them
  if [ "$(cpu_field "$1" "$2")" = 7 ]; then echo medians; else echo 'means, a median being 0'; fi
}
echo "== User CPU time of the same runs (median), and over the default run's"
printf '%-34s %10s %8s\n' command 'user CPU' ratio
for label in brimlow brimlow-U32000 brimlow-page brimlow-page-U32000; do
  case $label in
    brimlow) shown='brimlow' base=brimlow ;;
    brimlow-U32000) shown='brimlow -U 32000' base=brimlow ;;
    brimlow-page) shown='brimlow, page' base=brimlow-page ;;
    brimlow-page-U32000) shown='brimlow -U 32000, page' base=brimlow-page ;;
  esac
  printf '%-34s %7s ms %7sx\n' "$shown" "$(ms "$(field $label 7)")" \
    "$(cpu_over $label $base)"
done
echo
echo "== Mean user CPU time of the same runs, and over the default run's (two bulletins)"
printf '%-34s %10s %8s\n' command 'user CPU' ratio
for label in brimlow brimlow-U32000 brimlow-all brimlow-all-U32000; do
  case $label in
    brimlow) shown='brimlow' ;;
    brimlow-U32000) shown='brimlow -U 32000' ;;
    brimlow-all) shown='brimlow, Avatar and page' ;;
    brimlow-all-U32000) shown='brimlow -U 32000, Avatar and page' ;;
  esac
  printf '%-34s %7s ms %7sx\n' "$shown" "$(ms "$(field $label 8)")" \
    "$(over "$(field $label 8)" "$(field brimlow 8)")"
done
echo

# --- system calls -----------------------------------------------------------
count_calls() {  # LABEL ARGS...: prints the table, leaves the total in $calls
  local label=$1
  shift
  (cd "$board" && strace -c -f -o "$board/strace.$label" "$program" "$@" \
    2>/dev/null >/dev/null)
  echo "== System calls of one run: brimlow${*:+ $*}"
  cat "$board/strace.$label"
  calls=$(awk '$NF == "total" { print $4 }' "$board/strace.$label")
  echo
}
count_calls default
calls_default=$calls
count_calls U32000 -U 32000
calls_wide=$calls

# --- transfers by file ------------------------------------------------------
# Each read, positioned read and write of the -U 32000 run, by the file it
# went to: count and bytes moved. The file layer does every transfer at an
# explicit offset (pread64, pwrite64); a read of one 158-byte record is a
# positioned re-read of a ranked user, any other read a block of a pass. A
# bulletin is written to a temporary file beside it (BULLET01.ASC.brimlow-
# <pid>-<16 hex digits>.tmp) and renamed; its writes count for the
# bulletin.
(cd "$board" && strace -y -e trace=read,write,pread64,pwrite64 \
  -o "$board/transfers" "$program" -U 32000 2>/dev/null >/dev/null)
awk '
  match($0, /^(read|write|pread64|pwrite64)\([0-9]+</) {
    call = substr($0, 1, index($0, "(") - 1)
    rest = substr($0, RLENGTH + 1)
    n = split(substr(rest, 1, index(rest, ">") - 1), parts, "/")
    sub(/\.brimlow-[0-9]+-[0-9a-f]+\.tmp$/, "", parts[n])
    kind = call ~ /write/ ? "write" : "read"
    if (call == "pread64" && match($0, /, 158, [0-9]+\) += /)) kind = "positioned"
    key = parts[n] " " kind
    count[key]++
    if ($NF > 0) bytes[key] += $NF
  }
  END { for (key in count) print key, count[key], bytes[key] + 0 }
' "$board/transfers" >"$board/by-file"
moved() {  # FILE CALL FIELD(3 count, 4 bytes)
  awk -v f="$1" -v c="$2" -v k="$3" '$1 == f && $2 == c { v = $k } END { print v + 0 }' \
    "$board/by-file"
}
blocks() { echo $((($1 + 65535) / 65536)); }  # BYTES: 64 KiB blocks they fill

echo "== Transfers of one run: brimlow -U 32000"
printf '%-14s %8s %12s %10s %8s %12s\n' file reads 'bytes read' positioned writes \
  'bytes written'
for file in USERS.BBS CALLS.BLW DNLDS.BLW UPLDS.BLW BULLET01.ASC BULLET01.ANS; do
  printf '%-14s %8s %12s %10s %8s %12s\n' "$file" "$(moved $file read 3)" \
    "$(moved $file read 4)" "$(moved $file positioned 3)" "$(moved $file write 3)" \
    "$(moved $file write 4)"
done
echo

# --- targets ----------------------------------------------------------------
failed=0
target() {  # DESCRIPTION MEASURED LIMIT; a measurement that is missing fails
  local verdict=PASS
  if ! [[ $2 =~ ^[0-9]+(\.[0-9]+)?$ ]] ||
    awk -v m="$2" -v l="$3" 'BEGIN { exit !(m > l) }'; then
    verdict=FAIL
    failed=1
  fi
  printf '%-4s  %-58s %10s <= %s\n' "$verdict" "$1" "$2" "$3"
}
rss_program=$(field brimlow 5)
rss_wide=$(field brimlow-U32000 5)
rss_zero=$(field returns-zero 5)
ratio=$(awk -v a="$(field brimlow 2)" -v b="$floor_us" 'BEGIN { printf "%.2f", a / b }')

# Beyond the ranked entries' re-reads and a run's fixed calls: each name
# the run opens is found one part at a time, and each part before its last
# is looked at, held open and let go (3 calls) each time the run finds the
# name; each bulletin's temporary file is kept open, and locked, through
# its move by a second descriptor (2 calls). Every name of this board has
# one part.
parts_before_last=0
bulletins=2
found=$((3 * parts_before_last + 2 * bulletins))
echo "== Targets (ranked entries of the three categories: $ranked)"
target "system calls, default rows (ranked + 400 + $found)" "$calls_default" \
  $((ranked + 400 + found))
target "system calls, -U 32000 (ranked + 600 + $found)" "$calls_wide" $((ranked + 600 + found))
target "peak RSS KiB, default rows (returns-zero + 1024)" "$rss_program" $((rss_zero + 1024))
target "peak RSS KiB, -U 32000 (returns-zero + 1024)" "$rss_wide" $((rss_zero + 1024))
target "wall time, default rows, times the floor's" "$ratio" 12
# Against the bare reference every Linux host keeps within 1.3 times, the
# 64-bit PC, whose CPU sets the pace least, within 1.1.
wall_limit=1.3
[ "$(uname -m)" != x86_64 ] || wall_limit=1.1
target "wall time, default rows, times the bare reference's ($(uname -m))" \
  "$(over "$(field brimlow 2)" "$(field reference 2)")" "$wall_limit"
target "-U 32000 user CPU within 2x the default run's ($(cpu_kind brimlow-U32000 brimlow))" \
  "$(cpu_over brimlow-U32000 brimlow)" 2
target "-U 32000 user CPU within 2x the default run's, page ($(cpu_kind brimlow-page-U32000 brimlow-page))" \
  "$(cpu_over brimlow-page-U32000 brimlow-page)" 2
# Means of at least 61 runs: fewer fail this target.
all_ratio=$(over "$(field brimlow-all-U32000 8)" "$(field brimlow 8)")
[ "$runs" -ge 61 ] || all_ratio="$all_ratio (of $runs runs; 61 needed)"
target "-U 32000, four renderings, mean user CPU within 2.5x default" "$all_ratio" 2.5
echo "      (against one cat reading the file three times:" \
  "$(awk -v a="$(field brimlow 2)" -v b="$(field cat-once 2)" 'BEGIN { printf "%.2f", a / b }')x)"

# A file read P times from start to end in 64 KiB blocks takes at most
# P x (its blocks + 1) reads, the last of a pass finding the end; a file
# written in 64 KiB blocks takes exactly as many writes as it fills blocks.
echo "== Blocks of 64 KiB, run with -U 32000"
user_bytes=$(moved USERS.BBS read 4)
target "USERS.BBS: reads, 3 passes" "$(moved USERS.BBS read 3)" \
  $((3 * ($(blocks $((user_bytes / 3))) + 1)))
target "USERS.BBS: positioned reads (ranked entries)" \
  "$(moved USERS.BBS positioned 3)" "$ranked"
for file in CALLS.BLW DNLDS.BLW UPLDS.BLW; do
  target "$file: writes" "$(moved $file write 3)" "$(blocks "$(moved $file write 4)")"
  target "$file: reads, 2 bulletins" "$(moved $file read 3)" \
    $((2 * ($(blocks $(($(moved $file read 4) / 2))) + 1)))
done
for file in BULLET01.ASC BULLET01.ANS; do
  target "$file: writes" "$(moved $file write 3)" "$(blocks "$(moved $file write 4)")"
  # Every byte of the bulletin went through those writes.
  target "$file: bytes of the file not among them" \
    $(($(stat -c %s "$board/$file") - $(moved $file write 4))) 0
done

# --- the largest board of 1016-byte records -----------------------------------
# 65535 records of RemoteAccess 2 (FORMAT RA2) with ProBoard's USERSPB.BBS,
# against a bare reference of the same design (bench/reference_ra2.cpp):
# USERSPB.BBS read once, USERS.BBS once per ranking in 64 KiB blocks, one
# positioned read per ranked entry. The program reads USERSPB.BBS alongside
# its first ranking's reading of USERS.BBS, so it reads each file as often
# as the reference does.
ra2=$board/ra2
mkdir "$ra2"
"$make_users" --ra2 "$ra2/USERS.BBS" "$ra2/USERSPB.BBS" >"$ra2/counts"
{ printf '%s\r\n' 'FORMAT RA2'; cat "$board/BRIMLOW.CTL"; } >"$ra2/BRIMLOW.CTL"
(cd "$ra2" && "$program" 2>"$ra2/console" >"$ra2/messages") || {
  echo "bench/run.sh: brimlow failed on the board of 1016-byte records" >&2
  cat "$ra2/console" "$ra2/messages" >&2
  exit 1
}
ra2_ranked=0
for category in callers downloaders uploaders; do
  ra2_ranked=$((ra2_ranked + $(awk -v c=$category '$1 == c { print $2 }' "$ra2/counts")))
done
shown=$(tr '\r' '\n' <"$ra2/console" |
  sed -n 's/^Processing [A-Za-z]* *\([0-9]*\) Users Processed\.$/\1/p' | awk '{ s += $1 } END { print s + 0 }')
if [ "$shown" != "$ra2_ranked" ]; then
  echo "bench/run.sh: brimlow ranked $shown users of the RA2 board, it has $ra2_ranked" >&2
  exit 1
fi
"$measure" "$runs" "$ra2" \
  brimlow-ra2 "$program" -- \
  reference-ra2 "$reference_ra2" -- \
  returns-zero "$returns_zero" >"$ra2/times"
ra2_field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$ra2/times"; }
(cd "$ra2" && strace -c -f -o "$ra2/strace" "$program" 2>/dev/null >/dev/null)
ra2_calls=$(awk '$NF == "total" { print $4 }' "$ra2/strace")
ra2_user_blocks=$(blocks "$(stat -c %s "$ra2/USERS.BBS")")
ra2_pb_blocks=$(blocks "$(stat -c %s "$ra2/USERSPB.BBS")")
ra2_table_kib=$(( ($(awk '$1 == "records" { print $2 }' "$ra2/counts") * 8 + 1023) / 1024 ))
echo "== Board of 1016-byte records: $(awk '$1 == "records" { print $2 }' "$ra2/counts")" \
  "records, $(stat -c %s "$ra2/USERS.BBS") bytes, USERSPB.BBS $(stat -c %s "$ra2/USERSPB.BBS")" \
  "bytes; ranked: $ra2_ranked"
printf '%-34s %7s ms %7s ms %7s ms %6s KiB\n' 'brimlow, FORMAT RA2' \
  "$(ms "$(ra2_field brimlow-ra2 2)")" "$(ms "$(ra2_field brimlow-ra2 3)")" \
  "$(ms "$(ra2_field brimlow-ra2 4)")" "$(ra2_field brimlow-ra2 5)"
printf '%-34s %7s ms %7s ms %7s ms %6s KiB\n' 'bare reference' \
  "$(ms "$(ra2_field reference-ra2 2)")" "$(ms "$(ra2_field reference-ra2 3)")" \
  "$(ms "$(ra2_field reference-ra2 4)")" "$(ra2_field reference-ra2 5)"
echo "   system calls: $ra2_calls"
target "RA2: system calls (ranked + 3 x USERS.BBS blocks + USERSPB.BBS blocks + 400 + $found)" \
  "$ra2_calls" $((ra2_ranked + 3 * ra2_user_blocks + ra2_pb_blocks + 400 + found))
target "RA2: wall time over the bare reference's" \
  "$(over "$(ra2_field brimlow-ra2 2)" "$(ra2_field reference-ra2 2)")" 1.3
target "RA2: wall time over the bare reference's ($(uname -m))" \
  "$(over "$(ra2_field brimlow-ra2 2)" "$(ra2_field reference-ra2 2)")" "$wall_limit"
target "RA2: peak RSS KiB (returns-zero + rank table + 1024)" \
  "$(ra2_field brimlow-ra2 5)" $(($(ra2_field returns-zero 5) + ra2_table_kib + 1024))

# --- templates ----------------------------------------------------------------
# The RA2 board with TEMPLATE lines (bench/run.sh's own art): 32 templates
# of 4 KiB each that name all six rankings, against the same run with only
# its COLUMNS (the three passes of the bulletins) and against one one-line
# template naming the six rankings (the passes of the 32 templates, without
# the cost of filling them). The mean user and system CPU time of RUNS
# runs each, taking turns.
templates=$ra2/templates
mkdir "$templates"
ln "$ra2/USERS.BBS" "$ra2/USERSPB.BBS" "$templates/"
cp "$ra2/BRIMLOW.CTL" "$templates/COLUMNS.CTL"
words=(CALLS DOWNLOADS UPLOADS POSTS FILESDOWN FILESUP)
for n in $(seq -w 1 32); do
  art=$templates/T$n.TPL
  : >"$art"
  place=1
  while [ "$(stat -c %s "$art")" -lt 4096 ]; do
    word=${words[$(( (place - 1) % 6 ))]}
    printf '\033[1;3%dm\xb3 %3d. @%s.%d.NAME:24@ \033[0;37m@%s.%d.VALUE:10@ \xb3 @TITLE:20@\r\n' \
      $((place % 7 + 1)) "$place" "$word" "$place" "$word" "$place" >>"$art"
    place=$((place + 1))
  done
  echo "TEMPLATE T$n.TPL T$n.ANS"
done >"$templates/targets"
{ cat "$templates/COLUMNS.CTL"; sed 's/$/\r/' "$templates/targets"; } >"$templates/ALL.CTL"
printf '@CALLS.1.NAME@ @DOWNLOADS.1.NAME@ @UPLOADS.1.NAME@ @POSTS.1.NAME@ @FILESDOWN.1.NAME@ @FILESUP.1.NAME@\r\n' \
  >"$templates/ONE.TPL"
{ cat "$templates/COLUMNS.CTL"; printf 'TEMPLATE ONE.TPL ONE.ANS\r\n'; } >"$templates/ONE.CTL"
for control in COLUMNS ONE ALL; do
  (cd "$templates" && "$program" -F $control.CTL >/dev/null 2>"$templates/$control.console") || {
    echo "bench/run.sh: brimlow -F $control.CTL fails on the RA2 board" >&2
    exit 1
  }
done
[ "$(ls "$templates"/T*.ANS | wc -l)" -eq 32 ] ||
  { echo "bench/run.sh: the 32 templates did not write 32 targets" >&2; exit 1; }
"$measure" "$runs" "$templates" \
  columns "$program" -F COLUMNS.CTL -- \
  one-template "$program" -F ONE.CTL -- \
  templates-32 "$program" -F ALL.CTL >"$templates/times"
template_field() { awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$templates/times"; }
echo "== Templates on the RA2 board: mean user and system CPU of $runs runs"
for label in columns one-template templates-32; do
  printf '%-34s %9s ms\n' "$label" "$(ms "$(template_field $label 10)")"
done
target "templates: 32 of 4 KiB over the run with only its COLUMNS" \
  "$(over "$(template_field templates-32 10)" "$(template_field columns 10)")" 2.2
target "templates: 32 of 4 KiB over one one-line template" \
  "$(over "$(template_field templates-32 10)" "$(template_field one-template 10)")" 1.2
echo

# --- instructions -------------------------------------------------------------
# One run of each under valgrind's callgrind: the instructions it executed,
# which do not move from one benchmark to the next as times do. The rows of
# a writer are its instructions with -U 32000 less those of the default
# run, both with the Avatar bulletin and the page (the inclusive cost of
# its function: writePlainOutput, writeAnsiOutput, writeAvatarOutput,
# writePageOutput, the writers of the output table).
instructions() {  # DIR LABEL PROGRAM [ARG...]: appends "LABEL COUNT" to $board/instructions
  local dir=$1 label=$2
  shift 2
  if ! (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$board/callgrind.$label" \
    --log-file="$board/valgrind.$label" "$@" >/dev/null 2>&1); then
    echo "bench/run.sh: $label failed under valgrind" >&2
    cat "$board/valgrind.$label" >&2
    exit 1
  fi
  echo "$label $(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$board/valgrind.$label")" \
    >>"$board/instructions"
}
counted() { awk -v l="$1" '$1 == l { print $2 }' "$board/instructions"; }
writer() {  # LABEL FUNCTION: the function's inclusive instructions in that run
  callgrind_annotate --inclusive=yes --threshold=100 "$board/callgrind.$1" 2>/dev/null |
    awk -v f="brimlow::$2(" '!found && index($0, f) { gsub(",", "", $1); print $1; found = 1 }'
}
instructions "$board" brimlow "$program"
instructions "$board" reference "$reference_quickbbs"
instructions "$board" brimlow-all "$program" -F ALL.CTL
instructions "$board" brimlow-all-U32000 "$program" -F ALL.CTL -U 32000
instructions "$ra2" brimlow-ra2 "$program"
instructions "$ra2" reference-ra2 "$reference_ra2"
millions() { awk -v n="$1" 'BEGIN { printf "%.2f M", n / 1e6 }'; }

echo
echo "== Instructions of one run (valgrind --tool=callgrind), $(uname -m)"
printf '%-40s %12s\n' command instructions
for label in brimlow reference brimlow-all brimlow-all-U32000 brimlow-ra2 reference-ra2; do
  case $label in
    brimlow) shown='brimlow' ;;
    reference) shown='bare reference' ;;
    brimlow-all) shown='brimlow, Avatar and page' ;;
    brimlow-all-U32000) shown='brimlow -U 32000, Avatar and page' ;;
    brimlow-ra2) shown='brimlow, FORMAT RA2' ;;
    reference-ra2) shown='bare reference, RA2 board' ;;
  esac
  printf '%-40s %12s\n' "$shown" "$(millions "$(counted $label)")"
done
echo "== The rows of each writer: instructions with -U 32000 less the default run's"
printf '%-40s %12s %12s %12s\n' writer 'default' '-U 32000' rows
declare -A rows=()
for function in writePlainOutput writeAnsiOutput writeAvatarOutput writePageOutput; do
  narrow=$(writer brimlow-all "$function")
  wide=$(writer brimlow-all-U32000 "$function")
  rows[$function]=$(( ${wide:-0} - ${narrow:-0} ))
  printf '%-40s %12s %12s %12s\n' "$function" "$(millions "${narrow:-0}")" \
    "$(millions "${wide:-0}")" "$(millions "${rows[$function]}")"
done
target "instructions, default rows, over the bare reference's" \
  "$(over "$(counted brimlow)" "$(counted reference)")" 1.4
target "RA2: instructions over the bare reference's" \
  "$(over "$(counted brimlow-ra2)" "$(counted reference-ra2)")" 1.4
target "-U 32000, Avatar and page: instructions over the default run's" \
  "$(over "$(counted brimlow-all-U32000)" "$(counted brimlow-all)")" 2.5
for function in writeAnsiOutput writeAvatarOutput writePageOutput; do
  target "rows of $function over those of writePlainOutput" \
    "$(over "${rows[$function]}" "${rows[writePlainOutput]}")" 2
done

# --- the hosts under qemu-user ----------------------------------------------
# brimlow and the bare references cross-built for each host (Release, the
# toolchain files of .ci/hosts) and run there under qemu-user on both
# boards, taking turns: the medians of their wall times.
for target in $hosts; do
  tree=$build-$target
  log=$(mktemp)
  if ! { cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=ON \
    -DBUILD_TESTING=OFF -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$target.cmake" &&
    cmake --build "$tree" -j --target brimlow brimlow_bench_reference_quickbbs \
      brimlow_bench_reference_ra2; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  read -r -a run_on <<<"${emulator[$target]} -L /usr/$target"
  echo
  echo "== $target under ${run_on[*]}: wall time of $host_runs runs each, taking turns"
  printf '%-34s %10s %10s %8s\n' board brimlow 'bare ref.' ratio
  for on in quickbbs ra2; do
    dir=$board
    [ $on = quickbbs ] || dir=$ra2
    "$measure" "$host_runs" "$dir" \
      brimlow "${run_on[@]}" "$tree/brimlow" -- \
      reference "${run_on[@]}" "$tree/bench/brimlow_bench_reference_$on" >"$dir/host-times"
    ours=$(awk '$1 == "brimlow" { print $2 }' "$dir/host-times")
    bare=$(awk '$1 == "reference" { print $2 }' "$dir/host-times")
    shown='158-byte records'
    [ $on = quickbbs ] || shown='1016-byte records (RA2)'
    printf '%-34s %7s ms %7s ms %7sx\n' "$shown" "$(ms "$ours")" "$(ms "$bare")" \
      "$(over "$ours" "$bare")"
    target "$target: wall time over the bare reference's, $shown" \
      "$(over "$ours" "$bare")" 1.3
  done
done

echo
if [ "$failed" -eq 0 ]; then
  echo "== Every target met."
else
  echo "== A target failed."
fi
exit $failed
