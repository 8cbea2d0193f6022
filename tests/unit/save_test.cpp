// Saving through the Editor: the file replaced whole and locked again, and every way a save can
// fail leaving the old file, the bank in memory and the screen as they were, bar one line on
// row 25 until the next key.
#include "soundbank/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/signal_cleanup.h"
#include "console/console.h"
#include "console/key.h"
#include "editor/editor.h"
#include "playback/model/speaker.h"
#include "soundbank/bank_file.h"
#include "soundbank/bank_image.h"
#include "support/bank_fixture.h"
#include "support/directory_listing.h"

namespace tonebank::soundbank {
namespace {

namespace fs = std::filesystem;
using console::Cell;
using testing::makeBankFile;
using testing::namesIn;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const console::KeyText kSave = "s";
const console::KeyText kIdle = "q";  // in no row of the key table

// The first sound holds three samples, the second thirty and the third one. The size and offset
// checks in the tests below are worked out from these counts, so a change here changes them too.
Bytes sampleFile() {
    return makeBankFile({{"BEEP", {0x0100, 0xFE12, 0x2000}, 1, 2},
                         {"TONE", std::vector<std::uint16_t>(30, 0x0345)},
                         {"CLICK", {0x0001}}});
}

// True when a second editor is kept out of the bank in `directory`.
bool lockedAgainstASecondEditor(const fs::path& directory) {
    // The second open comes from this same process, so the check needs a lock that conflicts
    // between two opens in one process. An open that succeeds is dropped at once and gives false,
    // as does a FatalError with a different message, so a missing or unreadable bank is not
    // mistaken for a locked one.
    try {
        BankFile::open(directory);
    } catch (const FatalError& error) {
        return error.message() == kPermissionDenied;
    }
    return false;
}

std::array<Cell, console::kColumns> rowCells(const console::TextScreen& screen, int row) {
    std::array<Cell, console::kColumns> cells;
    // Screen columns count from 1 and the array from 0, so column 80 lands in cells[79]. The loop
    // fills every element, which matters because the array starts out uninitialised.
    for (int c = 1; c <= console::kColumns; ++c) cells[c - 1] = screen.cell(row, c);
    return cells;
}

// Which call fails, and how.
enum class Call { none, create, lock, mode, write, sync, rename, syncDirectory };

// The default fault changes nothing: no call is picked and the write limit is the largest size
// there is. An error of 0 together with Call::write stands for a write that reports success yet
// accepts no bytes.
struct Fault {
    Call call = Call::none;
    int error = 0;
    // Writes take at most this many bytes each; with `call` == write, the bytes accepted before
    // the failing write.
    std::size_t writeBytes = std::numeric_limits<std::size_t>::max();
};

// The real file operations, with one fault put in.
class FaultyFileOps : public FileOps {
  public:
    explicit FaultyFileOps(Fault fault) : fault_(fault) {}

    int createUnique(std::string& pathTemplate, int& fd) override {
        // A forced failure returns before the real call, so no file is made and createdPath stays
        // empty.
        if (fails(Call::create)) return fault_.error;
        int error = real_.createUnique(pathTemplate, fd);
        // The real call turns the template into the name it made, so the copy has to be taken
        // after it.
        createdPath = pathTemplate;
        return error;
    }
    int lockExclusive(int fd) override {
        return fails(Call::lock) ? fault_.error : real_.lockExclusive(fd);
    }
    // Status, owner, close and remove go straight to the real operations. A save that fails
    // elsewhere can therefore still clean up, and the directory listings in the tests show what it
    // really left behind.
    int status(int fd, struct stat& out) override { return real_.status(fd, out); }
    int changeMode(int fd, mode_t mode) override {
        return fails(Call::mode) ? fault_.error : real_.changeMode(fd, mode);
    }
    int changeOwner(int fd, uid_t owner, gid_t group) override {
        return real_.changeOwner(fd, owner, group);
    }
    int write(int fd, std::span<const std::uint8_t> data, std::size_t& written) override {
        // The registered path is read on every write, and the last reading is kept. A null pointer
        // means nothing is registered and is stored as an empty string, since a std::string can't
        // be built from null.
        const char* registered = signalCleanupPath();
        cleanupPathWhileWriting = registered ? registered : "";
        // What is left of the allowance before the failing write. The inner min keeps the unsigned
        // subtraction from wrapping round. With a limit of 100, the first write may take 100
        // bytes, after which the room is 100 - 100 = 0 and the next call gets the fault.
        std::size_t room = fault_.writeBytes - std::min(fault_.writeBytes, writtenSoFar_);
        if (fault_.call == Call::write && room == 0) {
            written = 0;
            return fault_.error;
        }
        // Without a write fault the limit applies to each call by itself, so the bytes already
        // written don't count against it. A limit of 7 lets through 7 bytes per call for as long
        // as the caller keeps calling.
        if (fault_.call != Call::write) room = fault_.writeBytes;
        int error = real_.write(fd, data.first(std::min(room, data.size())), written);
        writtenSoFar_ += written;
        return error;
    }
    int sync(int fd) override { return fails(Call::sync) ? fault_.error : real_.sync(fd); }
    int close(int fd) override { return real_.close(fd); }
    int rename(const std::string& from, const std::string& to) override {
        return fails(Call::rename) ? fault_.error : real_.rename(from, to);
    }
    int syncDirectory(const std::string& directory) override {
        return fails(Call::syncDirectory) ? fault_.error : real_.syncDirectory(directory);
    }
    int remove(const std::string& path) override { return real_.remove(path); }

