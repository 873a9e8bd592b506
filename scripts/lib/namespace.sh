# A private network namespace with loopback only. The tests, the demo and the benchmarks
# run everything they start inside one, so that nothing can reach another host.
#
# usage: in_private_network COMMAND...        runs COMMAND inside a fresh namespace
#        exec_in_private_network COMMAND...   this shell becomes COMMAND inside one
#
# Without root a user namespace owns the network namespace. Inside, loopback starts down:
# `ip link set lo up` first.
in_private_network() {
    if [ "$(id -u)" -eq 0 ]; then unshare -n "$@"; else unshare -rn "$@"; fi
}

exec_in_private_network() {
    if [ "$(id -u)" -eq 0 ]; then exec unshare -n "$@"; else exec unshare -rn "$@"; fi
}
