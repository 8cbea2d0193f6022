// The bank a parsed text describes, as the image the save would write.
#include <algorithm>

#include "soundbank/text_form.h"

namespace tonebank::soundbank {

ImageResult textImage(const BankText& text) {
    SoundBank bank = text.bank;
    bank.header = {};  // the standard header, unless the text gives its own
    for (int k = 1; k <= kSoundCount; ++k) {
        if (text.given[k - 1]) continue;
        Sound& sound = bank.sound(k);
        sound.sampleData = {kEndByte, kEndByte};
        sound.soundLength = static_cast<std::int16_t>(sound.sampleData.size());
    }
    ImageResult result = bankImage(bank);
    if (!result.image) return result;
    Bytes& bytes = result.image->bytes;
    if (text.header) std::copy(text.header->begin(), text.header->end(), bytes.begin());
    if (text.trailer) {
        bytes.resize(bytes.size() - 2);  // the standard 13 10
        bytes.insert(bytes.end(), text.trailer->begin(), text.trailer->end());
    }
    return result;
}

}  // namespace tonebank::soundbank