    std::string createdPath;              // the temporary file's name
    std::string cleanupPathWhileWriting;  // what a fatal signal would have removed

  private:
    bool fails(Call call) const { return fault_.call == call; }

    FileOps& real_ = systemFileOps();
    Fault fault_;
    // Counts over the life of the object and is not reset between saves, so a test that needs a
    // fresh allowance needs a fresh FaultyFileOps.
    std::size_t writtenSoFar_ = 0;
};

// An editor started on a bank file in a directory of its own.
struct Session {
    // Members are built in this order and destroyed in reverse. The console takes the host, and
    // the editor takes the console, the speaker and the directory, so each must stay declared
    // after what it uses.
    TempDir dir;
    console::ScriptedHost host;
    console::Console console{host};
    playback::Speaker speaker;
    editor::Editor editor{console, speaker, dir.path()};

    explicit Session(const Bytes& file = sampleFile(), const std::string& name = kBankFileName) {
        // The file has to be in place before startUp(), which makes a new bank when it finds none.
        // The key is queued first as well, because startUp() goes through the title screen.
        writeFile(dir.path() / name, file);
        host.push(" ");  // past the title screen
        editor.startUp();
    }

    fs::path bankPath(const std::string& name = kBankFileName) const { return dir.path() / name; }

    // An edit, so that the file a save writes differs from the one on disk.
    void growFirstSound() {
        // Two zero bytes, one 16-bit sample, go in at the front, and the stored length rises by
        // the same two so that record and data agree. The offsets are left alone: the tests use
        // them to see whether a save has brought them up to date.
        Sound& sound = editor.bank().sound(1);
        sound.sampleData.insert(sound.sampleData.begin(), {0, 0});
        sound.soundLength = static_cast<std::int16_t>(sound.soundLength + 2);
    }

    // Row 25 in colours and characters of its own, so that putting it back shows.
    void paintRow25() {
        console::TextScreen& screen = console.screen();
        for (int c = 1; c <= console::kColumns; ++c) {
            screen.moveTo(25, c);
            // The foreground runs through 0 to 31, blinking colours included, and the background
            // through 0 to 7. Column 26, for example, gets an A in colour 26 on 2. A restore that
            // lost characters, colours or blink would differ somewhere along the row.
            screen.setColors(c % 32, c % 8);
            screen.write(std::string(1, static_cast<char>('A' + c % 26)));
        }
        // The current colours are set apart from the white on red of the failure line, so a save
        // that leaves its own colours behind is noticed.
        screen.setColors(11, 0);
    }

