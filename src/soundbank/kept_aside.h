// Keeping a file beside itself under a new name before it is replaced: FILE~, or FILE~1, FILE~2
// and so on when that name is taken, never over anything that is there.
#pragma once

#include <filesystem>
#include <string>

namespace tonebank::soundbank {

struct KeptAside {
    std::filesystem::path path;  // where the file is kept; empty when it could not be
    std::string problem;         // why not, when it could not
};

// Gives the file at `path` a second name beside it (a hard link, so that it costs nothing and no
// byte can be lost), or a copy where the file system has no hard links. The file at `path` stays
// as it is, for the caller to replace.
KeptAside keepAside(const std::filesystem::path& path);

}  // namespace tonebank::soundbank
