#!/usr/bin/env bash
# Builds or removes the test route in network namespaces:
#
#   client 192.0.2.1 - r1 192.0.2.2 - r2 192.0.2.6 - r3 198.51.100.2 - r4 198.51.100.6
#          - ziel 203.0.113.2
#
# and the same route over IPv6, each link a /64 of 2001:db8::/32 (the router's side ::2
# towards the client):
#
#   client 2001:db8:0:1::1 - r1 2001:db8:0:1::2 - r2 2001:db8:0:2::2 - r3 2001:db8:0:3::2
#          - r4 2001:db8:0:4::2 - ziel 2001:db8:0:5::2
#
# Every router forwards and answers without rate limit; r3 drops its own time-exceeded
# messages of both families (a silent hop) unless "loud" is given; r1 holds
# 203.0.113.64/26 and 2001:db8:0:99::/64 unreachable. Names for the client namespace come
# from /etc/netns/PREFIX-c/hosts (r4 has none): ziel.tracemap.test has addresses of both
# families, ziel6.tracemap.test only the IPv6 one. Its resolver points at its own loopback,
# where nothing answers, so no query leaves it.
#
#   topology.sh up PREFIX [loud]     namespaces PREFIX-c, -r1 .. -r4, -d
#   topology.sh down PREFIX
#   topology.sh sweep STEM           removes STEM<pid>-* of processes that are gone
set -euo pipefail

cmd=${1:?up, down or sweep}
p=${2:?prefix}
NAMES=(c r1 r2 r3 r4 d)

down() {
    for n in "${NAMES[@]}"; do
        ip netns del "$p-$n" 2>/dev/null || true
        rm -rf "/etc/netns/$p-$n"
    done
}

case "$cmd" in
down)
    down
    exit 0
    ;;
sweep)
    for ns in $(ip netns list | awk '{print $1}' | grep "^$p[0-9]*-" || true); do
        pid=${ns#"$p"}
        pid=${pid%%-*}
        if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
            ip netns del "$ns" 2>/dev/null || true
            rm -rf "/etc/netns/$ns"
        fi
    done
    exit 0
    ;;
up) ;;
*)
    echo "unknown command $cmd" >&2
    exit 2
    ;;
esac

trap down ERR

for n in "${NAMES[@]}"; do
    ip netns add "$p-$n"
    # IPv6 on, without duplicate address detection: no address waits to become usable.
    ip netns exec "$p-$n" sysctl -q -w net.ipv6.conf.all.disable_ipv6=0 \
        net.ipv6.conf.default.disable_ipv6=0 net.ipv6.conf.all.accept_dad=0 \
        net.ipv6.conf.default.accept_dad=0
    ip -n "$p-$n" link set lo up
done

# neighbour NS IF ADDR PEER_NS PEER_IF: ADDR is the peer's, a permanent neighbour entry (the
# first neighbour solicitation of a new link can go unanswered for a second)
neighbour() {
    local mac
    mac=$(ip -n "$p-$4" -br link show dev "$5" | awk '{print $3}')
    ip -n "$p-$1" -6 neigh replace "$3" lladdr "$mac" dev "$2" nud permanent
}

# link NS_A IF_A ADDR_A NS_B IF_B ADDR_B NET6: NET6::1 on side A, NET6::2 on side B (without
# duplicate address detection, so that they are usable at once)
link() {
    ip -n "$p-$1" link add "$2" type veth peer name "$5" netns "$p-$4"
    ip -n "$p-$1" addr add "$3" dev "$2"
    ip -n "$p-$4" addr add "$6" dev "$5"
    ip -n "$p-$1" addr add "$7::1/64" dev "$2" nodad
    ip -n "$p-$4" addr add "$7::2/64" dev "$5" nodad
    ip -n "$p-$1" link set "$2" up
    ip -n "$p-$4" link set "$5" up
    neighbour "$1" "$2" "$7::2" "$4" "$5"
    neighbour "$4" "$5" "$7::1" "$1" "$2"
}
link c e0 192.0.2.1/30 r1 e0 192.0.2.2/30 2001:db8:0:1
link r1 e1 192.0.2.5/30 r2 e0 192.0.2.6/30 2001:db8:0:2
link r2 e1 198.51.100.1/30 r3 e0 198.51.100.2/30 2001:db8:0:3
link r3 e1 198.51.100.5/30 r4 e0 198.51.100.6/30 2001:db8:0:4
link r4 e1 203.0.113.1/24 d e0 203.0.113.2/24 2001:db8:0:5