    bool press(const console::KeyText& key) { return editor.runPass(key); }
};

TEST(Save, WritesTheBankImageAndStaysSilent) {
    Session session;
    session.growFirstSound();
    const auto& screen = session.console.screen();
    std::vector<std::array<Cell, console::kColumns>> before;
    // Taken after the edit but before the key, so any difference found later comes from the save
    // alone.
    for (int r = 1; r <= console::kRows; ++r) before.push_back(rowCells(screen, r));

    session.press(kSave);

    // The image is built from the bank after the save, and the file must match it byte for byte.
    ImageResult expected = bankImage(session.editor.bank());
    ASSERT_TRUE(expected.image);
    // Sound 2 starts after the 1024 bytes of header and directory and the data of sound 1: three
    // samples and the added one make 8 bytes, and 2 more end the sound, which gives 1034.
    EXPECT_EQ(readFile(session.bankPath()), expected.image->bytes);
    EXPECT_EQ(session.editor.bank().sound(2).entry.offset, 1024 + 8 + 2)
        << "the records hold the offsets written";
    EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{kBankFileName});
    for (int r = 1; r <= console::kRows; ++r) {
        EXPECT_EQ(rowCells(screen, r), before[r - 1]) << "row " << r;
    }
    EXPECT_FALSE(session.editor.statusLineShown());
    EXPECT_EQ(session.editor.windows()[1].redraw, 0);
    EXPECT_EQ(session.editor.windows()[2].redraw, 0);
}

TEST(Save, AfterAppendingASampleWritesTheLaterRecordsTwoHigher) {
    Session session;
    const Bytes before = readFile(session.bankPath());
    for (const console::KeyText& key :
         {console::ordinaryKey(console::kTab), console::KeyText("+"), kSave}) {
        session.press(key);
    }

    const Bytes after = readFile(session.bankPath());
    ASSERT_EQ(after.size(), before.size() + 2 + 2) << "a sample more, and 13 10";
    // Finds the directory entry of a sound counted from 1 and reads its first two bytes as the
    // offset, low byte first.
    auto offsetOf = [](const Bytes& file, int sound) {
        const std::size_t at = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(sound - 1);
        return file[at] | (file[at + 1] << 8);
    };
    // Sound 1 is the one that grew. Its own start stays put, while everything stored behind it
    // moves up by one 16-bit sample, including the sounds that have no data.
    EXPECT_EQ(offsetOf(after, 1), offsetOf(before, 1));
    for (int s = 2; s <= kSoundCount; ++s) {
        EXPECT_EQ(offsetOf(after, s), offsetOf(before, s) + 2) << "sound " << s;
    }
}

TEST(Save, HoldsTheLockOnTheNewFileAndCanSaveAgain) {
    Session session;
    session.growFirstSound();
    session.press(kSave);
    // The save puts a different file under the name, so a lock still held on the old one would no
    // longer keep anybody out.
    EXPECT_TRUE(lockedAgainstASecondEditor(session.dir.path()));

    const Bytes first = readFile(session.bankPath());
    // The second save works from the file the first one put in place. With no edit in between it
    // must write the same bytes, so the closing 13 10 must not pile up.
    session.press(kSave);
    EXPECT_EQ(readFile(session.bankPath()), first);
    EXPECT_TRUE(lockedAgainstASecondEditor(session.dir.path()));
    EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{kBankFileName});
}

TEST(Save, ReplacesTheFileUnderTheNameItWasFoundBy) {
    Session session(sampleFile(), "Sounds.ck1");
    session.growFirstSound();
    session.press(kSave);

    // The bank is found although its name differs in case from the usual one. Saving under the
    // usual name would leave two banks in the directory on a file system that tells case apart.
    // The 4 extra bytes below are the added sample and the closing 13 10.
    EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{"Sounds.ck1"});
    EXPECT_EQ(readFile(session.bankPath("Sounds.ck1")).size(), sampleFile().size() + 4);
}

TEST(Save, KeepsThePermissionsOfTheOldFile) {
    // The set-user-ID, set-group-ID and sticky bits are part of the mode too.
    for (const ::mode_t mode : {0640u, 02640u, 01604u, 04750u}) {
        SCOPED_TRACE(mode);
        Session session;
        // The mode is changed after the editor has opened the file, so a save has to read it when
        // saving and can't rely on what it was at startup. A change of owner may clear the set-ID
        // bits, which makes the order of the two calls matter.
        ASSERT_EQ(::chmod(session.bankPath().c_str(), mode), 0);
        session.press(kSave);

        struct stat saved {};
        ASSERT_EQ(::stat(session.bankPath().c_str(), &saved), 0);
        // The mask drops the file type and keeps the twelve permission bits: a regular file with
        // st_mode 0104750 compares as 04750.
        EXPECT_EQ(saved.st_mode & 07777, mode);
    }
}

