// tonebank-cli play: sounds on the audio device, one after another, as the game or the editor
// plays them.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "arguments.h"
#include "bank_input.h"
#include "bank_source.h"
#include "command.h"
#include "list_json.h"
#include "playback/device/sdl_output.h"
#include "playback/game_driver.h"
#include "playback/live/realtime_speaker.h"
#include "playback/model/timing.h"
#include "playback/playback.h"

namespace tonebank::cli {
namespace {

constexpr const char* kDescription =
    "Plays sounds on the audio device, one after another: the sounds numbered N, or every\n"
    "sound that holds a sample. BANK may also be a bank's text, played without building it;\n"
    "a text with errors is reported as build reports it, and nothing plays. The speaker model, the "
    "synthesiser and the device are the\n"
    "editor's. While stderr is a terminal it shows each sound's number and name with a\n"
    "progress line. Ctrl-C stops at once. With no audio device it says so and exits with\n"
    "status 1; SDL_AUDIODRIVER picks the driver.";

// Quiet between two sounds, so that one is heard to end before the next begins.
constexpr auto kGap = std::chrono::milliseconds(250);

struct PlayOptions {
    std::string bank;
    std::vector<int> sounds;
    std::string as = "game";
};

// The signal that asked playing to stop, or 0. Set by the handler, read between words.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void requestStop(int signal) {
    stopSignal = signal;
}

// Ctrl-C and the other signals that end a run stop playing instead, for as long as this lives:
// the player then cuts the sound off, ends the progress line, lets go of the device and only
// then ends the way the signal would have.
class StopSignals {
  public:
    StopSignals() {
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &action, &previous_[i]);
        }
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> previous_{};
};

// Standard error sent to /dev/null for as long as this lives. The audio libraries (ALSA's above
// all) write their own complaints there while SDL starts and opens a device; what this tool has
// to say comes after, in its own words. Nothing is silenced when /dev/null will not open.
class QuietStandardError {
  public:
    QuietStandardError() {
        std::cerr.flush();
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0) return;
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0) ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
    ~QuietStandardError() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

bool stopRequested() {
    return stopSignal != 0;
}

// The line on stderr that shows what plays, rewritten in place; nothing unless stderr is a
// terminal. It holds plain text only (names as CP437 characters), so it can leave no terminal
// in a strange state.
class ProgressLine {
  public:
    ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}

    void begin(int number, const soundbank::SoundEntry& entry, double seconds) {
        label_ = fmt::format("{:>2} {:<12}", number, nameText(entry));
        seconds_ = seconds;
        barWidth_ = barWidthFor(terminalColumns());
        started_ = Clock::now();
        lastDrawn_.reset();
        update();
    }
    // Redraws when a twentieth of a second has passed since the last time.
    void update() {
        const auto now = Clock::now();
        if (lastDrawn_ && now - *lastDrawn_ < std::chrono::milliseconds(50)) return;
        lastDrawn_ = now;
        draw(std::chrono::duration<double>(now - started_).count());
    }
    // The line as it ends: full when the sound played out, as far as it got when stopped.
    void end(bool finished) {
        if (!shown_) return;
        draw(finished ? seconds_
                      : std::min(seconds_,
                                 std::chrono::duration<double>(Clock::now() - started_).count()));
        std::cerr << (finished ? "\n" : "  stopped\n") << std::flush;
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBarWidth = 30;
    // Everything on the line but the bar, "  stopped" and a sound of minutes included: a line
    // that wrapped could no longer be rewritten in place.
    static constexpr int kRestOfLine = 48;

    // The bar as wide as it fits beside the rest, or none in a narrow terminal.
    static int barWidthFor(int columns) {
        const int room = columns - kRestOfLine;
        return room >= 10 ? std::min(kBarWidth, room) : 0;
    }
    static int terminalColumns() {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
        return size.ws_col;
    }

    void draw(double elapsed) {
        if (!shown_) return;
        elapsed = std::min(elapsed, seconds_);
        const double share = seconds_ > 0 ? elapsed / seconds_ : 1.0;
        const int filled = static_cast<int>(share * barWidth_ + 0.5);
        const std::string bar = barWidth_ == 0 ? std::string()
                                               : "  [" + std::string(filled, '#') +
                                                     std::string(barWidth_ - filled, '.') + "]";
        std::cerr << fmt::format("\r{}{} {:5.2f} / {:.2f} s", label_, bar, elapsed, seconds_)
                  << std::flush;
    }

    bool shown_;
    int barWidth_ = kBarWidth;
    std::string label_;
    double seconds_ = 0;
    Clock::time_point started_;
    std::optional<Clock::time_point> lastDrawn_;
};

