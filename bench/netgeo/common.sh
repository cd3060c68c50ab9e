# Shared by the netgeod benchmarks (sourced): a temp dir and the processes started, both gone
# when the script ends, and the wait for a server to answer.

# Ends the script when one of the tools is missing, with the hint how to get them.
require_tools() { # hint tool...
    local hint=$1
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing: $tool ($hint)" >&2; exit 1; }
    done
}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits until the URL path answers on a loopback port, at most tries tenths of a second.
wait_for_port() { # port path tries
    for _ in $(seq "$3"); do
        curl -s -o /dev/null "http://127.0.0.1:$1$2" && return 0
        sleep 0.1
    done
    echo "nothing answers on port $1" >&2
    exit 1
}
