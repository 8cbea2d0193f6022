#!/usr/bin/python3
"""How well `tonebank-cli import` reads words back from recordings, beside aubio's yin and yinfft.

Two steps, both deterministic for a given seed:

  import_accuracy.py generate --cli TONEBANK_CLI --out DIR [--game-bank FILE] [--demo-bank FILE]
      Writes the test set into DIR: every sound of both banks and of a bank of synthetic tones,
      exported with `export --as game` at 44.1 and 48 kHz, each then degraded one condition at a
      time (the start cut off the grid, silence put before it, white noise, a low-pass, a clock
      off its rate), and sines held four words at a time. DIR/manifest.json holds each file's
      true words, where its word 0 starts and how many frames a word spans.

  import_accuracy.py score --cli TONEBANK_CLI --set DIR [--jobs N] [--methods ours,yin,yinfft]
      Imports every file through the program into a scratch bank, reads the words back with
      `list --json`, runs aubio on the same file (yin and yinfft through its Python binding,
      yinfft again as the command-line aubiopitch), and prints one row per condition and method:
      the share of scored tone words within 1 % of the truth and exactly right, the share of
      words that swap silence and tone, and the CPU time per second of audio.

The truth is the bank's own words, so nothing here depends on how the import works inside.
"""

import argparse
import json
import math
import os
import re
import resource
import subprocess
import sys
import tempfile
import time
import wave
from multiprocessing import Pool

import numpy as np

TIMER_HZ = 1193180
WORD_CLOCKS = 8192
RATES_HZ = (44100, 48000)
# An export's word 0 starts this many frames into the file (the first edge's ringing before it).
EXPORT_LEAD_FRAMES = 16
# A divisor this large or larger holds no edge of its own within a word: only "this or more"
# can be read from it, so any answer in that range counts as right.
UNREADABLE_DIVISOR = 16383
SEED = 17

# The conditions, in the order the table shows them, with the highest tone each one scores.
CONDITIONS = (
    ("export", "exports as written", None),
    ("cut", "start cut 1-300 samples", None),
    ("silence", "silence of 1-300 samples before", None),
    ("noise", "white noise 20 dB below (tones < 8 kHz)", 8000.0),
    ("lowpass", "4th-order low-pass at 4 kHz (tones < 3 kHz)", 3000.0),
    ("sine", "sines of 150-300 Hz, 4 words each", None),
    ("rate", "clock off by up to 0.5 % (a capture)", None),
)


def word_frames(rate_hz):
    return WORD_CLOCKS * rate_hz / TIMER_HZ


def read_wav(path):
    with wave.open(path, "rb") as w:
        rate = w.getframerate()
        channels = w.getnchannels()
        if w.getsampwidth() != 2:
            raise ValueError(f"{path}: only 16-bit PCM is read here")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32)
    data = data.reshape(-1, channels).mean(axis=1) / 32768.0
    return data.astype(np.float32), rate


def write_wav(path, samples, rate_hz):
    pcm = np.clip(np.round(np.asarray(samples, dtype=np.float64) * 32768.0), -32768, 32767)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate_hz)
        w.writeframes(pcm.astype("<i2").tobytes())


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def bank_sounds(cli, bank):
    """(number, played words) of every sound in the bank, from `list --json`."""
    listing = json.loads(run([cli, "list", "--json", bank]).stdout)
    return [(s["number"], s["words"][: s["samples"]]) for s in listing]


# ---------------------------------------------------------------------------------------------
# The test set


