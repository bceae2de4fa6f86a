#!/bin/sh
# libkivanon: calls per second of kiv::anonymize_iban on German IBANs in each
# mode and of the byte-string class form on 20-byte texts, under a 16-byte and
# a 4 KiB salt file, next to `openssl speed -evp sha256` at the class form's
# hash input sizes (salt + text: 36 and 4116 bytes). One run, figures and
# ratios (kiv / openssl) on standard output.
# Usage: bench/anon_benchmark.sh [build dir] [calls]   (defaults: the build
#   tree next to this script's directory, 2000000)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
calls=${2:-2000000}
driver=$build/tests/anon_bench
[ -x "$driver" ] || { echo "no $driver (build with tests)" >&2; exit 1; }
command -v openssl > /dev/null || { echo "no openssl" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_anon_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

head -c 16 /dev/urandom > "$work/salt16"
head -c 4096 /dev/urandom > "$work/salt4k"
KIV_ANON_SALT_PATH="$work/salt16" "$driver" "$calls" > "$work/run16"
KIV_ANON_SALT_PATH="$work/salt4k" "$driver" "$calls" > "$work/run4k"

# openssl speed prints thousands of bytes per second for each block size.
speed() {
  openssl speed -seconds 3 -evp sha256 -bytes "$1" 2> /dev/null |
    awk -v n="$1" '$1 == "sha256" { v = $2; sub(/k$/, "", v); print v * 1000 / n }'
}
ossl36=$(speed 36)
ossl4116=$(speed 4116)

awk -v o36="$ossl36" -v o4k="$ossl4116" '
  FILENAME ~ /run16$/ { a[$1] = $3 / $2; next }
  FILENAME ~ /run4k$/ { b[$1] = $3 / $2; next }
  END {
    printf "%-52s %12s %12s %8s\n", "measurement", "kiv calls/s", "openssl/s", "ratio"
    split("iban_all iban_keep_country iban_keep_bank", m, " ")
    for (i = 1; i <= 3; i++)
      printf "%-52s %12.0f %12s %8s\n", "anonymize_iban DE, " m[i] " (16-byte salt)", a[m[i]], "", ""
    printf "%-52s %12.0f %12.0f %8.2f   (sha256, 36 bytes)\n", "class form, 20-byte text, 16-byte salt",
      a["class_form"], o36, a["class_form"] / o36
    printf "%-52s %12.0f %12.0f %8.2f   (sha256, 4116 bytes)\n", "class form, 20-byte text, 4 KiB salt",
      b["class_form"], o4k, b["class_form"] / o4k
  }' "$work/run16" "$work/run4k"
