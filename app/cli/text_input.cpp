/*
 * Reads a bank's text whole into a string, and puts what went wrong, in the reading or in the
 * later parse, on stderr. readText returns nothing only once it has printed the failure, so its
 * caller has no message to add. A descriptor it opened is closed on each return, while standard
 * input is left open. The text's name and the parse errors go through console::shownText before
 * they are printed.
 */
#include "text_input.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "arguments.h"
#include "console/shown_text.h"

namespace tonebank::cli {

std::optional<std::string> readText(const CLI::App& command, const std::string& path) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The error number is passed in, copied before the printing and the close below can change
    // errno.
    auto fail = [&](const char* what, int error) -> std::optional<std::string> {
        std::cerr << fmt::format("{}: cannot {} {}: {}\n", commandPath(command), what,
                                 console::shownText(shownTextName(path)), std::strerror(error));
        if (!standardInput && fd >= 0) ::close(fd);
        return std::nullopt;
    };
    if (fd < 0) return fail("open", errno);
    auto tooLarge = [&]() -> std::optional<std::string> {
        std::cerr << fmt::format("{}: {} is too large for a bank's text (over {} MB)\n",
                                 commandPath(command), console::shownText(shownTextName(path)),
                                 kMaxTextBytes >> 20);
        if (!standardInput) ::close(fd);
        return std::nullopt;
    };
    std::string text;
    // A file's size is known: one allocation of it, where growing by doubling could take twice.
    struct stat info {};
    // A pipe or a terminal has no file size to go by, and a failed fstat is not an error here:
    // both leave the limit to the loop.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (static_cast<std::uint64_t>(info.st_size) > kMaxTextBytes) return tooLarge();
        text.reserve(static_cast<std::size_t>(info.st_size));
    }
    char chunk[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // A signal came before any byte was read: nothing is lost, so the read is made again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("read", errno);
        if (n == 0) break;
        // Needed even after the size check, since a file can grow while it is read. Tested before
        // the append: exactly 67108864 bytes pass, one more is refused.
        if (text.size() + static_cast<std::size_t>(n) > kMaxTextBytes) return tooLarge();
        text.append(chunk, static_cast<std::size_t>(n));
    }
    if (!standardInput) ::close(fd);
    return text;
}

std::string shownTextName(const std::string& path) {
    return path == "-" ? "<stdin>" : path;
}

void reportTextErrors(const std::string& path, const soundbank::TextParse& parse) {
    const std::string shown = shownTextName(path);
    for (const auto& error : parse.errors) {
        // The error may quote the text, which came from outside.
        std::cerr << console::shownText(fmt::format("{}:{}", shown, soundbank::describe(error)))
                  << "\n";
    }
    if (parse.unlistedErrors > 0) {
        std::cerr << fmt::format("{}: and {} more error{}\n", console::shownText(shown),
                                 parse.unlistedErrors, parse.unlistedErrors == 1 ? "" : "s");
    }
}

}  // namespace tonebank::cli
