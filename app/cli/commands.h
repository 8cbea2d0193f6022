// The subcommands of tonebank-cli, each taking its own arguments (after the subcommand's name).
#pragma once

#include <string>
#include <vector>

namespace tonebank::cli {

inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

using Args = std::vector<std::string>;

int listCommand(const Args& args);
int checkCommand(const Args& args);
int exportCommand(const Args& args);
int renderCommand(const Args& args);

}  // namespace tonebank::cli
