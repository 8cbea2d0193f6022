#include "bank_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/fatal_error.h"
#include "console/shown_text.h"
#include "console/text_screen.h"
#include "soundbank/loader.h"

namespace tonebank::cli {

std::optional<soundbank::Bytes> readBankFile(const std::string& path, std::uint64_t* fileBytes) {
    // Opened without waiting, so that a FIFO or a device put under the name is refused rather
    // than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::cerr << "tonebank-cli: cannot open " << console::shownText(path) << ": "
                  << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        std::cerr << "tonebank-cli: " << console::shownText(path)
                  << " is neither a bank file nor a folder\n";
        return std::nullopt;
    }
    soundbank::Bytes bytes(soundbank::kMaxBankReadBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::cerr << "tonebank-cli: cannot read " << console::shownText(path) << ": "
                      << std::strerror(errno) << "\n";
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    if (fileBytes)
        *fileBytes = std::max<std::uint64_t>(got, static_cast<std::uint64_t>(info.st_size));
    return bytes;
}

std::optional<soundbank::SoundBank> loadBank(const std::string& path) {
    auto bytes = readBankFile(path);
    if (!bytes) return std::nullopt;
    return loadBankBytes(*bytes, path);
}

std::optional<soundbank::SoundBank> loadBankBytes(const soundbank::Bytes& bytes,
                                                  const std::string& path) {
    console::TextScreen listing;  // the load listing is not shown here
    try {
        return soundbank::loadSoundBank(bytes, listing);
    } catch (const FatalError& error) {
        std::cerr << "tonebank-cli: " << console::shownText(path) << ": " << error.message()
                  << " (the first sound's offset is out of range)\n";
        return std::nullopt;
    }
}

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

}  // namespace tonebank::cli
