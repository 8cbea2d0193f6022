#include "playback/playback.h"

#include "playback/model/timing.h"

namespace tonebank::playback {

namespace {

constexpr Word kEndWord = {255, 255};

// Waits until the rest just queued has begun: the moment the word's tone is cut off and the next
// word is due. The speaker sleeps between polls.
void waitForQueuedRest(Speaker& speaker) {
    while (speaker.queuedCount() != 0) speaker.sleepUntilNextBegin();
}

}  // namespace

void playWholeSound(Speaker& speaker, const soundbank::Bytes& sampleData,
                    const BetweenWords& betweenWords, const StopRequested& stop) {
    speaker.beginBackground();
    const long end = static_cast<long>(sampleData.size());
    for (long k = 1; 2 * k - 1 <= end; ++k) {
        const Word word = soundbank::sampleWord(sampleData, k);
        // The rest first, then the tone: the rest's beginning is what silences this word.
        speaker.queueRest(kRestTicks);
        speaker.setDivisor(divisorOf(word));
        waitForQueuedRest(speaker);
        if (betweenWords) betweenWords();
        if (word == kEndWord || (stop && stop())) break;
    }
    speaker.endBackground();
}

void playCurrentSample(Speaker& speaker, Word word) {
    speaker.beginBackground();
    speaker.queueRest(kRestTicks);
    speaker.setDivisor(divisorOf(word));
    waitForQueuedRest(speaker);
    speaker.endBackground();
}

}  // namespace tonebank::playback