def synthetic_bank_text(rng):
    """A bank of tones of our own: a sweep, held tones with gaps, low tones, high tones."""
    sounds = []
    sweep = np.geomspace(60, 30000, 240).round().astype(int)
    sounds.append(("SWEEP", list(sweep)))
    held = []
    while len(held) < 300:
        length = int(rng.integers(1, 5))
        value = 0 if rng.random() < 0.2 else int(np.exp(rng.uniform(np.log(100), np.log(16000))))
        held += [value] * length
    sounds.append(("HELD", held))
    low = []
    while len(low) < 200:
        low += [int(rng.integers(4000, 24000))] * int(rng.integers(2, 9))
    sounds.append(("LOW", low))
    high = [int(rng.integers(60, 400)) for _ in range(200)]
    sounds.append(("HIGH", high))
    fast = [int(rng.integers(200, 12000)) if rng.random() < 0.85 else 0 for _ in range(200)]
    sounds.append(("FAST", fast))
    lines = ["tonebank-text 1"]
    for number, (name, words) in enumerate(sounds, start=1):
        lines.append(f'sound {number} "{name}" 0 0')
        lines += ["off" if w == 0 else str(w) for w in words]
    return "\n".join(lines) + "\n"


def butterworth_lowpass_biquads(cutoff_hz, rate_hz):
    """The two biquads (b0, b1, b2, a1, a2) of a 4th-order Butterworth low-pass."""
    k = math.tan(math.pi * cutoff_hz / rate_hz)
    sections = []
    for q in (1.0 / (2 * math.cos(math.pi / 8)), 1.0 / (2 * math.cos(3 * math.pi / 8))):
        norm = 1.0 / (1.0 + k / q + k * k)
        b0 = k * k * norm
        sections.append((b0, 2 * b0, b0, 2 * (k * k - 1) * norm, (1 - k / q + k * k) * norm))
    return sections


def lowpass(samples, rate_hz, cutoff_hz=4000.0):
    import aubio

    out = np.asarray(samples, dtype=np.float32).copy()
    for section in butterworth_lowpass_biquads(cutoff_hz, rate_hz):
        f = aubio.digital_filter(3)
        f.set_biquad(*section)
        block = 4096
        padded = np.concatenate([out, np.zeros((-len(out)) % block, dtype=np.float32)])
        filtered = np.concatenate(
            # The filter hands back its own buffer, the same one at every call: copy it.
            [np.array(f(np.ascontiguousarray(padded[i : i + block]))) for i in range(0, len(padded), block)]
        )
        out = filtered[: len(out)].astype(np.float32)
    return out


def tone_level(samples, words, word0, rate_hz):
    """The RMS of the samples over the sound's tone words."""
    w = word_frames(rate_hz)
    parts = []
    for k, d in enumerate(words):
        if d == 0:
            continue
        a, b = int(round(word0 + k * w)), int(round(word0 + (k + 1) * w))
        parts.append(samples[max(a, 0) : max(b, 0)])
    joined = np.concatenate(parts) if parts else samples
    return float(np.sqrt(np.mean(np.square(joined, dtype=np.float64)))) if len(joined) else 0.0


def sine_file(rng, rate_hz, holds):
    """Sines held four words each (some holds silent), laid out as an export is."""
    w = word_frames(rate_hz)
    words = []
    for _ in range(holds):
        if rng.random() < 1 / 6:
            words += [0] * 4
        else:
            words += [int(round(TIMER_HZ / rng.uniform(150.0, 300.0)))] * 4
    total = int(math.ceil(EXPORT_LEAD_FRAMES + len(words) * w + 0.1 * rate_hz))
    freq = np.zeros(total)
    for k, d in enumerate(words):
        a = int(round(EXPORT_LEAD_FRAMES + k * w))
        b = int(round(EXPORT_LEAD_FRAMES + (k + 1) * w))
        freq[a:b] = 0.0 if d == 0 else TIMER_HZ / d
    phase = 2 * math.pi * np.cumsum(freq) / rate_hz
    samples = np.where(freq > 0, 0.5 * np.sin(phase), 0.0)
    return samples.astype(np.float32), words


