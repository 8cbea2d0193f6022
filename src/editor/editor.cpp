/*
 * Carries a run from loading the bank to closing its file, with one pass per key in between. A
 * pass reads the sample under the cursor, acts on the key and redraws, in that order, because
 * commands work on the value just read. Commands and drawing meet in the shared state, the window
 * table and the bank: a command changes these and flags a window, and the refresh at the end of
 * the pass shows the result.
 */
#include "editor/editor.h"

#include "playback/playback.h"
#include "screen/screens.h"
#include "soundbank/bank_shape.h"
#include "soundbank/loader.h"

namespace tonebank::editor {

Editor::Editor(console::Console& console, playback::Speaker& speaker,
               std::filesystem::path directory)
    : Editor(console, speaker,
             soundbank::BankLocation{std::move(directory), soundbank::kBankFileName}) {}

// The lambda holds a reference, so `speaker` must outlive the Editor.
Editor::Editor(console::Console& console, playback::Speaker& speaker, soundbank::BankLocation bank)
    : Editor(
          console, [&speaker]() -> playback::Speaker& { return speaker; }, std::move(bank)) {}

Editor::Editor(console::Console& console, SpeakerSource speaker, soundbank::BankLocation bank)
    : console_(console), speaker_(std::move(speaker)), bankLocation_(std::move(bank)) {}

void Editor::run() {
    startUp();
    while (runPass(console_.nextKey())) {
    }
    closeBank();
}

void Editor::startUp() {
    state_ = EditorState{};
    windows_ = screen::initialWindows();
    screen::showTitleScreen(console_);
    loadSoundBank();
    console_.screen().clearScreen();
    screen::drawBackdrop(console_.screen(), windows_, state_.dateLabel);
    refreshWindows();
}

bool Editor::runPass(const KeyText& key) {
    // A message stays up only until the next key.
    statusLine_.clear(console_.screen());
    fetchCursorSample();
    console_.screen().moveTo(1, 1);
    // Enter is taken here and never reaches the key table. Escape does go through dispatchKey,
    // where no row matches it, and ends the run through the return value after a last refresh.
    if (key == console::ordinaryKey(console::kEnter)) {
        playWholeSound();
    } else {
        dispatchKey(key);
    }
    refreshWindows();
    return key != console::ordinaryKey(console::kEscape);
}

void Editor::fetchCursorSample() {
    const auto& data = selected().sampleData;
    state_.currentWord = soundbank::sampleWord(data, state_.cursorSample);
    state_.currentValue = soundbank::sampleValue(data, state_.cursorSample);
}

void Editor::loadSoundBank() {
    // Whether the name is taken is asked before the open, which creates the file when it is not.
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a missing file still counts as a taken
    // name.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(
        soundbank::findBankFile(bankLocation_.folder, bankLocation_.fileName), ec));
    file_ = soundbank::BankFile::open(bankLocation_.folder, bankLocation_.fileName);
    createdBank_ = !existed;
    const soundbank::Bytes bytes = file_->read(soundbank::kMaxBankReadBytes);
    notABank_ = soundbank::notABankReason(bytes).has_value();
    bank_ = soundbank::loadSoundBank(bytes, console_.screen());
    // Both banks start equal, so hasUnsavedEdits is false until a command changes bank_.
    savedBank_ = bank_;
}

std::filesystem::path Editor::bankPath() const {
    return file_ ? file_->path() : std::filesystem::path();
}

void Editor::refreshWindows() {
    screen::refreshWindows(console_.screen(), windows_, panelView(state_), bank_);
}

void Editor::closeBank() {
    if (file_) file_->close();
}

void Editor::playWholeSound() {
    soundAsked_ = true;
    playback::playWholeSound(speaker_(), selected().sampleData,
                             [this] { console_.discardTypedKeys(); });
}

// Plays the word fetched at the start of the pass, so fetchCursorSample must have run for the
// current cursor position.
void Editor::playCurrentSample() {
    soundAsked_ = true;
    playback::playCurrentSample(speaker_(), state_.currentWord);
}

}  // namespace tonebank::editor
