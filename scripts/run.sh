#!/usr/bin/env bash
# Sets up, builds what the program needs, and starts Tracemap.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --run
exec build/bin/tracemap "$@"
