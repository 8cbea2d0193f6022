/*
 * Gets a bank's bytes from a file or standard input, checks and loads them, and measures what a
 * sound plays. Bytes are read up to a limit, tested for being plainly not a bank, and then given
 * to the loader, whose fatal error is turned into a message and an empty result. Callers that
 * already hold the bytes can enter at the later steps. The functions that return nothing on
 * failure have printed the reason by then, except the check before writing over a file, which
 * returns its reason for the caller to report.
 */
#include "bank_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <fmt/format.h>

#include "base/fatal_error.h"
#include "console/shown_text.h"
#include "console/text_screen.h"
#include "soundbank/bank_shape.h"
#include "soundbank/loader.h"

namespace tonebank::cli {

std::string shownInput(const std::string& path) {
    return path == kStandardStream ? std::string("<stdin>") : console::shownText(path);
}

namespace {

// Reads `fd` from its start (or, for a stream, from where it stands) into `bytes`, at most
// `limit` bytes, growing it as the data come; false with errno set on a failed read.
bool readAll(int fd, bool stream, std::size_t limit, soundbank::Bytes& bytes) {
    std::size_t got = 0;
    // The buffer starts at 64 KiB at most and doubles up to the limit: with a limit of 200000 it
    // goes 65536, 131072, 200000. The final resize cuts it to what was read.
    bytes.resize(std::min<std::size_t>(limit, 1 << 16));
    while (got < limit) {
        if (got == bytes.size()) bytes.resize(std::min(limit, 2 * bytes.size()));
        // A pipe has no position to read at, so a stream needs read; pread starts at offset 0
        // wherever the descriptor stands.
        const ssize_t n =
            stream ? ::read(fd, bytes.data() + got, bytes.size() - got)
                   : ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

// How many bytes a stream still holds, read and counted; what it held stays unread.
std::uint64_t countRest(int fd) {
    std::uint64_t count = 0;
    soundbank::Bytes chunk(1 << 16);
    while (true) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // A failed read ends the count just as the end of the input does, so the result is then
        // what was counted so far.
        if (n <= 0) return count;
        count += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

std::optional<soundbank::Bytes> readInputFile(const std::string& path, std::size_t limit,
                                              std::uint64_t* fileBytes,
                                              std::string_view notRegular) {
    const bool stream = path == kStandardStream;
    // Opened without waiting, so that a FIFO or a device put under the name is refused rather
    // than waited on. Standard input is what the user chose to give, a pipe included.
    const int fd =
        stream ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "tonebank-cli: cannot open " << console::shownText(path) << ": "
                  << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    // Standard input was not opened here, so it is left open.
    const auto done = [&] {
        if (!stream) ::close(fd);
    };
    struct stat info {};
    // The check is made on the open descriptor, so it holds for the very file that is read, even
    // if the name is given to another file meanwhile.
    if (!stream && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        done();
        std::cerr << "tonebank-cli: " << console::shownText(path) << " " << notRegular << "\n";
        return std::nullopt;
    }
    soundbank::Bytes bytes;
    if (!readAll(fd, stream, limit, bytes)) {
        // The message comes before done(), because close may change errno.
        std::cerr << "tonebank-cli: cannot read " << shownInput(path) << ": "
                  << std::strerror(errno) << "\n";
        done();
        return std::nullopt;
    }
    // A stream shorter than the limit has been read whole; one that fills it is drained to count
    // the rest, so nothing is left to read afterwards. For a file of 250 bytes and a limit of 100,
    // `bytes` holds 100 and this gives 250. The larger value is taken in case the file grew after
    // fstat.
    if (fileBytes) {
        *fileBytes = stream ? bytes.size() + (bytes.size() == limit ? countRest(fd) : 0)
                            : std::max<std::uint64_t>(bytes.size(),
                                                      static_cast<std::uint64_t>(info.st_size));
    }
    done();
    return bytes;
}

// A longer file is cut at the limit without a message; `fileBytes` is how a caller can tell.
std::optional<soundbank::Bytes> readBankFile(const std::string& path, std::uint64_t* fileBytes) {
    return readInputFile(path, soundbank::kMaxBankReadBytes, fileBytes);
}

std::optional<soundbank::SoundBank> loadBank(const std::string& path) {
    auto bytes = readBankFile(path);
    if (!bytes) return std::nullopt;
    return loadBankBytes(*bytes, path);
}

std::optional<soundbank::SoundBank> loadBankBytes(const soundbank::Bytes& bytes,
                                                  const std::string& path, bool evenIfNotABank) {
    if (!evenIfNotABank && !refuseIfNotABank(bytes, path)) return std::nullopt;
    console::TextScreen listing;  // the load listing is not shown here
    try {
        return soundbank::loadSoundBank(bytes, listing);
    } catch (const FatalError& error) {
        std::cerr << "tonebank-cli: " << shownInput(path) << ": " << error.message()
                  << " (the first sound's offset is out of range)\n";
        return std::nullopt;
    }
}

// True means that no reason against it was found; loading may still fail.
bool refuseIfNotABank(const soundbank::Bytes& bytes, const std::string& path) {
    auto reason = soundbank::notABankReason(bytes);
    if (!reason) return true;
    std::cerr << "tonebank-cli: " << shownInput(path) << " is not a sound bank: " << *reason
              << "\n";
    return false;
}

std::optional<std::string> writeOverProblem(const std::optional<soundbank::Bytes>& current,
                                            bool force) {
    if (force || !current) return std::nullopt;
    auto reason = soundbank::notABankReason(*current);
    if (!reason) return std::nullopt;
    return "it is not a sound bank (" + *reason + "); --force writes over it all the same";
}

// The end word is counted before the loop stops, and an odd last byte counts as a word: 7 bytes
// without an end word give 4. playedDivisors leaves out both.
long playedWords(const soundbank::Bytes& data) {
    long words = 0;
    for (std::size_t at = 0; at < data.size(); at += 2) {
        ++words;
        if (at + 1 < data.size() && data[at] == soundbank::kEndByte &&
            data[at + 1] == soundbank::kEndByte) {
            break;
        }
    }
    return words;
}

soundbank::WaitNotice waitNotice(const std::string& commandPath, const std::string& bank) {
    // Captured by value, because the notice is called after this function has returned.
    return [commandPath, bank](const soundbank::LockHolder& holder) {
        std::cerr << fmt::format("{}: waiting for another command ({}) to finish writing {}\n",
                                 commandPath, console::shownText(soundbank::describe(holder)),
                                 console::shownText(bank));
    };
}

std::vector<std::uint16_t> playedDivisors(const soundbank::Bytes& data) {
    std::vector<std::uint16_t> words;
    for (std::size_t at = 0; at + 1 < data.size(); at += 2) {
        // The low byte comes first: bytes whose file forms are 0x34 and 0x12 make 0x1234. The end
        // is tested after the conversion, so it is compared with FF FF as in the file.
        const auto word = static_cast<std::uint16_t>(soundbank::fileForm(data[at + 1]) << 8 |
                                                     soundbank::fileForm(data[at]));
        if (word == 0xFFFF) break;
        words.push_back(word);
    }
    return words;
}

}  // namespace tonebank::cli