def generate(args):
    rng = np.random.default_rng(args.seed)
    # The clock offsets draw from a stream of their own, so that adding them left every other
    # file as it was.
    drift_rng = np.random.default_rng(args.seed + 1)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    manifest = []
    with tempfile.TemporaryDirectory() as scratch:
        synthetic = os.path.join(scratch, "synthetic.ck1")
        text = os.path.join(scratch, "synthetic.txt")
        with open(text, "w") as f:
            f.write(synthetic_bank_text(rng))
        run([args.cli, "build", text, "-o", synthetic])
        banks = [("game", args.game_bank), ("demo", args.demo_bank), ("synthetic", synthetic)]
        for bank_name, bank in banks:
            if not os.path.exists(bank):
                print(f"generate: {bank} is missing; its sounds are left out", file=sys.stderr)
                continue
            for number, words in bank_sounds(args.cli, bank):
                if not any(words):
                    continue  # nothing to hear, and the import rightly refuses it
                for rate in RATES_HZ:
                    clean = os.path.join(scratch, "clean.wav")
                    run([args.cli, "export", bank, str(number), "-o", clean, "--rate", str(rate),
                         "--as", "game"])
                    samples, _ = read_wav(clean)
                    stem = f"{bank_name}-{number:02d}-{rate // 1000}k"
                    manifest += degrade(rng, out, stem, samples, rate, words, bank_name, number)
                    manifest.append(drifted(drift_rng, out, stem, samples, rate, words,
                                            bank_name, number))
        for rate in RATES_HZ:
            for i in range(args.sine_files):
                samples, words = sine_file(rng, rate, holds=40)
                name = f"sine-{i + 1:02d}-{rate // 1000}k.wav"
                write_wav(os.path.join(out, name), samples, rate)
                manifest.append(entry(name, "sine", "sine", i + 1, rate, words,
                                      EXPORT_LEAD_FRAMES, samples))
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump({"seed": args.seed, "files": manifest}, f, indent=0)
    seconds = sum(e["seconds"] for e in manifest)
    print(f"generate: {len(manifest)} files, {seconds:.0f} s of audio, in {out}")


def entry(name, condition, bank, number, rate, words, word0, samples, frames_per_word=None):
    return {"file": name, "condition": condition, "bank": bank, "sound": number, "rate": rate,
            "word0": word0, "word_frames": frames_per_word or word_frames(rate), "words": words,
            "seconds": len(samples) / rate}


def drifted(rng, out, stem, samples, rate, words, bank, number):
    """The export as a capture whose clock runs off the file's rate by up to 0.5 %: a frame n of
    the file holds the sound at n / (1 + offset) frames of the export (linear interpolation)."""
    offset = float(rng.uniform(-0.005, 0.005))
    n = np.arange(int(len(samples) * (1 + offset)), dtype=np.float64)
    data = np.interp(n / (1 + offset), np.arange(len(samples)), samples).astype(np.float32)
    name = f"{stem}-rate.wav"
    write_wav(os.path.join(out, name), data, rate)
    return entry(name, "rate", bank, number, rate, words, EXPORT_LEAD_FRAMES * (1 + offset), data,
                 word_frames(rate) * (1 + offset))


def degrade(rng, out, stem, samples, rate, words, bank, number):
    """The export as written and each condition applied to it on its own."""
    made = []

    def add(condition, data, word0):
        name = f"{stem}-{condition}.wav"
        write_wav(os.path.join(out, name), data, rate)
        made.append(entry(name, condition, bank, number, rate, words, word0, data))

    add("export", samples, EXPORT_LEAD_FRAMES)
    cut = int(rng.integers(1, 301))
    add("cut", samples[cut:], EXPORT_LEAD_FRAMES - cut)
    pad = int(rng.integers(1, 301))
    add("silence", np.concatenate([np.zeros(pad, dtype=np.float32), samples]),
        EXPORT_LEAD_FRAMES + pad)
    level = tone_level(samples, words, EXPORT_LEAD_FRAMES, rate)
    noise = rng.standard_normal(len(samples)).astype(np.float32) * (level / 10.0)
    add("noise", samples + noise, EXPORT_LEAD_FRAMES)
    add("lowpass", lowpass(samples, rate), EXPORT_LEAD_FRAMES)
    return made


