#!/usr/bin/env bash
# Wall time of a whole route search (the probe thread, names on) against
# `traceroute -I -q 1 -N 1` on the namespace route of tests/support/netns/topology.sh, both
# run from the client namespace in turn. The search pauses 2 x 200 ms at the destination
# by design, so the ratio is taken against traceroute's time plus 400 ms (goal: <= 1.1).
#
#   trace_vs_traceroute.sh PROBE_HELPER [RUNS]      (as root; needs ip, nft, traceroute:
#                                                    scripts/setup.sh --bench installs it)
set -euo pipefail

helper=${1:?path of probe_helper}
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
topology="$here/../../tests/support/netns/topology.sh"
prefix="tmb$$-0"

cleanup() { bash "$topology" down "$prefix"; }
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

measure() { # label, then the topology variant ("loud": every hop answers; "": r3 silent)
    local label=$1 variant=$2
    bash "$topology" down "$prefix"
    bash "$topology" up "$prefix" $variant
    local ns="$prefix-c" ours=() inner=() theirs=()
    for ((i = 0; i < runs; i++)); do
        local t0 t1 out
        t0=$(now_ms)
        out=$(ip netns exec "$ns" "$helper" trace ziel.tracemap.test)
        t1=$(now_ms)
        grep -q '^SLOT 50 203.0.113.2$' <<<"$out" || { echo "search did not arrive: $out" >&2; exit 1; }
        ours+=($((t1 - t0)))
        inner+=("$(sed -n 's/^MS //p' <<<"$out")")

        t0=$(now_ms)
        out=$(ip netns exec "$ns" traceroute -I -q 1 -N 1 ziel.tracemap.test)
        t1=$(now_ms)
        grep -q 'ziel.tracemap.test (203.0.113.2)' <<<"$out" || { echo "traceroute: $out" >&2; exit 1; }
        theirs+=($((t1 - t0)))
    done
    local m_ours m_inner m_theirs
    m_ours=$(printf '%s\n' "${ours[@]}" | median)
    m_inner=$(printf '%s\n' "${inner[@]}" | median)
    m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
    echo "$label ($runs runs)"
    echo "  probe thread:        median ${m_ours} ms (process included; thread alone ${m_inner} ms)   runs: ${ours[*]}"
    echo "  traceroute -I:       median ${m_theirs} ms   runs: ${theirs[*]}"
    awk -v a="$m_ours" -v b="$m_theirs" \
        'BEGIN {printf "  ratio: %.3f against traceroute + 400 ms (%.3f against traceroute alone)\n", a / (b + 400), a / b}'
}

measure "5 hops, every hop answers" loud
measure "5 hops, r3 silent (both wait out its time-out)" ""
