#include "playback/playback.h"

namespace tonebank::playback {

void playWholeSound(Speaker&, console::Console&, const soundbank::Bytes&) {}
void playCurrentSample(Speaker&, std::array<std::uint8_t, 2>) {}

}  // namespace tonebank::playback
