#!/bin/sh
# Mapping function library: SHA-256 and MD5 of one 1 GiB value and of 10
# million 64-byte values, next to coreutils sha256sum/md5sum over a 1 GiB file
# (page-cached) and `openssl speed -evp sha256|md5 -bytes 64`; RSA-2048
# OAEP encryptions and decryptions per second next to `openssl speed rsa2048`
# (public-key verify and private-key sign operations). One run, figures and
# ratios (kiv / reference) on standard output.
# Usage: bench/functions_benchmark.sh [build dir] [MiB] [values] [rsa ops]
#   (defaults: the build tree next to this script's directory, 1024,
#   10000000, 2000)
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
mib=${2:-1024}
values=${3:-10000000}
rsaops=${4:-2000}
driver=$build/tests/functions_bench
[ -x "$driver" ] || { echo "no $driver (build with tests)" >&2; exit 1; }
command -v openssl > /dev/null || { echo "no openssl" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv_functions_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

now() { date +%s.%N; }
# seconds of one run of "$@", output to /dev/null
timed() {
  t0=$(now)
  "$@" > /dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

"$driver" digest "$mib" > "$work/digest"
"$driver" values "$values" > "$work/values"
head -c $((mib * 1048576)) /dev/urandom > "$work/big"
cat "$work/big" > /dev/null
sha_core=$(timed sha256sum "$work/big")
md5_core=$(timed md5sum "$work/big")
rm -f "$work/big"

# openssl speed prints bytes per second (in thousands, "k") for 64-byte blocks.
speed64() {
  openssl speed -seconds 3 -evp "$1" -bytes 64 2> /dev/null |
    awk -v a="$1" '$1 == a { v = $2; sub(/k$/, "", v); print v * 1000 / 64 }'
}
sha_ossl=$(speed64 sha256)
md5_ossl=$(speed64 md5)

openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/key.pem" 2> /dev/null
openssl pkey -in "$work/key.pem" -pubout -outform DER -out "$work/pub.der"
openssl pkcs8 -topk8 -nocrypt -outform DER -in "$work/key.pem" -out "$work/priv.der"
"$driver" rsa "$work/pub.der" "$work/priv.der" "$rsaops" > "$work/rsa"
# "rsa 2048 bits  sign  verify  sign/s  verify/s"
openssl speed -seconds 3 rsa2048 2> /dev/null | awk '$1 == "rsa" && $2 == "2048" { print $6, $7 }' > "$work/ossl_rsa"

awk -v mib="$mib" -v shac="$sha_core" -v md5c="$md5_core" -v shao="$sha_ossl" -v md5o="$md5_ossl" '
  FILENAME ~ /digest$/ { s[$1] = $2; next }
  FILENAME ~ /values$/ { s[$1] = $2; n[$1] = $3; next }
  FILENAME ~ /\/rsa$/ { s[$1] = $2; n[$1] = $3; next }
  FILENAME ~ /ossl_rsa$/ { sign = $1; verify = $2; next }
  END {
    printf "%-34s %12s %12s %8s\n", "measurement", "kiv", "reference", "ratio"
    printf "%-34s %9.0f MB/s %9.0f MB/s %8.2f   (sha256sum)\n", "SHA-256, one " mib " MiB value",
      mib * 1.048576 / s["sha256_whole"], mib * 1.048576 / shac, shac / s["sha256_whole"]
    printf "%-34s %9.0f MB/s %9.0f MB/s %8.2f   (md5sum)\n", "MD5, one " mib " MiB value",
      mib * 1.048576 / s["md5_whole"], mib * 1.048576 / md5c, md5c / s["md5_whole"]
    v = n["sha256_values"] / s["sha256_values"]
    printf "%-34s %10.0f/s %10.0f/s %8.2f   (openssl speed -evp sha256 -bytes 64)\n",
      "SHA-256, " n["sha256_values"] " 64-byte values", v, shao, v / shao
    v = n["md5_values"] / s["md5_values"]
    printf "%-34s %10.0f/s %10.0f/s %8.2f   (openssl speed -evp md5 -bytes 64)\n",
      "MD5, " n["md5_values"] " 64-byte values", v, md5o, v / md5o
    v = n["rsa_encrypt"] / s["rsa_encrypt"]
    printf "%-34s %10.0f/s %10.0f/s %8.2f   (openssl speed rsa2048 verify/s)\n", "RSA-2048 OAEP encrypt", v, verify, v / verify
    v = n["rsa_decrypt"] / s["rsa_decrypt"]
    printf "%-34s %10.0f/s %10.0f/s %8.2f   (openssl speed rsa2048 sign/s)\n", "RSA-2048 OAEP decrypt", v, sign, v / sign
  }' "$work/digest" "$work/values" "$work/rsa" "$work/ossl_rsa"
