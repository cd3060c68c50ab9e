#!/usr/bin/env bash
# Requests per second through HAProxy (packaging/haproxy/netgeod.cfg as it ships, its server
# lines cut to 1, 2 or 3) in front of that many netgeod replicas, against one netgeod asked
# directly, all on loopback in the same run, measured with wrk (2 threads, 50 connections,
# 5 s) in alternation, three rounds; prints the medians and their ratios to the direct one,
# and the load average before and after.
#
# Usage: bench/netgeo/netgeo-haproxy.sh [BUILD_DIR]   (default: build)
# Needs: wrk, haproxy, curl and the built netgeod; no root. HAProxy runs in the foreground
# with its own admin socket in a temp dir; a system haproxy is left alone.
set -euo pipefail

build=${1:-build}
netgeod=$build/bin/netgeod
config=$(dirname "$0")/../../packaging/haproxy/netgeod.cfg
rounds=3
replica_ports=(18581 18582 18583)
direct_port=18580
front_port=18590
target="/perl/netgeo.cgi?method=getLatLong&target=193.99.144.80"

haproxy=$(command -v haproxy || echo /usr/sbin/haproxy)
source "$(dirname "$0")/common.sh"
require_tools "apt-get install wrk haproxy" wrk curl "$haproxy" "$netgeod"

# Every netgeod as netgeod@.service runs it (one thread per core), without name look-ups
# (no DNS query leaves the machine).
for port in "$direct_port" "${replica_ports[@]}"; do
    "$netgeod" --listen 127.0.0.1:"$port" --no-hostnames 2>>"$work/netgeod.log" &
    pids+=($!)
    wait_for_port "$port" /healthz 100
done
curl -s "http://127.0.0.1:$direct_port$target" >"$work/reply.txt"

# The shipped configuration with its server lines beyond the first N removed.
haproxy_pid=
start_haproxy() { # replicas
    sed -E "/^ +server netgeod[$(($1 + 1))-9] /d" "$config" >"$work/haproxy.cfg"
    NETGEO_HAPROXY_BIND=127.0.0.1:$front_port NETGEO_HAPROXY_SOCKET=$work/haproxy.sock \
        NETGEOD_SERVER1=127.0.0.1:${replica_ports[0]} NETGEOD_SERVER2=127.0.0.1:${replica_ports[1]} \
        NETGEOD_SERVER3=127.0.0.1:${replica_ports[2]} \
        "$haproxy" -db -f "$work/haproxy.cfg" 2>>"$work/haproxy.log" &
    haproxy_pid=$!
    wait_for_port $front_port /healthz 100
    curl -s "http://127.0.0.1:$front_port$target" | cmp -s - "$work/reply.txt" ||
        { echo "the reply through HAProxy differs from netgeod's" >&2; exit 1; }
}
stop_haproxy() {
    kill "$haproxy_pid"
    wait "$haproxy_pid" 2>/dev/null || true
}

# Requests per second; a run with failed requests or socket errors is reported on stderr.
rps() { # port
    local out
    out=$(wrk -t2 -c50 -d5s "http://127.0.0.1:$1$target")
    if grep -qE "Non-2xx|Socket errors" <<<"$out"; then
        echo "port $1: $(grep -E "Non-2xx|Socket errors" <<<"$out" | tr -s ' ')" >&2
    fi
    awk '/^Requests\/sec:/ { print $2 }' <<<"$out"
}

echo "reply: $(wc -c <"$work/reply.txt") bytes; cores: $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
direct_runs=()
declare -A proxy_runs=()
for round in $(seq $rounds); do
    direct_runs+=("$(rps $direct_port)")
    line="round $round: direct ${direct_runs[-1]}"
    for n in 1 2 3; do
        start_haproxy "$n"
        value=$(rps $front_port)
        stop_haproxy
        proxy_runs[$n]="${proxy_runs[$n]:-} $value"
        line="$line, HAProxy+$n $value"
    done
    echo "$line req/s"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
direct_median=$(median "${direct_runs[@]}")
echo "median: one netgeod directly $direct_median req/s"
for n in 1 2 3; do
    # shellcheck disable=SC2086
    m=$(median ${proxy_runs[$n]})
    awk -v n="$n" -v a="$m" -v b="$direct_median" \
        'BEGIN { printf "median: HAProxy + %d replica(s) %s req/s, ratio to direct %.2f\n", n, a, a / b }'
done
echo "On $(nproc) cores, wrk, HAProxy and every replica share the same CPUs: a replica adds"
echo "no core, and HAProxy's hop (parse, forward, parse the reply) costs CPU of its own."