TEST(Save, ThroughASymbolicLinkReplacesTheFileItPointsTo) {
    TempDir elsewhere;
    const fs::path real = elsewhere.path() / "bank.ck1";
    writeFile(real, sampleFile());
    TempDir dir;
    fs::create_symlink(real, dir.path() / kBankFileName);
    console::ScriptedHost host({" "});
    console::Console console(host);
    playback::Speaker speaker;
    editor::Editor editor(console, speaker, dir.path());
    editor.startUp();
    // Removes 62 bytes, thirty samples of two bytes and the two that end the sound. The saved file
    // is then 62 shorter and 2 longer for the closing 13 10, as checked below.
    editor.bank().sound(2).sampleData.clear();

    editor.runPass(kSave);

    // A rename onto the link's own path would replace the link with a plain file and leave the
    // real bank stale, so the save has to work on the target's path. The listing of the target's
    // directory shows that no temporary file stays there.
    EXPECT_TRUE(fs::is_symlink(dir.path() / kBankFileName));
    EXPECT_EQ(readFile(real).size(), sampleFile().size() + 2 - 62);
    EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"bank.ck1"});
}

struct FailureCase {
    const char* what;
    Fault fault;
    std::size_t firstSoundBytes;  // 0: the file's own, grown by two bytes
    const char* message;
};

TEST(Save, AFailedSaveLeavesTheFileAndBankAndSaysWhyUntilTheNextKey) {
    const std::size_t kSmall = 100;
    // Each row gives one fault and the exact line it must put on the screen. Several causes share
    // a line: a full disk, an exceeded quota and a write that takes nothing all read as a full
    // disk. A folder that is gone leaves out the claim that the file is unchanged. The last row
    // has no fault, because the size limit alone stops the save.
    const std::vector<FailureCase> cases = {
        {"folder not writable",
         {Call::create, EACCES},
         0,
         "Not saved: the folder can't be written (SOUNDS.CK1 is unchanged)"},
        {"read-only file system",
         {Call::create, EROFS},
         0,
         "Not saved: the disk is read-only (SOUNDS.CK1 is unchanged)"},
        {"folder gone before the temporary file",
         {Call::create, ENOENT},
         0,
         "Not saved: the folder holding SOUNDS.CK1 no longer exists"},
        {"lock refused",
         {Call::lock, EWOULDBLOCK},
         0,
         "Not saved: resource temporarily unavailable (SOUNDS.CK1 is unchanged)"},
        {"permissions refused",
         {Call::mode, EPERM},
         0,
         "Not saved: the folder can't be written (SOUNDS.CK1 is unchanged)"},
        {"disk full after a short write",
         {Call::write, ENOSPC, kSmall},
         0,
         "Not saved: the disk is full (SOUNDS.CK1 is unchanged)"},
        {"disk full at once",
         {Call::write, ENOSPC, 0},
         0,
         "Not saved: the disk is full (SOUNDS.CK1 is unchanged)"},
        {"writes that take nothing",
         {Call::write, 0, kSmall},
         0,
         "Not saved: the disk is full (SOUNDS.CK1 is unchanged)"},
        {"quota exceeded",
         {Call::write, EDQUOT, kSmall},
         0,
         "Not saved: the disk is full (SOUNDS.CK1 is unchanged)"},
        {"flush fails",
         {Call::sync, EIO},
         0,
         "Not saved: the disk reported an error (SOUNDS.CK1 is unchanged)"},
        {"rename fails",
         {Call::rename, EIO},
         0,
         "Not saved: the disk reported an error (SOUNDS.CK1 is unchanged)"},
        {"folder gone before the rename",
         {Call::rename, ENOENT},
         0,
         "Not saved: the folder holding SOUNDS.CK1 no longer exists"},
        {"a sound too long for the file",
         {},
         32768,
         "Not saved: sound 1 is 32768 bytes, over 32767 (SOUNDS.CK1 is unchanged)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Session session;
        FaultyFileOps ops(c.fault);
        // Set after the session has started, so startup runs on the real operations and the fault
        // strikes only the save.
        session.editor.setFileOps(ops);
        session.growFirstSound();
        // Replaces the grown data altogether. 32768 bytes is one more than the 32767 a sound may
        // have.
        if (c.firstSoundBytes)
            session.editor.bank().sound(1).sampleData.assign(c.firstSoundBytes, 3);
        session.paintRow25();
        const auto& screen = session.console.screen();
        const auto row25 = rowCells(screen, 25);
        // A full copy taken after the edits: a failed save must keep the unsaved changes and must
        // not move the records to offsets that never reached the disk.
        const SoundBank bank = session.editor.bank();

        session.press(kSave);

        EXPECT_EQ(readFile(session.bankPath()), sampleFile());
        EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{kBankFileName});
        EXPECT_EQ(session.editor.bank(), bank);
        EXPECT_TRUE(lockedAgainstASecondEditor(session.dir.path())) << "the old file stays locked";
        std::string line = c.message;
        // The message is padded to the full width, so the comparison also proves that nothing of
        // the painted row shows behind it.
        line.resize(console::kColumns, ' ');
        EXPECT_EQ(screen.rowText(25), line);
        EXPECT_EQ(screen.cell(25, 1).fg, 15);
        EXPECT_EQ(screen.cell(25, 1).bg, 4);
        EXPECT_EQ(screen.cell(25, 80).bg, 4);
        EXPECT_EQ(screen.foreground(), 11) << "the colours are left as they were";

        // A key with no action of its own is enough to take the message away and bring the painted
        // row back, colours included.
        EXPECT_TRUE(session.press(kIdle));
        EXPECT_EQ(rowCells(screen, 25), row25) << "row 25 is back as it was";
        EXPECT_FALSE(session.editor.statusLineShown());
    }
}

