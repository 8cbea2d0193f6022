// The Editor: owns the sound bank, the editor state and the window table for the whole run, and
// runs the start-up and the main loop over a Console and a Speaker.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "editor/state.h"
#include "editor/status_line.h"
#include "playback/model/speaker.h"
#include "screen/window.h"
#include "soundbank/bank_file.h"
#include "soundbank/bank_location.h"
#include "soundbank/file_ops.h"
#include "soundbank/sound_bank.h"

namespace tonebank::editor {

using console::KeyText;

class Editor {
  public:
    // Gives the speaker when a sound is to play; it may open the speaker then, the first time.
    using SpeakerSource = std::function<playback::Speaker&()>;

    // `directory` holds the sound file SOUNDS.CK1.
    Editor(console::Console& console, playback::Speaker& speaker, std::filesystem::path directory);
    // The sound file is the one `bank` names.
    Editor(console::Console& console, playback::Speaker& speaker, soundbank::BankLocation bank);
    // The same with the speaker asked for only when a sound first plays.
    Editor(console::Console& console, SpeakerSource speaker, soundbank::BankLocation bank);

    // The whole run: start-up, then one pass per key until Escape. FatalError passes through.
    void run();

    void startUp();
    // One pass of the main loop for `key`; false once the pass was Escape's.
    bool runPass(const KeyText& key);

    void loadSoundBank();
    void refreshWindows();
    void dispatchKey(const KeyText& key);
    void fetchCursorSample();

    // Navigation.
    void selectPreviousSound();
    void selectNextSound();
    void cursorLeft();
    void cursorRight();
    void switchFocus();
    void scaleUp();
    void scaleDown();

    // Editing the selected sound.
    void stepValue(int step);
    void invertSample();
    void copySample();
    void pasteSample();
    void typeValue();
    void appendSample();
    void deleteLastSample();
    void reverseSound();
    void clearAtCursor();

    void saveSoundBank();
    void playWholeSound();
    void playCurrentSample();

    // Ends the run: closes the sound file.
    void closeBank();

    // Whether the bank in memory differs from the one last loaded or saved.
    bool hasUnsavedEdits() const { return bank_ != savedBank_; }
    // The bank file as it was found or created; empty before the bank is opened.
    std::filesystem::path bankPath() const;
    // Whether opening the bank made its file, because none was there.
    bool createdBank() const { return createdBank_; }
    // Whether a sound or a sample was asked to play during the run.
    bool soundAsked() const { return soundAsked_; }
    // Where a save kept the file it replaced, when that file was plainly not a bank (a text
    // opened by mistake); empty when no save had to.
    const std::filesystem::path& keptAside() const { return keptAside_; }

    // The file operations a save goes through; the real ones unless a test puts others in.
    void setFileOps(soundbank::FileOps& ops) { fileOps_ = &ops; }
    // A message on row 25 that the next pass of the main loop takes away again.
    void showStatusLine(std::string_view text);
    bool statusLineShown() const { return statusLine_.shown(); }

    EditorState& state() { return state_; }
    const EditorState& state() const { return state_; }
    screen::WindowTable& windows() { return windows_; }
    const screen::WindowTable& windows() const { return windows_; }
    soundbank::SoundBank& bank() { return bank_; }
    const soundbank::SoundBank& bank() const { return bank_; }
    soundbank::Sound& selected() { return bank_.sound(state_.selectedSound); }
    console::Console& console() { return console_; }

  private:
    // Makes `number` the selected sound, its first sample under the cursor, both panels flagged.
    void selectSound(std::int16_t number);
    // Whether a whole sample of the selected sound lies under the cursor; the commands that write
    // that sample leave the bytes alone when none does.
    bool cursorOnSample() const;
    // currentValue into the sample under the cursor, low byte first.
    void writeCurrentValue();

    console::Console& console_;
    SpeakerSource speaker_;
    soundbank::BankLocation bankLocation_;
    std::optional<soundbank::BankFile> file_;
    EditorState state_;
    screen::WindowTable windows_;
    soundbank::SoundBank bank_;
    soundbank::SoundBank savedBank_;  // as the file on disk holds it
    soundbank::FileOps* fileOps_ = &soundbank::systemFileOps();
    StatusLine statusLine_;
    bool createdBank_ = false;
    bool soundAsked_ = false;
    // The file as opened was plainly not a bank: the first save keeps it beside the new one.
    bool notABank_ = false;
    std::filesystem::path keptAside_;
};

}  // namespace tonebank::editor
