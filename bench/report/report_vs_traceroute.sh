#!/usr/bin/env bash
# Wall time of a route report with one round (`tracemap --report --rounds 1`, the whole
# program: start, probing, geolocation through its own NetGeo responder, the table) against
# `traceroute -I -q 1 -N 16` and `mtr -4 --report -c 1` on the namespace route of
# tests/support/netns/topology.sh, all run from the client namespace in turn, as root.
# Three routes: every hop answers; r3 silent (the window pays 5 s for it); r3 silent with
# 10 ms of delay on every link each way (netem), so that the round trips are those of a
# real route (about 100 ms to the destination) rather than a namespace's tenths of a
# millisecond. Goals: at most 1.2 x traceroute's time, less than mtr's, and no silent hop
# costing seconds.
#
#   report_vs_traceroute.sh TRACEMAP [RUNS]     (as root; needs ip, nft, tc, traceroute and
#                                                mtr: scripts/setup.sh --bench installs them)
set -euo pipefail

program=${1:?path of tracemap}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
topology="$here/../../tests/support/netns/topology.sh"
prefix="tmr$$-0"

cleanup() { bash "$topology" down "$prefix"; }
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# A delay of MS on both ends of every link; false where the kernel has no netem.
add_delay() {
    local ms=$1
    for pair in "c e0" "r1 e0" "r1 e1" "r2 e0" "r2 e1" "r3 e0" "r3 e1" "r4 e0" "r4 e1" "d e0"; do
        set -- $pair
        ip netns exec "$prefix-$1" tc qdisc add dev "$2" root netem delay "${ms}ms" 2>/dev/null ||
            return 1
    done
}

measure() { # label, topology variant ("loud" or ""), delay in ms (0: none)
    local label=$1 variant=$2 delay=$3
    bash "$topology" down "$prefix"
    bash "$topology" up "$prefix" $variant
    if [ "$delay" != 0 ] && ! add_delay "$delay"; then
        echo "$label: skipped, this kernel has no netem (sch_netem)"
        return 0
    fi
    local ns="$prefix-c" ours=() tr=() mt=()
    for ((i = 0; i < runs; i++)); do
        local t0 t1 out
        t0=$(now_ms)
        out=$(ip netns exec "$ns" "$program" --report --rounds 1 ziel.tracemap.test)
        t1=$(now_ms)
        grep -q '^5 203\.0\.113\.2 ' <<<"$out" || { echo "report did not arrive: $out" >&2; exit 1; }
        ours+=($((t1 - t0)))

        t0=$(now_ms)
        out=$(ip netns exec "$ns" traceroute -I -q 1 -N 16 ziel.tracemap.test)
        t1=$(now_ms)
        grep -q 'ziel.tracemap.test (203.0.113.2)' <<<"$out" || { echo "traceroute: $out" >&2; exit 1; }
        tr+=($((t1 - t0)))

        t0=$(now_ms)
        out=$(ip netns exec "$ns" mtr -4 --report -c 1 ziel.tracemap.test)
        t1=$(now_ms)
        grep -q 'ziel.tracemap.test' <<<"$out" || { echo "mtr: $out" >&2; exit 1; }
        mt+=($((t1 - t0)))
    done
    local m_ours m_tr m_mt
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_tr=$(printf '%s\n' "${tr[@]}" | median)
    m_mt=$(printf '%s\n' "${mt[@]}" | median)
    echo "$label ($runs runs, load $(cut -d' ' -f1 /proc/loadavg))"
    echo "  tracemap --report --rounds 1:   median ${m_ours} ms   runs: ${ours[*]}"
    echo "  traceroute -I -q 1 -N 16:       median ${m_tr} ms   runs: ${tr[*]}"
    echo "  mtr -4 --report -c 1:           median ${m_mt} ms   runs: ${mt[*]}"
    awk -v a="$m_ours" -v b="$m_tr" -v c="$m_mt" \
        'BEGIN {printf "  ratio against traceroute: %.2f (goal <= 1.2); against mtr: %.2f (goal < 1)\n", a / b, a / c}'
}

# What the program costs before it probes anything: its start and the geolocation of a
# saved route of the same five hops (no probe at all), for reading the ratios.
startup() {
    local t0 t1 file
    file=$(mktemp --suffix=.json)
    ip netns exec "$prefix-c" "$program" --report --rounds 1 --format json ziel.tracemap.test >"$file"
    t0=$(now_ms)
    "$program" --version >/dev/null
    t1=$(now_ms)
    echo "  for reading: tracemap --version $((t1 - t0)) ms; a saved route of these hops located afresh $(
        t0=$(now_ms); ip netns exec "$prefix-c" "$program" --report "$file" >/dev/null; echo $(($(now_ms) - t0))) ms"
    rm -f "$file"
}

measure "5 hops, every hop answers" loud 0
measure "5 hops, r3 silent" "" 0
startup
measure "5 hops, r3 silent, 10 ms delay on every link each way" "" 10