double secondsOf(playback::Clocks clocks) {
    return static_cast<double>(clocks) / static_cast<double>(playback::kInputClockHz);
}

// Sleeps for `duration` unless a stop request comes first; false then.
bool quietFor(playback::Clock& clock, playback::Clocks duration) {
    const playback::Clocks until = clock.now() + duration;
    constexpr playback::Clocks kStep = playback::kInputClockHz / 100;
    while (clock.now() < until) {
        if (stopRequested()) return false;
        clock.sleepUntil(std::min(until, clock.now() + kStep));
    }
    return !stopRequested();
}

// Plays the sounds; the signal that stopped it, or 0.
int playAll(const soundbank::SoundBank& bank, const std::vector<int>& numbers, bool asGame,
            std::unique_ptr<playback::AudioOutput> output) {
    playback::RealTimeSpeaker speaker(std::move(output));
    playback::Clock& clock = speaker.speaker().clock();
    ProgressLine progress;
    constexpr playback::Clocks kWordClocks = 4 * playback::kStepClocks;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i > 0 && !quietFor(clock, kGap.count() * playback::kInputClockHz / 1000)) break;
        const soundbank::Sound& sound = bank.sound(numbers[i]);
        const auto tick = [&progress] {
            progress.update();
            return !stopRequested();
        };
        bool finished = true;
        if (asGame) {
            const auto events = playback::gameDriverEvents(sound.sampleData);
            progress.begin(numbers[i], sound.entry, secondsOf(events.back().time));
            finished = speaker.playEvents(events, tick);
        } else {
            // The first word starts a rest period after the call, as every word after it does.
            const long words = playedWords(sound.sampleData);
            progress.begin(numbers[i], sound.entry,
                           secondsOf(words == 0 ? 0 : (words + 1) * kWordClocks));
            playback::playWholeSound(
                speaker.speaker(), sound.sampleData, [&progress] { progress.update(); },
                stopRequested);
            finished = !stopRequested();
        }
        progress.end(finished);
        if (!finished) break;
    }
    // The last sound's tail rings out before the device goes.
    quietFor(clock, speaker.pauseDelayClocks());
    return stopSignal;
}

int play(const CLI::App& command, const PlayOptions& options) {
    auto source = loadBankOrText(command, options.bank, "nothing played");
    if (!source) return kFailure;
    const soundbank::SoundBank* bank = &source->bank;
    std::vector<int> numbers = options.sounds;
    if (numbers.empty()) {
        for (int k = 1; k <= soundbank::kSoundCount; ++k) {
            if (soundbank::wholeSamples(bank->sound(k).sampleData) > 0) numbers.push_back(k);
        }
    }

    std::string error;
    std::unique_ptr<playback::AudioOutput> output;
    {
        const QuietStandardError quiet;
        output = playback::openSdlOutput({}, &error);
    }
    if (!output) {
        std::cerr << "tonebank-cli play: no audio device: " << (error.empty() ? "none" : error)
                  << "\n";
        return kFailure;
    }
    int signal = 0;
    {
        StopSignals signals;
        signal = playAll(*bank, numbers, options.as == "game", std::move(output));
    }
    if (signal != 0) {
        // Everything is put away: now end as the signal would have, for the shell to see.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 128 + signal;
    }
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    auto options = std::make_shared<PlayOptions>();
    command.description(kDescription);
    addBankOrTextArgument(command, options->bank);
    addSoundNumbers(command, options->sounds,
                    "the sounds to play, in this order (default: every one\n"
                    "that holds a sample): numbers from 1 to 63, lists and\n"
                    "ranges such as 1-5,9,63");
    addPlaybackChoice(command, options->as,
                      "game (the default): as the game's own driver plays\n"
                      "the bank; editor: exactly as the editor's playback\n"
                      "(Enter) sounds");
    return [&command, options] { return play(command, *options); };
}

[[maybe_unused]] const bool kRegistered = registerCommand(
    {"play", "sounds on the audio device, as the game or the editor plays them", setUp});

}  // namespace
}  // namespace tonebank::cli
