#include "session.h"

#include <algorithm>

#include "console/utf8.h"

namespace tonebank::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks again at what the output does not show (the terminal's modes, the
// program's state): short enough not to slow a test, long enough to cost no CPU.
constexpr std::chrono::milliseconds kRecheck{5};

// The characters of `text`; each byte of a malformed sequence counts as one U+FFFD.
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t at = 0; at < text.size();) {
        std::optional<char32_t> ch = console::decodeUtf8(text, at);
        if (!ch) ++at;
        out.push_back(ch.value_or(U'\uFFFD'));
    }
    return out;
}

}  // namespace

Session::Session(LaunchOptions options)
    : terminal_(options.rows, options.columns, [this](std::string_view bytes) { type(bytes); }) {
    options.environment.try_emplace("TERM", "xterm-256color");
    options.environment.try_emplace("LC_ALL", "C.UTF-8");
    options.environment.try_emplace("LINES", "");
    options.environment.try_emplace("COLUMNS", "");
    process_ = std::make_unique<PtyProcess>(options);
}

Session::~Session() = default;

void Session::sendKey(VTermKey key, VTermModifier modifiers) {
    terminal_.key(key, modifiers);
}

void Session::sendText(std::string_view utf8) {
    for (char32_t ch : codePoints(utf8)) terminal_.character(ch);
}

void Session::type(std::string_view bytes) {
    if (!process_) return;
    if (unconfirmedInput_ == 0) bytesReadBeforeInput_ = process_->bytesRead().value_or(0);
    unconfirmedInput_ += static_cast<long>(bytes.size());
    process_->write(bytes);
}

void Session::pump(std::chrono::milliseconds timeout) {
    std::string bytes = process_->read(timeout);
    if (bytes.empty()) return;
    output_ += bytes;
    terminal_.feed(bytes);
}

bool Session::ended() {
    return process_->exitStatus().has_value() && process_->outputEnded();
}

::testing::AssertionResult Session::failure(std::string_view what, std::string_view why) const {
    return ::testing::AssertionFailure() << why << " waiting for " << what << "\nThe screen:\n"
                                         << dump();
}

::testing::AssertionResult Session::waitFor(const std::function<bool()>& condition,
                                            std::string_view what,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        pump(std::chrono::milliseconds(0));
        if (condition()) return ::testing::AssertionSuccess();
        if (ended()) {
            // It may have ended since the look above, and that may be what was waited for.
            pump(std::chrono::milliseconds(0));
            if (condition()) return ::testing::AssertionSuccess();
            return failure(
                what, "the program ended with status " + std::to_string(*process_->exitStatus()));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0)) {
            return failure(what, "timed out after " + std::to_string(timeout.count()) + " ms");
        }
        pump(std::min(left, kRecheck));
    }
}

::testing::AssertionResult Session::waitForText(int row, int column, std::string_view text,
                                                std::chrono::milliseconds timeout) {
    const int length = static_cast<int>(codePoints(text).size());
    return waitFor([&] { return terminal_.text(row, column, length) == text; },
                   "\"" + std::string(text) + "\" at row " + std::to_string(row) + ", column " +
                       std::to_string(column),
                   timeout);
}

::testing::AssertionResult Session::waitForTextAnywhere(std::string_view text,
                                                        std::chrono::milliseconds timeout) {
    return waitFor([&] { return find(text).has_value(); },
                   "\"" + std::string(text) + "\" on the screen", timeout);
}

::testing::AssertionResult Session::waitForIdle(std::chrono::milliseconds timeout) {
    bool unknown = false;
    auto result = waitFor(
        [&] {
            // Typed bytes reach the program a moment after they are written: until it has read
            // them all, a wait it is seen in may be the one they are about to end. Its state is
            // looked at after its read count, so a wait seen then came after those reads.
            auto read = process_->bytesRead();
            auto blocked = process_->blockedOnInput();
            if ((!read || !blocked) && !process_->exitStatus()) unknown = true;
            if (!read || *read - bytesReadBeforeInput_ < unconfirmedInput_) return false;
            if (!blocked.value_or(false) || process_->pendingInput() > 0) return false;
            // Output written before the program went to sleep is all there by now: take it, and
            // only call the program idle when none came.
            std::size_t before = output_.size();
            pump(std::chrono::milliseconds(0));
            if (output_.size() != before) return false;
            unconfirmedInput_ = 0;
            return true;
        },
        "the program to wait for a key", timeout);
    if (!result && unknown) result << "\n(the kernel does not show what the program waits for)";
    return result;
}

std::optional<int> Session::waitForExit(std::chrono::milliseconds timeout) {
    if (!waitFor([&] { return ended(); }, "the program to end", timeout)) return std::nullopt;
    // What it wrote to standard error just before it ended may not have been read yet.
    pump(std::chrono::milliseconds(0));
    return process_->exitStatus();
}

std::optional<std::pair<int, int>> Session::find(std::string_view text) const {
    for (int row = 1; row <= terminal_.rows(); ++row) {
        std::u32string line = codePoints(terminal_.text(row));
        std::size_t at = line.find(codePoints(text));
        if (at != std::u32string::npos) return std::pair{row, static_cast<int>(at) + 1};
    }
    return std::nullopt;
}

}  // namespace tonebank::e2e
