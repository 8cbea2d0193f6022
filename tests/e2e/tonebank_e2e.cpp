#include "tonebank_e2e.h"

namespace tonebank::e2e {
namespace {

// A number as the listing writes it: the sign's place (a space or "-"), the digits, a space.
std::string signedNumber(int value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

}  // namespace

TonebankE2eTest::TonebankE2eTest() {
    // Open to every user, as /tmp is: a case may run the editor as another user.
    std::filesystem::permissions(stateHome_.path(), std::filesystem::perms(01777));
}

LaunchOptions TonebankE2eTest::launchOptions() const {
    LaunchOptions options;
    options.program = TONEBANK_BINARY;
    options.directory = directory();
    options.environment["SDL_AUDIODRIVER"] = "dummy";
    options.environment["XDG_STATE_HOME"] = stateHome_.path().string();
    options.captureStderr = true;
    return options;
}

Session& TonebankE2eTest::start(const LaunchOptions& options) {
    session_ = std::make_unique<Session>(options);
    return *session_;
}

void TonebankE2eTest::startPastTitle() {
    Session& s = start();
    ASSERT_TRUE(s.waitForIdle()) << "the title screen should wait for a key";
    s.sendText("x");
}

void TonebankE2eTest::expectTerminalRestored(const Session& session) {
    EXPECT_TRUE(session.usedAltScreen()) << "the program should draw on the alternate screen";
    EXPECT_FALSE(session.altScreen()) << "the alternate screen should be left";
    EXPECT_TRUE(session.cursorVisible()) << "the cursor should show again";
    bool blank = true;
    for (int row = 1; row <= kRows; ++row) {
        blank = blank && session.text(row).find_first_not_of(' ') == std::string::npos;
    }
    EXPECT_TRUE(blank) << "the user's screen should be as it was\n" << session.dump();
}

std::string listingLine(int number, std::string_view name, int size) {
    std::string shown(name);
    shown.resize(12, ' ');
    for (char& c : shown) {
        if (c == '\0') c = ' ';
    }
    return signedNumber(number) + shown + " Size: " + signedNumber(size);
}

}  // namespace tonebank::e2e
