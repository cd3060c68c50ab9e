#!/usr/bin/env bash
# Sets up, builds and runs every test, then lists each skipped test with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cd build
results=Testing/ctest-results.xml
rm -f "$results"
status=0
ctest --output-on-failure --output-junit "$results" -j"$(nproc)" "$@" || status=$?

# A skipped test says why: GoogleTest on the line after "Skipped", our scripts on a line
# that begins "SKIPPED:".
if [ -f "$results" ]; then
    awk '
        function unescape(s) {
            gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
            gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
        }
        /<testcase / {
            skipped = index($0, "status=\"notrun\"") > 0
            match($0, /name="[^"]*"/); name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
            reason = ""; next_is_reason = 0
        }
        { line = $0; sub(/^[ \t]*<system-out>/, "", line) }
        skipped && next_is_reason && reason == "" { reason = line }
        skipped && line ~ /: Skipped$/ { next_is_reason = 1 }
        skipped && line ~ /^SKIPPED: / && reason == "" { reason = substr(line, 10) }
        skipped && /<\/testcase>/ {
            if (count++ == 0) print "\nSkipped tests:"
            print "  " name ": " (reason == "" ? "(no reason given)" : unescape(reason))
        }
    ' "$results"
fi
exit "$status"