# ---------------------------------------------------------------------------------------------
# Reading words back


FIRST_WORD = re.compile(r"first word[^0-9\-]*(-?[0-9]+(?:\.[0-9]+)?) ms")


def import_words(cli, bank, path):
    """Our words, where the import says the first of them starts (ms, or None), and CPU seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run([cli, "import", bank, "1", path], capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if result.returncode != 0:
        return [], None, cpu, result.stderr.strip()
    found = FIRST_WORD.search(result.stdout + result.stderr)
    words = json.loads(run([cli, "list", "--json", bank]).stdout)[0]
    return words["words"][: words["samples"]], (float(found.group(1)) if found else None), cpu, ""


# aubio's window: 1024 frames reach down to 86 Hz at 44.1 kHz (two periods to compare) and span
# 3.4 words. Longer windows reach the lowest tones but smear the many sounds that change every
# word: on the exports, 1024 gives yinfft and yin about their best shares (2048 loses a quarter
# to a half of them). yin compares the window's first half with what follows it, so its frames
# centre three quarters of a window before their end; yinfft's centre in the middle.
AUBIO_WINDOW = 1024
AUBIO_CENTRE_FROM_END = {"yin": 0.75 * AUBIO_WINDOW, "yinfft": 0.5 * AUBIO_WINDOW}
AUBIO_CONFIDENCE = 0.5
AUBIO_SILENCE_BELOW_PEAK_DB = 70.0


def silence_gate_db(samples, hop):
    """aubio's silence threshold for a file: its loudest hop's level less the import's margin."""
    loudest = max(
        float(np.mean(np.square(samples[i : i + hop], dtype=np.float64)))
        for i in range(0, max(len(samples) - hop, 1), hop)
    )
    return 10 * math.log10(max(loudest, 1e-20)) - AUBIO_SILENCE_BELOW_PEAK_DB


def aubio_words(samples, rate, method, word0, w, count):
    """aubio's pitch with a hop of one word, its frames put onto the true word grid."""
    import aubio

    hop = int(round(word_frames(rate)))
    gate = max(-199.0, silence_gate_db(samples, hop))
    start = time.process_time()
    p = aubio.pitch(method, AUBIO_WINDOW, hop, rate)
    p.set_unit("Hz")
    p.set_silence(gate)
    padded = np.concatenate([samples, np.zeros(AUBIO_WINDOW + hop, dtype=np.float32)])
    padded = np.concatenate([padded, np.zeros((-len(padded)) % hop, dtype=np.float32)])
    hz = []
    for i in range(0, len(padded), hop):
        hz.append(float(p(np.ascontiguousarray(padded[i : i + hop]))[0]))
    cpu = time.process_time() - start
    return grid_words(hz, hop, AUBIO_CENTRE_FROM_END[method], word0, w, count), cpu


def aubiopitch_words(path, samples, rate, word0, w, count):
    """The same as yinfft through aubio's command-line tool, timed as a whole process."""
    hop = int(round(word_frames(rate)))
    gate = max(-199.0, silence_gate_db(samples, hop))
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    out = run(["aubiopitch", "-i", path, "-p", "yinfft", "-B", str(AUBIO_WINDOW), "-H", str(hop),
               "-s", f"{gate:.2f}"]).stdout
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    hz = [float(line.split()[1]) for line in out.splitlines() if line.strip()]
    return grid_words(hz, hop, AUBIO_CENTRE_FROM_END["yinfft"], word0, w, count), cpu


