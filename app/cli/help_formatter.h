// The help text of tonebank-cli and its subcommands: usage line, description, arguments, options.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>

namespace tonebank::cli {

// The one-line synopsis of `command`'s arguments, e.g. "BANK [N...] -o DIR [--rate HZ]".
std::string synopsis(const CLI::App& command);

class HelpFormatter : public CLI::Formatter {
  public:
    // `summaries` gives each subcommand's one line for the top-level list of commands.
    explicit HelpFormatter(std::map<std::string, std::string> summaries);

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;

  private:
    std::map<std::string, std::string> summaries_;
};

}  // namespace tonebank::cli
