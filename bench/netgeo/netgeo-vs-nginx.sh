#!/usr/bin/env bash
# Requests per second of netgeod against nginx serving a static reply of the same size,
# both on loopback, measured with wrk (2 threads, 50 connections, 5 s) in alternation.
# Then in-process look-ups against bare libmaxminddb look-ups.
#
# Usage: bench/netgeo/netgeo-vs-nginx.sh [BUILD_DIR]   (default: build)
# Needs: wrk, nginx (nginx-light), unshare, the built netgeod and netgeo_lookup_bench; run as
# root (nginx is started with a private configuration, in the foreground, files in a temp
# dir; netgeod in a mount namespace of its own, with a hosts file that names the target).
set -euo pipefail

build=${1:-build}
netgeod=$build/bin/netgeod
lookup_bench=$build/bin/netgeo_lookup_bench
rounds=3
netgeo_port=18480
nginx_port=18481
target="/perl/netgeo.cgi?method=getLatLong&target=193.99.144.80"

source "$(dirname "$0")/common.sh"
require_tools "scripts/setup.sh --bench installs the peers" wrk nginx curl unshare "$netgeod" \
    "$lookup_bench"

# netgeod looks up the target's reverse name, once, and answers from its cache after that.
# The name comes from a hosts file of its own (a private mount namespace, where the resolver
# asks only loopback), so no DNS query leaves the machine: a backbone router's name, which
# places the target in Frankfurt.
printf '127.0.0.1 localhost\n193.99.144.80 ae-2-3602.ear4.Frankfurt1.Level3.net\n' >"$work/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
unshare --mount --propagation private sh -c \
    'mount --bind "$1" /etc/hosts && mount --bind "$2" /etc/resolv.conf && shift 2 && exec "$@"' \
    sh "$work/hosts" "$work/resolv.conf" \
    "$netgeod" --listen 127.0.0.1:$netgeo_port 2>"$work/netgeod.log" &
pids+=($!)
wait_for_port $netgeo_port / 50

# nginx answers with netgeod's own reply, byte for byte, from its configuration.
curl -s "http://127.0.0.1:$netgeo_port$target" >"$work/reply.txt"
grep -q '^LOOKUP_TYPE: hostname' "$work/reply.txt" ||
    { echo "netgeod did not place the target by its name:" >&2; cat "$work/reply.txt" >&2; exit 1; }
body=$(sed -e 's/\r$/\\r\\n/' "$work/reply.txt" | tr -d '\n')
workers=$(nproc)
mkdir -p "$work/nginx"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes $workers;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    keepalive_requests 1000000;
    server {
        listen 127.0.0.1:$nginx_port;
        location = /perl/netgeo.cgi {
            default_type text/plain;
            return 200 "$body";
        }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx.conf" &
pids+=($!)
wait_for_port $nginx_port / 50

curl -s "http://127.0.0.1:$nginx_port$target" | cmp -s - "$work/reply.txt" ||
    { echo "nginx's reply differs from netgeod's" >&2; exit 1; }
echo "reply: $(wc -c <"$work/reply.txt") bytes; netgeod threads: $workers, nginx workers: $workers"

rps() { # port
    wrk -t2 -c50 -d5s "http://127.0.0.1:$1$target" | awk '/^Requests\/sec:/ { print $2 }'
}

netgeo_runs=()
nginx_runs=()
for round in $(seq $rounds); do
    netgeo_runs+=("$(rps $netgeo_port)")
    nginx_runs+=("$(rps $nginx_port)")
    echo "round $round: netgeod ${netgeo_runs[-1]} req/s, nginx ${nginx_runs[-1]} req/s"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
netgeo_median=$(median "${netgeo_runs[@]}")
nginx_median=$(median "${nginx_runs[@]}")
echo "median: netgeod $netgeo_median req/s, nginx $nginx_median req/s"
awk -v a="$netgeo_median" -v b="$nginx_median" \
    'BEGIN { printf "ratio netgeod / nginx: %.2f (goal at least 0.95)\n", a / b }'

echo
"$lookup_bench"
