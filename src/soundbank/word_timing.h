// How long one word of a sound plays: the length both the renderers and the analysis count in.
#pragma once

namespace tonebank::soundbank {

// A word lasts one rest: 8192 input clocks of the 1193180 Hz timer (6.87 ms).
inline constexpr double kWordClocks = 8192.0;
inline constexpr double kWordSeconds = kWordClocks / 1193180.0;

}  // namespace tonebank::soundbank