def grid_words(hz, hop, centre_from_end, word0, w, count):
    """aubio's frames (Hz, 0 for none) put onto the true word grid (word k starts at
    word0 + k * w), as divisors."""
    words = []
    for k in range(count):
        # Frame i analyses the window that ends at (i + 1) * hop: take the one centred nearest
        # to the middle of word k.
        centre = word0 + (k + 0.5) * w
        i = int(round((centre + centre_from_end) / hop - 1))
        if i < 0 or i >= len(hz) or hz[i] <= 0:
            words.append(0)
        else:
            words.append(min(65535, max(1, int(round(TIMER_HZ / hz[i])))))
    return words


# ---------------------------------------------------------------------------------------------
# Scoring


def within(truth, got, tolerance):
    if truth >= UNREADABLE_DIVISOR:
        return got >= UNREADABLE_DIVISOR
    return got != 0 and abs(got - truth) <= tolerance * truth


def exact(truth, got):
    """As exact as a word allows: a word up to 8192 holds a whole period of its own, one up to
    16382 only its first half period (d to within 1), one above that no edge at all."""
    if truth >= UNREADABLE_DIVISOR:
        return got >= UNREADABLE_DIVISOR
    return abs(got - truth) <= (0 if truth <= WORD_CLOCKS else 1)


# Divisor bands by what a word can hold of its tone: up to 2000 (several periods), up to 8192
# (a whole period), up to 16382 (its first half period), and above (no edge of its own).
BANDS = ((2000, "60-2000"), (WORD_CLOCKS, "2001-8192"), (UNREADABLE_DIVISOR - 1, "8193-16382"),
         (65535, "16383+"))


def band(divisor):
    return next(name for top, name in BANDS if divisor <= top)


def tally(truth, got, shift, first_whole, max_hz):
    """Counts for one file, our word j being the truth's word j + shift."""
    counts = {"scored": 0, "within": 0, "exact": 0, "words": 0, "swapped": 0,
              "bands": {name: [0, 0, 0] for _, name in BANDS}}
    lookup = {j + shift: d for j, d in enumerate(got)}
    # Every word of the sound the file holds whole, and every word we read outside the sound.
    indices = set(range(first_whole, len(truth))) | {
        k for k in lookup if k < 0 or k >= first_whole}
    for k in indices:
        t = truth[k] if 0 <= k < len(truth) else 0
        g = lookup.get(k, 0)
        if t == 0 and g == 0 and not (0 <= k < len(truth)):
            continue  # silence beyond the sound on both sides: nothing to count
        counts["words"] += 1
        counts["swapped"] += (t == 0) != (g == 0)
        if t != 0 and (max_hz is None or TIMER_HZ / t < max_hz):
            right = (within(t, g, 0.01), exact(t, g))
            counts["scored"] += 1
            counts["within"] += right[0]
            counts["exact"] += right[1]
            tally_band = counts["bands"][band(t)]
            tally_band[0] += 1
            tally_band[1] += right[0]
            tally_band[2] += right[1]
    return counts


def best_shift(truth, got, first_whole, max_hz, around):
    """The whole-word shift that puts most of our words within 1 % (then fewest swaps)."""
    best = None
    for shift in range(around - 3, around + 4):
        c = tally(truth, got, shift, first_whole, max_hz)
        key = (c["within"], -c["swapped"])
        if best is None or key > best[0]:
            best = (key, shift, c)
    return best[1], best[2]


