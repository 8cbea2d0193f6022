#include "soundbank/recovery_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "soundbank/temp_file.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kLongestNamePart = 48;
// Two runs that end within the same second get "-2", "-3", ... after the time.
constexpr int kMostNamesPerSecond = 100;

// A usable absolute folder from an environment value, or nothing.
std::optional<fs::path> absoluteFolder(const char* value) {
    if (value == nullptr || value[0] == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// `text` as a part of a file name: letters, digits, '.', '_' and '-' kept, anything else '_'.
std::string namePart(std::string_view text) {
    std::string part;
    for (char c : text.substr(0, kLongestNamePart)) {
        const bool kept =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        part += kept ? c : '_';
    }
    return part;
}

// FNV-1a, 32 bits: the same name for the same path from one version to the next.
std::uint32_t pathHash(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string reason(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
    return text;
}

// Makes `folder` and the folders above it that are missing, each private to the user.
int makeFolder(const fs::path& folder) {
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Gives `from` the name `to` unless a file already has it: EEXIST then.
int renameWithoutReplacing(FileOps& ops, const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    // A file system that can't rename that way: the name is looked at first. Only another
    // editor of the same bank, in the same second, could take it in between.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ops.rename(from.string(), to.string());
}

// Whether `rest`, what follows the prefix, is a time as recoveryFileName writes it, with or
// without a "-N" after it: "20261224T155300Z", "20261224T155300Z-2".
bool isTimeStamp(std::string_view rest) {
    constexpr std::string_view kShape = "00000000T000000Z";  // '0' for any digit
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (rest.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !isDigit(rest[i]) : rest[i] != kShape[i]) return false;
    }
    std::string_view counter = rest.substr(kShape.size());
    if (counter.empty()) return true;
    if (counter.size() < 2 || counter[0] != '-') return false;
    return std::all_of(counter.begin() + 1, counter.end(), isDigit);
}

// Removes the bank's recovery files beyond the newest `keep`: their names sort by time.
void removeOldest(FileOps& ops, const fs::path& folder, const std::string& prefix, int keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !isTimeStamp(std::string_view(name).substr(prefix.size())))
            continue;
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const auto surplus = static_cast<std::ptrdiff_t>(names.size()) - keep;
    for (std::ptrdiff_t i = 0; i < surplus; ++i) {
        ops.remove((folder / names[static_cast<std::size_t>(i)]).string());
    }
}

}  // namespace

std::optional<fs::path> recoveryFolder(const char* stateHome, const char* home) {
    if (auto state = absoluteFolder(stateHome)) return *state / "tonebank";
    if (auto user = absoluteFolder(home)) return *user / ".local" / "state" / "tonebank";
    return std::nullopt;
}

std::string recoveryFilePrefix(const fs::path& bankPath) {
    const fs::path normal = bankPath.lexically_normal();
    std::string prefix = namePart(normal.filename().string()) + "-";
    const std::string folder = normal.parent_path().filename().string();
    if (!folder.empty()) prefix += namePart(folder) + "-";
    return prefix + fmt::format("{:08x}-", pathHash(normal.string()));
}

std::string recoveryFileName(const fs::path& bankPath, std::time_t time) {
    std::tm utc{};
    ::gmtime_r(&time, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return recoveryFilePrefix(bankPath) + stamp;
}

RecoveryResult writeRecoveryFile(FileOps& ops, const fs::path& folder, const fs::path& bankPath,
                                 std::span<const std::uint8_t> image, std::time_t time) {
    if (int error = makeFolder(folder)) {
        return {{}, fmt::format("the folder {} can't be made: {}", folder.string(), reason(error))};
    }
    auto failed = [&](int error) {
        return RecoveryResult{
            {}, fmt::format("writing it into {} failed: {}", folder.string(), reason(error))};
    };
    const std::string name = recoveryFileName(bankPath, time);
    TempFile temp(ops);
    if (int error = temp.create(folder / name)) return failed(error);
    if (int error = ops.changeMode(temp.fd(), 0600)) return failed(error);
    if (int error = writeAll(ops, temp.fd(), image)) return failed(error);
    if (int error = ops.sync(temp.fd())) return failed(error);

    fs::path placed;
    for (int n = 1; n <= kMostNamesPerSecond && placed.empty(); ++n) {
        const fs::path candidate = folder / (n == 1 ? name : name + "-" + std::to_string(n));
        const int error = renameWithoutReplacing(ops, temp.path(), candidate);
        if (error == 0) {
            placed = candidate;
        } else if (error != EEXIST) {
            return failed(error);
        }
    }
    if (placed.empty()) return failed(EEXIST);
    ops.close(temp.release());
    ops.syncDirectory(folder.string());
    removeOldest(ops, folder, recoveryFilePrefix(bankPath), kKeptRecoveryFiles);
    return {placed, {}};
}

}  // namespace tonebank::soundbank
