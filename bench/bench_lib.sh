# Helpers shared by the benchmark scripts (POSIX sh; sourced, not run).

# bench_setup <script name> <default records> "$@": the arguments every
# script takes (<build dir> [records] [scratch dir]) into BUILD, N, WORK and
# BIN; WORK (a new temporary directory by default) becomes the current one.
bench_setup() {
  script=$1
  records=$2
  shift 2
  if [ $# -lt 1 ]; then
    echo "usage: $script <build dir> [records] [scratch dir]" >&2
    exit 2
  fi
  N=${2:-$records}
  bench_dirs "$script" "$1" "${3:-}"
}

# bench_dirs <script name> <build dir> [scratch dir]: BUILD, BIN and WORK (a
# new temporary directory by default), which becomes the current one.
bench_dirs() {
  BUILD=$(cd "$2" && pwd)
  BIN=$BUILD/bin
  WORK=${3:-$(mktemp -d "/tmp/kiv_${1%.sh}.XXXXXX")}
  mkdir -p "$WORK"
  cd "$WORK"
}

# seconds <label> <command>: wall-clock seconds of a shell command into $SECS.
seconds() {
  label=$1
  /usr/bin/time -f %e -o "$label.time" sh -c "$2"
  SECS=$(cat "$label.time")
}

# seconds_peak <label> <command>: as seconds, and the peak resident memory
# of the command (its largest process) in kilobytes into $PEAK_KB.
seconds_peak() {
  label=$1
  /usr/bin/time -f '%e %M' -o "$label.time" sh -c "$2"
  SECS=$(cut -d' ' -f1 "$label.time")
  PEAK_KB=$(cut -d' ' -f2 "$label.time")
}

# mbs <bytes> <seconds>: megabytes per second.
mbs() { echo "$1 / 1000000 / $2" | bc -l; }

# order_records <n> [double]: n bar-separated records (long, string(10),
# decimal(18,2), date, and a double when asked), the same every run.
order_records() {
  awk -v n="$1" -v dbl="${2:-}" 'BEGIN {
    srand(42); c = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (i = 0; i < n; i++) {
      s = ""; for (k = 0; k < 10; k++) s = s substr(c, int(rand() * 62) + 1, 1);
      printf "%d|%s|%d.%02d|%04d-%02d-%02d", int(rand() * 2e9) - 1e9, s,
             int(rand() * 2e6) - 1e6, int(rand() * 100),
             1970 + int(rand() * 60), 1 + int(rand() * 12), 1 + int(rand() * 28)
      if (dbl != "") printf "|%.17g", (rand() - 0.5) * 1e6
      printf "\n"
    }
  }'
}

# allowed_cpus: the CPUs this process may run on, one comma-separated list
# ("0,1,2,3"), from /proc/self/status.
allowed_cpus() {
  awk '/^Cpus_allowed_list/ { n = split($2, part, ",");
    for (i = 1; i <= n; i++) { if (split(part[i], r, "-") == 1) r[2] = r[1];
      for (c = r[1]; c <= r[2]; c++) list = list (list == "" ? "" : ",") c } }
    END { print list }' /proc/self/status
}
