#!/usr/bin/env bash
# The import's speed at every pitch: ten seconds of one tone as the game plays it (44.1 kHz),
# for tones from 60 Hz to 15 kHz, imported by tonebank-cli and tracked by aubiopitch (yinfft, a
# hop of one word), each the best CPU time (user + system) of five runs of the whole process.
# Usage: bench/import_speed.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/release}/app/tonebank-cli
command -v aubiopitch >/dev/null || { echo "import_speed: aubiopitch is missing (aubio-tools)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The best CPU seconds of five runs of a command.
best_cpu() {
    local best=""
    for _ in 1 2 3 4 5; do
        local t
        t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | awk '{print $1 + $2}')
        if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a < b)}'; then best=$t; fi
    done
    echo "$best"
}

printf '%-8s %-8s %-14s %-14s\n' "tone" "divisor" "import (s)" "aubiopitch (s)"
for hz in 60 250 1000 4000 8000 15000; do
    divisor=$(awk -v hz="$hz" 'BEGIN{printf "%d", 1193180 / hz + 0.5}')
    printf 'tonebank-text 1\nsound 1 "TONE" 0 0\n%s*1456\n' "$divisor" >"$work/tone.txt"
    "$cli" build "$work/tone.txt" -o "$work/tone.ck1" >/dev/null
    "$cli" export "$work/tone.ck1" 1 -o "$work/tone.wav" --rate 44100 >/dev/null
    ours=$(best_cpu "$cli" import "$work/tone.ck1" 1 "$work/tone.wav")
    theirs=$(best_cpu aubiopitch -i "$work/tone.wav" -p yinfft -B 1024 -H 303)
    printf '%-8s %-8s %-14s %-14s\n' "$hz Hz" "$divisor" "$ours" "$theirs"
done
