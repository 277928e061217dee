#!/bin/sh
# Runs a test in a network namespace of its own: loopback only, with multicast routed over it, so
# SSDP and probes never reach a real network. The default route over loopback gives every address
# a route (nothing can leave: loopback is the only interface). Without namespaces the test runs as
# it is and skips.
if unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && ip route add 239.0.0.0/8 dev lo src 127.0.0.1 && ip route add default dev lo && exec "$@"' sh "$@"
fi
exec "$@"