def score_file(task):
    cli, set_dir, item, methods, scratch = task
    path = os.path.join(set_dir, item["file"])
    rate = item["rate"]
    w = item.get("word_frames", word_frames(rate))
    truth = item["words"]
    word0 = item["word0"]
    # Words cut off at the start are left out of the score: only what the file holds whole.
    first_whole = max(0, int(math.ceil(-word0 / w - 1e-9)))
    max_hz = dict((c, m) for c, _, m in CONDITIONS)[item["condition"]]
    results = {}
    if "ours" in methods:
        bank = os.path.join(scratch, f"bank-{os.getpid()}.ck1")
        if not os.path.exists(bank):
            text = os.path.join(scratch, f"empty-{os.getpid()}.txt")
            with open(text, "w") as f:
                f.write("tonebank-text 1\n")
            run([cli, "build", text, "-o", bank])
        got, first_ms, cpu, problem = import_words(cli, bank, path)
        # The grid in the file lies at word0 + k * w; by its own account the import's word 0
        # starts at first_ms, so it is the truth's word round((first - word0) / w).
        around = int(round(-word0 / w))
        if problem:
            shift, counts = around, tally(truth, got, around, first_whole, max_hz)
            aligned_by = "refused"
        elif first_ms is not None:
            shift = int(round((first_ms / 1000 * rate - word0) / w))
            counts = tally(truth, got, shift, first_whole, max_hz)
            aligned_by = "import"
        else:
            shift, counts = best_shift(truth, got, first_whole, max_hz, around)
            aligned_by = "best shift"
        results["ours"] = dict(counts, cpu=cpu, aligned_by=aligned_by, shift=shift,
                               problem=problem)
    if any(m != "ours" for m in methods):
        samples, _ = read_wav(path)
        for method in methods:
            if method == "ours":
                continue
            if method == "aubiopitch":
                got, cpu = aubiopitch_words(path, samples, rate, word0, w, len(truth))
            else:
                got, cpu = aubio_words(samples, rate, method, word0, w, len(truth))
            results[method] = dict(tally(truth, got, 0, first_whole, max_hz), cpu=cpu)
    return item, results


def score(args):
    set_dir = os.path.abspath(args.set)
    with open(os.path.join(set_dir, "manifest.json")) as f:
        files = json.load(f)["files"]
    if args.condition:
        files = [f for f in files if f["condition"] in args.condition.split(",")]
    if args.quick:
        files = [f for f in files if f["rate"] == 44100 and f["sound"] % 4 == 1]
    methods = args.methods.split(",")
    totals = {}
    per_file = []
    with tempfile.TemporaryDirectory() as scratch:
        tasks = [(os.path.abspath(args.cli), set_dir, item, methods, scratch) for item in files]
        with Pool(args.jobs) as pool:
            for item, results in pool.imap_unordered(score_file, tasks, chunksize=4):
                for method, counts in results.items():
                    key = (item["condition"], method)
                    t = totals.setdefault(key, {"files": 0, "seconds": 0.0, "aligned": set()})
                    t["files"] += 1
                    t["seconds"] += item["seconds"]
                    for name in ("scored", "within", "exact", "words", "swapped", "cpu"):
                        t[name] = t.get(name, 0) + counts[name]
                    bands = t.setdefault("bands", {name: [0, 0, 0] for _, name in BANDS})
                    for name, values in counts["bands"].items():
                        bands[name] = [a + b for a, b in zip(bands[name], values)]
                    if "aligned_by" in counts:
                        t["aligned"].add(counts["aligned_by"])
                    per_file.append((item, method, counts))
    print_table(totals, methods)
    if args.bands:
        print_bands(totals, methods)
    if args.worst:
        print_worst(per_file, args.worst)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([{"condition": c, "method": m,
                        **{k: (sorted(v) if isinstance(v, set) else v) for k, v in t.items()}}
                       for (c, m), t in totals.items()], f, indent=1)


def share(part, whole):
    return f"{100.0 * part / whole:6.2f} %" if whole else "     - "


