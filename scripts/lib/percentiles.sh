# shellcheck shell=bash
# The median and the 99th percentile as the benchmarks report them: of N numbers sorted,
# the one at rank floor(N * fraction) + 1, the largest when that passes the end.
# usage: ... | percentiles      (numbers one a line; prints "P50 P99 COUNT", "- - 0" for none)
percentiles() {
    sort -n | awk '{ v[NR] = $1 }
        function at(f,   i) { i = int(NR * f) + 1; return v[i > NR ? NR : i] }
        END { if (NR == 0) print "- - 0"; else print at(0.5), at(0.99), NR }'
}
