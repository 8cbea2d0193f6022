/*
 * Turns a path typed by the user into a folder and a file name, or an error sentence. The path is
 * looked at first: a folder gets the default bank name and a regular file is split in two. Only a
 * path that does not exist goes on to the checks of its folder and of a match in another letter
 * case. A file that is still missing after that is no error, since the caller may create it.
 */
#include "soundbank/bank_location.h"

#include <system_error>

#include "soundbank/bank_file.h"

namespace tonebank::soundbank {
namespace fs = std::filesystem;
namespace {

// `path`'s kind, or nothing with `error` set when it cannot even be looked at.
std::optional<fs::file_status> statusOf(const fs::path& path, std::string& error) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    // Some libraries set the error code for a missing path too; here that is an ordinary answer,
    // so only other failures, such as a folder that may not be searched, end in an error.
    if (ec && status.type() != fs::file_type::not_found) {
        error = path.string() + ": " + ec.message();
        return std::nullopt;
    }
    return status;
}

}  // namespace

fs::path directoryOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

fs::path BankLocation::file() const {
    return findBankFile(folder, fileName);
}

std::optional<BankLocation> locateBank(const fs::path& argument, std::string& error) {
    if (argument.empty()) {
        error = "the bank's path is empty";
        return std::nullopt;
    }
    auto status = statusOf(argument, error);
    if (!status) return std::nullopt;
    if (fs::is_directory(*status)) return BankLocation{argument, kBankFileName};
    if (fs::is_regular_file(*status)) {
        return BankLocation{directoryOf(argument), argument.filename().string()};
    }
    if (fs::exists(*status)) {
        error = argument.string() + " is neither a bank file nor a folder";
        return std::nullopt;
    }
    // Not there under this name: a bank of another letter case, or one to create, in its folder.
    if (!argument.has_filename()) {
        error = "there is no folder " + argument.string();
        return std::nullopt;
    }
    const fs::path folder = directoryOf(argument);
    auto folderStatus = statusOf(folder, error);
    if (!folderStatus) return std::nullopt;
    if (!fs::exists(*folderStatus)) {
        error = "there is no folder " + folder.string();
        return std::nullopt;
    }
    if (!fs::is_directory(*folderStatus)) {
        error = folder.string() + " is not a folder";
        return std::nullopt;
    }
    BankLocation location{folder, argument.filename().string()};
    // The name may match an entry spelled differently: for "bank.ck1" a folder called "BANK.CK1"
    // is found here and refused. Without a match the status is not found, and the location is
    // returned as it stands.
    auto matchStatus = statusOf(location.file(), error);
    if (!matchStatus) return std::nullopt;
    if (fs::exists(*matchStatus) && !fs::is_regular_file(*matchStatus)) {
        error = location.file().string() + " is neither a bank file nor a folder";
        return std::nullopt;
    }
    return location;
}

}  // namespace tonebank::soundbank
