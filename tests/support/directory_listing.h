// What a user would find in a folder after a run: the names of its entries.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tonebank::testing {

inline std::set<std::string> namesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace tonebank::testing