def print_table(totals, methods):
    header = (f"{'condition':<45} {'method':<10} {'files':>5} {'scored':>7} {'within 1%':>9} "
              f"{'exact':>9} {'swapped':>9} {'CPU ms/s':>9}")
    print(header)
    print("-" * len(header))
    notes = set()
    for condition, label, _ in CONDITIONS:
        for method in methods:
            t = totals.get((condition, method))
            if not t:
                continue
            if "best shift" in t["aligned"]:
                notes.add("best shift")
            print(f"{label:<45} {method:<10} {t['files']:>5} {t['scored']:>7} "
                  f"{share(t['within'], t['scored']):>9} {share(t['exact'], t['scored']):>9} "
                  f"{share(t['swapped'], t['words']):>9} "
                  f"{1000.0 * t['cpu'] / t['seconds']:>9.1f}")
    print()
    print("within 1 % and exact: of the scored tone words (exact: the very divisor up to 8192,"
          " within 1 up to 16382, any of 16383 or more above); swapped: of all words, silence"
          " read as tone or tone as silence.")
    print("CPU ms/s: ours is the whole `tonebank-cli import` process (start, reading, analysis,"
          " the bank written), as is aubiopitch's (yinfft from the command line); yin's and"
          " yinfft's are aubio's analysis alone, in process.")
    print("aubio is given the true word grid; ours is scored where the import put its words"
          + (" (this build does not say where it found the first word: our words are scored at"
             " the whole-word shift that suits them best)." if "best shift" in notes else "."))


def print_bands(totals, methods):
    print()
    print("within 1 % / exact by the true divisor (scored words in the band):")
    print(f"{'condition':<12} {'method':<10} " + " ".join(f"{name:>26}" for _, name in BANDS))
    for condition, _, _ in CONDITIONS:
        for method in methods:
            t = totals.get((condition, method))
            if not t:
                continue
            cells = []
            for _, name in BANDS:
                n, w, e = t["bands"][name]
                cells.append(f"{share(w, n).strip()} / {share(e, n).strip()} ({n})" if n else "-")
            print(f"{condition:<12} {method:<10} " + " ".join(f"{c:>26}" for c in cells))


def print_worst(per_file, count):
    print()
    print(f"worst files (ours), up to {count} per condition:")
    for condition, _, _ in CONDITIONS:
        rows = [(c["within"] / c["scored"] if c["scored"] else 1.0, item, c)
                for item, method, c in per_file if method == "ours" and item["condition"] == condition]
        rows.sort(key=lambda r: (r[0], -r[2]["swapped"]))
        for fraction, item, c in rows[:count]:
            if fraction >= 1.0 and c["swapped"] == 0:
                continue
            print(f"  {item['file']:<32} within {c['within']}/{c['scored']}, swapped "
                  f"{c['swapped']}/{c['words']}, shift {c['shift']} ({c['aligned_by']})"
                  + (f", {c['problem']}" if c["problem"] else ""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="step", required=True)
    g = sub.add_parser("generate", help="write the test set")
    g.add_argument("--cli", required=True, help="the tonebank-cli that exports")
    g.add_argument("--out", required=True, help="the folder for the files and manifest.json")
    g.add_argument("--game-bank", default=os.path.join(os.path.dirname(root), "shared", "data",
                                                       "SOUNDS.CK1"))
    g.add_argument("--demo-bank", default=os.path.join(root, "demo", "SOUNDS.CK1"))
    g.add_argument("--sine-files", type=int, default=8, help="sine files per rate")
    g.add_argument("--seed", type=int, default=SEED)
    s = sub.add_parser("score", help="import the test set and score it")
    s.add_argument("--cli", required=True, help="the tonebank-cli whose import is scored")
    s.add_argument("--set", required=True, help="the folder that generate wrote")
    s.add_argument("--methods", default="ours,yin,yinfft,aubiopitch")
    s.add_argument("--condition", help="only these conditions (comma-separated)")
    s.add_argument("--quick", action="store_true", help="44.1 kHz and every fourth sound only")
    s.add_argument("--jobs", type=int, default=4)
    s.add_argument("--worst", type=int, default=0, help="list the N worst files per condition")
    s.add_argument("--bands", action="store_true", help="the shares by the true divisor's band")
    s.add_argument("--json", help="also write the totals to this file")
    args = parser.parse_args()
    generate(args) if args.step == "generate" else score(args)


if __name__ == "__main__":
    main()