TEST(Save, AFileThatIsNoBankIsKeptBesideTheBankThatReplacesItUnderANameNotTaken) {
    // A short note: what the loader reads past its end is zeros, an empty bank's directory.
    const std::string text = "buy milk\n";
    const Bytes notes(text.begin(), text.end());
    struct Case {
        std::vector<std::string> taken;  // names beside it already
        std::string kept;
    };
    // The first choice is the name with a tilde, then a number counting up from 1 follows it. With
    // notes.txt~ and notes.txt~1 taken, the old file goes to notes.txt~2 and the two others keep
    // their bytes.
    const std::vector<Case> cases = {
        {{}, "notes.txt~"},
        {{"notes.txt~"}, "notes.txt~1"},
        {{"notes.txt~", "notes.txt~1"}, "notes.txt~2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        TempDir dir;
        writeFile(dir.path() / "notes.txt", notes);
        for (const std::string& name : c.taken) writeFile(dir.path() / name, {1, 2, 3});
        console::ScriptedHost host({" "});
        console::Console console(host);
        playback::Speaker speaker;
        editor::Editor editor(console, speaker, BankLocation{dir.path(), "notes.txt"});
        editor.startUp();
        editor.runPass(kSave);
        EXPECT_FALSE(editor.statusLineShown());
        EXPECT_EQ(readFile(dir.path() / c.kept), notes);
        for (const std::string& name : c.taken) {
            EXPECT_EQ(readFile(dir.path() / name), (Bytes{1, 2, 3})) << name;
        }
        EXPECT_EQ(editor.keptAside(), dir.path() / c.kept);
        EXPECT_EQ(readFile(dir.path() / "notes.txt").size(), 1024u + 2)
            << "an empty bank of 63 sounds, then 13 10";
        // Once the file is a bank, a later save keeps nothing more.
        editor.runPass(kSave);
        // The names taken before, the bank and the one file kept aside. A second copy from the
        // later save would make it one more.
        EXPECT_EQ(namesIn(dir.path()).size(), c.taken.size() + 2);
    }
}

TEST(Save, ABankIsReplacedWithNothingKeptBesideIt) {
    Session session;
    session.press(kSave);
    EXPECT_TRUE(session.editor.keptAside().empty());
    EXPECT_FALSE(session.editor.createdBank());
    EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{kBankFileName});
}

TEST(Save, ABankFileThatWasNotThereIsMadeAndSaidToBe) {
    TempDir dir;
    console::ScriptedHost host({" "});
    console::Console console(host);
    playback::Speaker speaker;
    editor::Editor editor(console, speaker, dir.path());
    editor.startUp();
    // No save key is pressed: startUp() itself has made the file by now.
    EXPECT_TRUE(editor.createdBank());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{kBankFileName});
}

