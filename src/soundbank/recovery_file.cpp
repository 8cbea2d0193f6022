#include "soundbank/recovery_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The moment a recovery file's name stands for: the second of its time stamp, and the "-N" after
// it (1 without one) as nanoseconds, so that names of one second keep their order.
std::optional<timespec> stampOf(std::string_view rest) {
    std::tm utc{};
    const std::string text(rest);
    const char* end = ::strptime(text.c_str(), "%Y%m%dT%H%M%SZ", &utc);
    if (end == nullptr) return std::nullopt;
    long counter = 1;
    if (*end == '-') counter = std::strtol(end + 1, nullptr, 10);
    return timespec{::timegm(&utc), counter};
}

// A recovery file is written with the moment its name stands for as its modification time. One
// whose time is any other was written since: opened in the editor and saved into, it is the
// user's file now, and it is never removed.
bool isAsWritten(const struct stat& info, const timespec& stamp) {
    return info.st_mtim.tv_sec == stamp.tv_sec && info.st_mtim.tv_nsec == stamp.tv_nsec;
}

// Removes the bank's recovery files, beyond the newest `keep`, that are still as they were
// written; the newest by their own times, `kept` (the one this run wrote) never.
void removeOldest(FileOps& ops, const fs::path& folder, const std::string& prefix, int keep,
                  const fs::path& kept) {
    struct Found {
        timespec time;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || entry.path() == kept) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (!isTimeStamp(rest)) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto stamp = stampOf(rest);
        if (!stamp || !isAsWritten(info, *stamp)) continue;
        found.push_back({info.st_mtim, name});
    }
    // Newest first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.time.tv_sec != b.time.tv_sec) return a.time.tv_sec > b.time.tv_sec;
        return a.time.tv_nsec > b.time.tv_nsec;
    });
    // The file this run wrote is one of the kept ones.
    for (std::size_t i = static_cast<std::size_t>(std::max(keep - 1, 0)); i < found.size(); ++i) {
        ops.remove((folder / found[i].name).string());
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

namespace {

// Why `folder` must not hold recovery files, or "" when it may: in a folder that another user owns,
// or that others may write to, someone else could take the edits away, read them, or put files
// there under the bank's names.
std::string unfitFolderReason(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others can write to it";
    return {};
}

// The counter the next file named `name` in `folder` starts from: one after the highest there,
// so that a name freed by pruning is not taken again by a later run of the same second.
int nextCounter(const fs::path& folder, const std::string& name) {
    int highest = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string found = entry.path().filename().string();
        if (found == name) highest = std::max(highest, 1);
        if (!found.starts_with(name + "-")) continue;
        const std::string counter = found.substr(name.size() + 1);
        if (!counter.empty() && counter.size() < 4 &&
            std::all_of(counter.begin(), counter.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            highest = std::max(highest, std::stoi(counter));
    }
    return std::min(highest, kMostNamesPerSecond) + 1;
}

RecoveryResult writeInto(FileOps& ops, const fs::path& folder, const fs::path& bankPath,
                         std::span<const std::uint8_t> image, std::time_t time) {
    auto failed = [&](int error) {
        return RecoveryResult{
            {}, fmt::format("writing it into {} failed: {}", folder.string(), reason(error)), {}};
    };
    const std::string name = recoveryFileName(bankPath, time);
    TempFile temp(ops);
    if (int error = temp.create(folder / name)) return failed(error);
    if (int error = ops.changeMode(temp.fd(), 0600)) return failed(error);
    if (int error = writeAll(ops, temp.fd(), image)) return failed(error);
    if (int error = ops.sync(temp.fd())) return failed(error);

    fs::path placed;
    for (int n = nextCounter(folder, name); n <= kMostNamesPerSecond && placed.empty(); ++n) {
        const fs::path candidate = folder / (n == 1 ? name : name + "-" + std::to_string(n));
        // The moment the name stands for, which tells later whether the file was written since.
        const timespec times[2] = {{0, UTIME_OMIT}, {time, n}};
        if (::futimens(temp.fd(), times) != 0) return failed(errno);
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
    removeOldest(ops, folder, recoveryFilePrefix(bankPath), kKeptRecoveryFiles, placed);
    return {placed, {}, {}};
}

}  // namespace

RecoveryResult writeRecoveryFile(FileOps& ops, const fs::path& folder, const fs::path& bankPath,
                                 std::span<const std::uint8_t> image, std::time_t time,
                                 const fs::path& spareRoot) {
    if (int error = makeFolder(folder)) {
        return {
            {}, fmt::format("the folder {} can't be made: {}", folder.string(), reason(error)), {}};
    }
    const std::string unfit = unfitFolderReason(folder);
    if (unfit.empty()) return writeInto(ops, folder, bankPath, image, time);

    // The edits are kept all the same, in a folder made for them alone.
    std::string spare = (spareRoot / "tonebank-XXXXXX").string();
    if (::mkdtemp(spare.data()) == nullptr) {
        return {{},
                fmt::format("{} is not used, as {}, and no folder could be made in {}: {}",
                            folder.string(), unfit, spareRoot.string(), reason(errno)),
                {}};
    }
    RecoveryResult result = writeInto(ops, spare, bankPath, image, time);
    result.passedOver = fmt::format("{} was not used, as {}", folder.string(), unfit);
    return result;
}

}  // namespace tonebank::soundbank
