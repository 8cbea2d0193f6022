// Pictures of sounds' pitch over time, one panel to a sound, drawn by cairo as PNG or SVG: the
// only code of the batch tool that includes cairo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "soundbank/sound_bank.h"

namespace tonebank::cli {

struct PlotSound {
    int number = 0;
    std::string name;                  // UTF-8, as the editor shows it
    std::vector<std::uint16_t> words;  // the divisors played, 0 for the speaker off
};

enum class PictureFormat { png, svg };

// The most panels one picture holds: a PNG is at most 32767 pixels tall.
inline constexpr std::size_t kMostPlotPanels = 131;

// The picture's bytes: time in seconds across, each word a flat step at its frequency on a
// logarithmic scale with the octaves' C marked, off words as gaps, and a title of the number, the
// name and the length. Nothing, with `error` set, when cairo fails.
std::optional<soundbank::Bytes> plotPitch(const std::vector<PlotSound>& sounds,
                                          PictureFormat format, std::string& error);

}  // namespace tonebank::cli