TEST(Save, ManyShortWritesStillWriteTheWholeFile) {
    Session session;
    // Nothing fails, but each write takes at most 7 bytes. The directory alone is 1024 bytes, so
    // the save must call write at least 147 times and carry on each time from where the last call
    // stopped.
    FaultyFileOps ops({Call::none, 0, 7});
    session.editor.setFileOps(ops);
    session.growFirstSound();
    session.press(kSave);

    ImageResult expected = bankImage(session.editor.bank());
    ASSERT_TRUE(expected.image);
    EXPECT_EQ(readFile(session.bankPath()), expected.image->bytes);
    EXPECT_FALSE(session.editor.statusLineShown());
}

TEST(Save, AFatalSignalWhileWritingWouldRemoveTheTemporaryFile) {
    // One save that succeeds and one that fails after its writes are done, since the registration
    // has to be taken back on both ways out.
    for (Fault fault : {Fault{}, Fault{Call::sync, EIO}}) {
        Session session;
        FaultyFileOps ops(fault);
        session.editor.setFileOps(ops);
        session.press(kSave);

        EXPECT_FALSE(ops.createdPath.empty());
        EXPECT_EQ(ops.cleanupPathWhileWriting, ops.createdPath);
        EXPECT_EQ(signalCleanupPath(), nullptr) << "nothing is left registered";
    }
}

TEST(Save, AFolderFlushFailingAfterTheRenameKeepsTheNewFileAndSaysSo) {
    Session session;
    FaultyFileOps ops({Call::syncDirectory, EIO});
    session.editor.setFileOps(ops);
    session.growFirstSound();
    session.press(kSave);

    // The rename has already happened when this fault strikes, so the new file is the bank. The
    // offsets and the lock must follow it as after a normal save, and only the message differs.
    ImageResult expected = bankImage(session.editor.bank());
    ASSERT_TRUE(expected.image);
    EXPECT_EQ(readFile(session.bankPath()), expected.image->bytes);
    EXPECT_EQ(session.editor.bank().sound(2).entry.offset, 1024 + 8 + 2);
    EXPECT_TRUE(lockedAgainstASecondEditor(session.dir.path()));
    EXPECT_EQ(session.console.screen().rowText(25).substr(0, 60),
              "Saved, but flushing the folder failed: the disk reported an ");
}

TEST(Save, ARemovedFolderFailsWithAMessageAndKeepsTheBank) {
    Session session;
    session.growFirstSound();
    const SoundBank bank = session.editor.bank();
    // The bank file is still open here, but its directory has gone, so the temporary file can't be
    // created. No fault is injected: the error comes from the system.
    fs::remove_all(session.dir.path());

    session.press(kSave);

    EXPECT_FALSE(fs::exists(session.dir.path()));
    EXPECT_EQ(session.editor.bank(), bank);
    EXPECT_EQ(session.console.screen().rowText(25).substr(0, 57),
              "Not saved: the folder holding SOUNDS.CK1 no longer exists");
}

TEST(Save, AReadOnlyFolderFailsWithAMessage) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    Session session;
    session.growFirstSound();
    // Without write permission on the directory no temporary file can be made in it, even though
    // the bank file itself could still be written.
    ASSERT_EQ(::chmod(session.dir.path().c_str(), 0555), 0);

    session.press(kSave);

    EXPECT_EQ(readFile(session.bankPath()), sampleFile());
    EXPECT_EQ(namesIn(session.dir.path()), std::set<std::string>{kBankFileName});
    EXPECT_EQ(session.console.screen().rowText(25).substr(0, 64),
              "Not saved: the folder can't be written (SOUNDS.CK1 is unchanged)");
}

TEST(SaveBank, RefusesAFileOpenedReadOnly) {
    TempDir dir;
    const fs::path path = dir.path() / kBankFileName;
    writeFile(path, sampleFile());
    std::optional<BankFile> file = BankFile::adopt(::open(path.c_str(), O_RDONLY), false, path);
    // An empty bank, unlike the one on disk, so any write that slipped through would change the
    // file.
    SoundBank bank;

    EXPECT_EQ(saveBank(systemFileOps(), file, bank), "Not saved: SOUNDS.CK1 is read-only");
    EXPECT_EQ(readFile(path), sampleFile());
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{kBankFileName});
}

TEST(SaveBank, RefusesWithoutAnOpenFile) {
    std::optional<BankFile> file;
    SoundBank bank;
    EXPECT_EQ(saveBank(systemFileOps(), file, bank), "Not saved: no sound file is open");
}

}  // namespace
}  // namespace tonebank::soundbank
