#!/bin/sh
# Runs a test on a computer wired straight to a TV, with no default route: a network namespace of
# its own whose only link is a veth pair (veth-app, 169.254.77.1/24) to a second namespace, the TV's
# side (veth-tv, 169.254.77.2/24), which the test enters through $HALVORANE_TV_NETNS to open the
# TV's sockets. Both namespaces end with the test. Needs root; where the namespaces cannot be made
# the test is skipped (exit 77), never run in the host's network.
skip() {
    echo "SKIP: $1"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "making network namespaces needs root"
unshare -n true 2>/dev/null || skip "network namespaces cannot be made here"
exec unshare -n sh -c '
    skip() {
        [ -n "$tv" ] && kill "$tv"
        echo "SKIP: $1"
        exit 77
    }
    tv=
    ip link set lo up || skip "no loopback in the namespace"
    # The TV side lives as long as this shell, and no longer even when the shell is killed.
    setpriv --pdeathsig KILL unshare -n sleep 86400 &
    tv=$!
    tries=0
    while [ "$(readlink /proc/$tv/ns/net)" = "$(readlink /proc/self/ns/net)" ]; do
        tries=$((tries + 1))
        [ $tries -le 250 ] || skip "the TV side did not get a namespace"
        sleep 0.02
    done
    ip link add veth-app type veth peer name veth-tv netns "$tv" || skip "no veth pair"
    ip addr add 169.254.77.1/24 dev veth-app && ip link set veth-app up || skip "veth-app not set up"
    nsenter -t "$tv" -n sh -c "ip link set lo up && ip addr add 169.254.77.2/24 dev veth-tv &&
        ip link set veth-tv up" || skip "veth-tv not set up"
    HALVORANE_TV_NETNS=/proc/$tv/ns/net "$@"
    status=$?
    kill "$tv"
    wait "$tv" 2>/dev/null
    exit $status
' sh "$@"