ip -n "$p-c" route add default via 192.0.2.2
ip -n "$p-r1" route add default via 192.0.2.6
ip -n "$p-r2" route add default via 198.51.100.2
ip -n "$p-r2" route add 192.0.2.0/30 via 192.0.2.5
ip -n "$p-r1" route add unreachable 203.0.113.64/26
ip -n "$p-r3" route add default via 198.51.100.6
ip -n "$p-r3" route add 192.0.2.0/24 via 198.51.100.1
ip -n "$p-r4" route add 192.0.2.0/24 via 198.51.100.5
ip -n "$p-r4" route add 198.51.100.0/30 via 198.51.100.5
ip -n "$p-d" route add default via 203.0.113.1

ip -n "$p-c" -6 route add default via 2001:db8:0:1::2
ip -n "$p-r1" -6 route add default via 2001:db8:0:2::2
ip -n "$p-r1" -6 route add unreachable 2001:db8:0:99::/64
ip -n "$p-r2" -6 route add default via 2001:db8:0:3::2
ip -n "$p-r2" -6 route add 2001:db8:0:1::/64 via 2001:db8:0:2::1
ip -n "$p-r3" -6 route add default via 2001:db8:0:4::2
ip -n "$p-r3" -6 route add 2001:db8:0:1::/64 via 2001:db8:0:3::1
ip -n "$p-r3" -6 route add 2001:db8:0:2::/64 via 2001:db8:0:3::1
ip -n "$p-r4" -6 route add 2001:db8:0:1::/64 via 2001:db8:0:4::1
ip -n "$p-r4" -6 route add 2001:db8:0:2::/64 via 2001:db8:0:4::1
ip -n "$p-r4" -6 route add 2001:db8:0:3::/64 via 2001:db8:0:4::1
ip -n "$p-d" -6 route add default via 2001:db8:0:5::1

for n in r1 r2 r3 r4; do
    ip netns exec "$p-$n" sysctl -q -w net.ipv4.ip_forward=1 net.ipv4.icmp_ratelimit=0 \
        net.ipv6.conf.all.forwarding=1 net.ipv6.icmp.ratelimit=0
done
ip netns exec "$p-d" sysctl -q -w net.ipv4.icmp_ratelimit=0 net.ipv6.icmp.ratelimit=0

if [ "${3:-}" != loud ]; then
    ip netns exec "$p-r3" nft -f - <<'NFT'
table ip tracemap_test {
    chain out {
        type filter hook output priority 0; policy accept;
        icmp type time-exceeded drop
    }
}
table ip6 tracemap_test6 {
    chain out {
        type filter hook output priority 0; policy accept;
        icmpv6 type time-exceeded drop
    }
}
NFT
fi

mkdir -p "/etc/netns/$p-c"
cat >"/etc/netns/$p-c/hosts" <<'HOSTS'
127.0.0.1 localhost
192.0.2.1 client.tracemap.test
192.0.2.2 r1.tracemap.test
192.0.2.6 r2.tracemap.test
198.51.100.2 r3.tracemap.test
203.0.113.2 ziel.tracemap.test ziel
2001:db8:0:1::1 client.tracemap.test
2001:db8:0:1::2 r1.tracemap.test
2001:db8:0:2::2 r2.tracemap.test
2001:db8:0:3::2 r3.tracemap.test
2001:db8:0:5::2 ziel6.tracemap.test ziel.tracemap.test
HOSTS
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$p-c/resolv.conf"
