/*
 * Turns a table of short effect recipes into the bytes of a bank file. Data flows one way:
 * demoSounds runs the Effect chains and collects names, attributes and words, bankOf checks these
 * and copies them into a SoundBank, and makeDemoBank has bankImage lay that out as a file. An
 * entry's place in the table is its slot in the bank, so order and count both matter. No state is
 * kept between calls, and a broken rule is reported by throwing std::invalid_argument.
 */
#include "demo_bank.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "soundbank/bank_image.h"

namespace tonebank::demo {
namespace {

// Pitches of the notes the tunes use, in Hz.
enum Note : int {
    // Rounded to whole Hz because the steps of Effect take int, and unscoped so that a note can be
    // passed as one. The divisor is a whole number too: A4 gives 1193180 / 440 = 2711, which
    // sounds at about 440.1 Hz.
    C4 = 262,
    D4 = 294,
    E4 = 330,
    F4 = 349,
    G4 = 392,
    A4 = 440,
    B4 = 494,
    C5 = 523,
    D5 = 587,
    E5 = 659,
    F5 = 698,
    G5 = 784,
    A5 = 880,
    B5 = 988,
    C6 = 1047,
    D6 = 1175,
    E6 = 1319,
    G6 = 1568,
    C7 = 2093,
};

}  // namespace

// Each row is a name, attr1, attr2 and the words of its own Effect, so changing one row leaves the
// words of the others alone. The number given to Effect in a noise row matches the row's place
// counted from 1; a moved row keeps its sound as long as that number stays the same. A repeat
// covers only the steps before it: TELEPORTSND is 16 words four times over, then 8 more, 72 in
// all. UNUSEDSND has no words but must stay, as it holds the place of the rows after it.
std::vector<DemoSound> demoSounds() {
    // clang-format off
    return {
        {"JUMPSND", 3, 0, Effect().sweep(300, 1100, 14).words()},
        {"LANDSND", 2, 0, Effect(2).noise(90, 160, 4).sweep(180, 110, 6).words()},
        {"COINSND", 6, 1, Effect().tone(B5, 4).tone(E6, 12).words()},
        {"DOOROPENSND", 4, 0, Effect().vibratoSweep(90, 170, 56, 20, 6).rest(3).noise(70, 90, 5).words()},
        {"DEATHSND", 9, 2, Effect().vibratoSweep(1500, 85, 224, 8, 10).words()},
        {"KEYGETSND", 7, 1, Effect().notes({C6, E6, G6, C7}, 3).repeat(2).words()},
        {"SHOOTSND", 5, 0, Effect().sweep(2200, 450, 10).words()},
        {"SHOTHITSND", 5, 0, Effect(8).noise(400, 1600, 6).words()},
        {"ENEMYHITSND", 6, 0, Effect(9).noise(600, 2400, 4).sweep(300, 120, 8).words()},
        {"POWERUPSND", 8, 3, Effect().sweep(200, 600, 12).sweep(300, 900, 12).sweep(400, 1200, 12)
                                  .sweep(500, 1800, 24).words()},
        {"BONUSSND", 6, 1, Effect().warble(E5, A5, 24, 2).words()},
        {"TELEPORTSND", 8, 0, Effect().sweep(400, 2400, 16).repeat(4).sweep(2400, 3600, 8).words()},
        {"ALARMSND", 9, 4, Effect().tone(A5, 6).rest(4).tone(E5, 6).rest(4).repeat(4).words()},
        {"SPLASHSND", 4, 0, Effect(14).noise(300, 3000, 10).noise(300, 1200, 10).noise(200, 600, 8).words()},
        {"BIGSPLASHSND", 5, 0, Effect(15).noise(150, 3500, 30).noise(150, 1500, 25).noise(100, 500, 20)
                                    .words()},
        {"FOOTSTEPSND", 1, 0, Effect(16).noise(80, 140, 2).words()},
        {"SWITCHONSND", 3, 0, Effect().tone(1800, 2).rest(1).tone(2400, 2).words()},
        {"SWITCHOFFSND", 3, 0, Effect().tone(2400, 2).rest(1).tone(1800, 2).words()},
        {"TICKSND", 1, 0, Effect().tone(3000, 1).words()},
        {"BOUNCESND", 4, 0, Effect().sweep(500, 220, 5).sweep(220, 700, 7).words()},
        {"LASERSND", 6, 0, Effect().sweep(3200, 800, 8).repeat(3).words()},
        {"ZAPSND", 6, 0, Effect().warble(2600, 700, 12).words()},
        {"EXPLODESND", 9, 2, Effect(23).noise(200, 1800, 20).noise(120, 900, 40).noise(60, 400, 60)
                                  .words()},
        {"MENUMOVESND", 2, 5, Effect().tone(C6, 3).words()},
        {"MENUPICKSND", 2, 5, Effect().tone(C6, 3).tone(G6, 5).words()},
        {"ERRORSND", 7, 0, Effect().warble(150, 140, 30, 3).words()},
        {"LEVELDONESND", 10, 6, Effect().notes({C5, E5, G5}, 6).rest(2).tone(C6, 10).rest(3)
                                     .notes({A5, B5}, 6).rest(2).tone(C6, 24).words()},
        {"GAMEOVERSND", 10, 6, Effect().notes({G4, F4, E4, D4}, 10).rest(4).tone(C4, 30).words()},
        {"EXTRALIFESND", 8, 3, Effect().notes({C6, E6, G6}, 2).repeat(5).tone(C7, 8).words()},
        {"CHIRPSND", 3, 0, Effect().sweep(900, 2600, 6).rest(3).sweep(1000, 2900, 6).rest(3)
                                .sweep(1100, 3200, 6).words()},
        {"WARPSND", 7, 0, Effect().vibratoSweep(150, 1400, 80, 5, 4).vibratoSweep(1400, 150, 80, 5, 4)
                               .words()},
        {"DRIPSND", 2, 0, Effect().sweep(700, 1900, 5).words()},
        {"BLIPSND", 2, 0, Effect().tone(1400, 2).words()},
        {"BUZZSND", 5, 0, Effect(34).noise(1800, 2200, 18).words()},
        {"RUMBLESND", 5, 0, Effect(35).noise(40, 120, 60).words()},
        {"ROBOTSND", 6, 0, Effect().warble(220, 330, 36, 4).words()},
        {"SLIDESND", 3, 0, Effect().sweep(900, 300, 20).words()},
        {"PUSHBLOCKSND", 3, 0, Effect(38).noise(60, 110, 12).words()},
        {"CRUMBLESND", 4, 0, Effect(39).noise(100, 400, 8).rest(2).noise(80, 300, 8).rest(2)
                                  .noise(60, 200, 8).words()},
        {"FREEZESND", 6, 0, Effect().sweep(2800, 3600, 10).warble(3600, 3300, 20).words()},
        {"MELTSND", 6, 0, Effect().vibratoSweep(900, 200, 40, 10, 6).words()},
        {"UNUSEDSND", 0, 0, {}},
        {"SHIELDSND", 7, 0, Effect().warble(600, 620, 40, 2).words()},
        {"MAGNETSND", 5, 0, Effect().vibratoSweep(250, 250, 32, 15, 8).words()},
        {"SPRINGSND", 4, 0, Effect().vibratoSweep(300, 1200, 30, 25, 4).words()},
        {"WHISTLESND", 3, 0, Effect().sweep(1200, 2400, 10).tone(2400, 6).sweep(2400, 1000, 14).words()},
        {"GONGSND", 8, 0, Effect().vibratoSweep(180, 160, 64, 3, 12).words()},
        {"HEARTBEATSND", 2, 7, Effect().tone(70, 3).rest(2).tone(60, 4).rest(14).repeat(3).words()},
        {"CLOCKSND", 1, 7, Effect().tone(2000, 1).rest(9).tone(1500, 1).rest(9).repeat(2).words()},
        {"RADARSND", 4, 7, Effect().tone(1760, 3).rest(20).tone(1760, 2).rest(10).tone(1760, 1).words()},
        {"STATICSND", 3, 0, Effect(51).noise(500, 5000, 80).words()},
        {"ECHOSND", 4, 0, Effect().tone(E6, 6).rest(6).tone(E6, 4).rest(8).tone(E6, 2).rest(10)
                               .tone(E6, 1).words()},
        {"COUNTUPSND", 2, 0, Effect().notes({C5, D5, E5, F5, G5, A5, B5, C6}, 2).words()},
        {"THUNDERSND", 9, 0, Effect(54).noise(40, 400, 20).noise(40, 160, 50).rest(5).noise(40, 90, 25)
                                  .words()},
        {"WINDSND", 2, 0, Effect().vibratoSweep(500, 700, 40, 30, 16).vibratoSweep(700, 450, 40, 30, 16)
                               .words()},
        {"BELLSND", 5, 0, Effect().warble(C7, C6, 8).tone(C7, 4).rest(1).tone(C7, 2).words()},
        {"CHOMPSND", 4, 0, Effect().sweep(500, 250, 4).sweep(450, 220, 4).repeat(2).words()},
        {"GULPSND", 4, 0, Effect().sweep(200, 500, 6).sweep(500, 150, 6).words()},
        {"SPINSND", 3, 0, Effect().warble(800, 1600, 8, 2).warble(900, 1800, 8, 2).words()},
        {"PIPSND", 1, 0, Effect().tone(A5, 2).words()},
        {"PEEPSND", 1, 0, Effect().tone(E6, 1).tone(A5, 2).words()},
        {"TINKSND", 1, 0, Effect().tone(C7, 1).words()},
        {"LASTSND", 1, 0, Effect().tone(G5, 2).tone(C6, 2).words()},
    };
    // clang-format on
}

soundbank::SoundBank bankOf(const std::vector<DemoSound>& sounds) {
    // Checked before anything is copied, because the loop below uses the index in `sounds`
    // directly as the index in the bank.
    if (sounds.size() != soundbank::kSoundCount) {
        throw std::invalid_argument("a bank holds exactly 63 sounds");
    }
    soundbank::SoundBank bank;
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        const DemoSound& sound = sounds[k];
        // A name of exactly 12 bytes, such as LEVELDONESND, passes and leaves no room for a
        // closing NUL, so a reader of the field must stop at its length.
        if (sound.name.size() > soundbank::kNameBytes) {
            throw std::invalid_argument("name longer than 12 bytes: " + sound.name);
        }
        soundbank::Sound& into = bank.sounds[k];
        into.entry.attr1 = sound.attr1;
        into.entry.attr2 = sound.attr2;
        // The copy has no bound of its own and relies on the length check above. JUMPSND writes 7
        // bytes and leaves the other 5 as the new bank had them.
        std::copy(sound.name.begin(), sound.name.end(), into.entry.name.begin());
        into.sampleData = soundbank::sampleDataOf(sound.words);
        // Taken from the finished data and not from `words`, so it also counts the end mark. The
        // field is a signed 16-bit number and the cast does not check the range: the data may be
        // at most 32767 long. The longest effect here, DEATHSND with 224 words, stays far below
        // that.
        into.soundLength = static_cast<std::int16_t>(into.sampleData.size());
    }
    return bank;
}

soundbank::Bytes makeDemoBank() {
    soundbank::ImageResult result = soundbank::bankImage(bankOf(demoSounds()));
    // An empty image means the layout was refused, and `problem` then holds the reason. This test
    // has to come before the image is dereferenced below.
    if (!result.image) throw std::invalid_argument(result.problem);
    // The bytes are a member of a local, which a plain return would copy; the move hands them
    // over, and `result` is not read again.
    return std::move(result.image->bytes);
}

}  // namespace tonebank::demo
