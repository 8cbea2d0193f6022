// Fuzzes the reading of a recording into words: any samples (NaN and infinities among them) at
// any rate from 8 to 192 kHz, 0 to 2 s long, give words that are 0 or a tone divisor, one reason
// for each, in a time bounded by the audio's length; never a crash.
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/word_reader.h"
#include "fuzz_checks.h"

using tonebank::fuzzing::check;

namespace {

// The samples the input describes: a header of rate, length and kind, then a pattern that the
// kind turns into audio. Raw floats tile the pattern as they are; the other kinds make a square
// wave restarted on the word grid from the pattern's divisors, as the game plays, with the raw
// floats laid over it now and then, so that the edge reading is reached too.
std::vector<float> samplesOf(const std::uint8_t* data, std::size_t size, int& rateHz) {
    rateHz = 8000 + static_cast<int>((data[0] | data[1] << 8 | data[2] << 16) % 184001);
    const std::size_t ms = (data[3] | data[4] << 8) % 2001;
    const std::uint8_t kind = data[5];
    data += 6;
    size -= 6;
    const std::size_t frames = static_cast<std::size_t>(rateHz) * ms / 1000;
    std::vector<float> out(frames, 0.0f);
    if (size == 0 || frames == 0) return out;
    std::vector<float> raw(size / 4);
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 4);
    if (kind % 2 == 0 && !raw.empty()) {
        for (std::size_t n = 0; n < frames; ++n) out[n] = raw[n % raw.size()];
        return out;
    }
    const double framesPerClock = rateHz / 1193180.0;
    const double lead = data[0] % 64;
    for (std::size_t n = 0; n < frames; ++n) {
        const double clocks = (static_cast<double>(n) - lead) / framesPerClock;
        if (clocks < 0) continue;
        const auto word = static_cast<std::size_t>(clocks / 8192.0);
        const std::size_t at = (2 * word) % size;
        const auto divisor = static_cast<std::uint32_t>(data[at] | data[(at + 1) % size] << 8);
        if (divisor == 0) continue;
        const double phase = std::fmod(clocks - static_cast<double>(word) * 8192.0, divisor);
        out[n] = phase < std::ceil(divisor / 2.0) ? 0.3f : -0.3f;
        if (kind & 4 && !raw.empty() && n % 97 == 0) out[n] = raw[(n / 97) % raw.size()];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    int rateHz = 0;
    const std::vector<float> samples = samplesOf(data, size, rateHz);
    const auto began = std::chrono::steady_clock::now();
    const tonebank::analysis::Reading reading = tonebank::analysis::readWords(samples, rateHz);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double audioSeconds = static_cast<double>(samples.size()) / rateHz;
    check(reading.words.size() == reading.unclear.size());
    for (std::uint16_t w : reading.words) check(w != 0xFFFF);
    check(std::isfinite(reading.firstWordMs));
    // Instrumented, the reading runs some ten times slower than in the program; even so it must
    // stay within a few seconds for each second of audio.
    check(seconds < 1.0 + 10.0 * audioSeconds);
    return 0;
}
