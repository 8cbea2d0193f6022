#!/usr/bin/env bash
# The import's speed at every pitch: ten seconds of one tone as the game plays it (44.1 kHz),
# for tones from 60 Hz to 15 kHz, imported by tonebank-cli and tracked by aubiopitch (yinfft, a
# hop of one word), each the best CPU time (user + system) of five runs of the whole process.
# Each tone is timed as exported and as a recording may hold it: 100 frames of silence before
# it, its first 100 frames cut, and white noise 20 dB below it. With --instructions, each
# process's instruction count under callgrind (one run; steady however busy the machine is)
# stands in for its CPU time.
# Usage: bench/import_speed.sh [BUILD_DIR] [--instructions]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
instructions=0
for option in "$@"; do
    case "$option" in
        --instructions) instructions=1 ;;
        *) build=$option ;;
    esac
done
cli=$build/app/tonebank-cli
command -v aubiopitch >/dev/null || { echo "import_speed: aubiopitch is missing (aubio-tools)"; exit 1; }
command -v sox >/dev/null || { echo "import_speed: sox is missing"; exit 1; }
if ((instructions)); then
    command -v valgrind >/dev/null || { echo "import_speed: valgrind is missing"; exit 1; }
fi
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

# Millions of instructions that a command runs, under callgrind.
instruction_count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ {printf "%.0f", $NF / 1e6}'
}

measure() {
    if ((instructions)); then instruction_count "$@"; else best_cpu "$@"; fi
}

# The tone as a recording may hold it: as exported, silence before, its start cut, or noise.
make_kind() {
    local kind=$1 export=$2 out=$3
    case "$kind" in
        export) cp "$export" "$out" ;;
        silence) sox "$export" "$out" pad 100s 0 ;;
        cut) sox "$export" "$out" trim 100s ;;
        noise)
            # Uniform white noise of an RMS a tenth of the tone's (full scale has 1/sqrt(3)).
            local rms
            rms=$(sox "$export" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $3}')
            sox -R -m -v 1 "$export" -v 1 \
                "|sox -R $export -p synth whitenoise vol $(awk -v r="$rms" 'BEGIN{print sqrt(3) * r / 10}')" \
                "$out"
            ;;
    esac
}

unit=$( ((instructions)) && echo "M instr" || echo "s")
kinds=(export silence cut noise)
printf '%-8s %-8s %-8s %-14s %-16s\n' "tone" "divisor" "kind" "import ($unit)" "aubiopitch ($unit)"
declare -A ours
for hz in 60 250 1000 4000 8000 15000; do
    divisor=$(awk -v hz="$hz" 'BEGIN{printf "%d", 1193180 / hz + 0.5}')
    printf 'tonebank-text 1\nsound 1 "TONE" 0 0\n%s*1456\n' "$divisor" >"$work/tone.txt"
    "$cli" build "$work/tone.txt" -o "$work/tone.ck1" >/dev/null
    "$cli" export "$work/tone.ck1" 1 -o "$work/export.wav" --rate 44100 >/dev/null
    for kind in "${kinds[@]}"; do
        make_kind "$kind" "$work/export.wav" "$work/tone.wav"
        mine=$(measure "$cli" import "$work/tone.ck1" 1 "$work/tone.wav")
        theirs=$(measure aubiopitch -i "$work/tone.wav" -p yinfft -B 1024 -H 303)
        ours[$hz-$kind]=$mine
        slower=$(awk -v a="$mine" -v b="$theirs" 'BEGIN{if (a >= b) print "  (not below aubiopitch)"}')
        printf '%-8s %-8s %-8s %-14s %-16s%s\n' "$hz Hz" "$divisor" "$kind" "$mine" "$theirs" "$slower"
    done
done
printf '\n8 kHz against 1 kHz:'
for kind in "${kinds[@]}"; do
    printf ' %s %s' "$kind" "$(awk -v a="${ours[8000-$kind]}" -v b="${ours[1000-$kind]}" \
        'BEGIN{printf "%.2fx", (b > 0 ? a / b : 0)}')"
done
printf '\n'
