/*
 * Lays out a command's help from what CLI11 knows of it: usage line, description, arguments,
 * options, subcommands, footer. make_help sets that order, and the base class's make_positionals
 * and make_groups call back the option overrides for their rows. synopsis serves both the usage
 * line and the list of subcommands, and valueName serves both synopsis and the option rows, so an
 * option's value reads the same in each place. The summaries are set at construction and only read
 * afterwards.
 */
#include "help_formatter.h"

#include <fmt/format.h>

namespace tonebank::cli {
namespace {

constexpr std::size_t kNameColumnWidth = 24;

// Compares addresses, not names. A command without one of the two help options gives null there,
// which no listed option equals.
bool isHelpFlag(const CLI::App& command, const CLI::Option* option) {
    return option == command.get_help_ptr() || option == command.get_help_all_ptr();
}

// How an option is named in a usage line: its short name when it has one, else its long one.
std::string usageName(const CLI::Option& option) {
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    // front() needs a long name to exist here. synopsis skips positionals before it calls this,
    // since they may have no dashed name at all.
    return "--" + option.get_lnames().front();
}

// The option's value as its type name says, without what CLI11 adds after a colon (the checks'
// own wording, "INT in [1 - 9]" or "{a,b}", which the option's description says better). A
// colon in the name itself, as in FROM:TO, stays.
std::string valueName(const CLI::Option& option) {
    if (option.get_type_size() == 0) return {};
    std::string name = option.get_type_name();
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos) return name;
    const std::string added = name.substr(colon + 1);
    // Only a tail with a space, brace or bracket counts as a check's wording: "INT:INT in [1 - 9]"
    // gives "INT", while "FROM:TO" has the tail "TO" and comes back whole.
    return added.find_first_of(" {[") == std::string::npos ? name : name.substr(0, colon);
}

}  // namespace

// Two passes over the same options put the positionals first, however they were declared. Brackets
// mark what may be left out.
std::string synopsis(const CLI::App& command) {
    std::string text;
    auto append = [&text](const std::string& part) {
        if (!text.empty()) text += ' ';
        text += part;
    };
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        std::string part = option->get_name(true, false);
        if (option->get_expected_max() > 1) part += "...";
        append(option->get_required() ? part : "[" + part + "]");
    }
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional() || isHelpFlag(command, option)) continue;
        std::string part = usageName(*option);
        if (std::string value = valueName(*option); !value.empty()) part += " " + value;
        append(option->get_required() ? part : "[" + part + "]");
    }
    // The empty filter asks for all subcommands; the overload without an argument would give only
    // those parsed.
    if (!command.get_subcommands({}).empty()) append("COMMAND [ARGS...]");
    return text;
}

HelpFormatter::HelpFormatter(std::map<std::string, std::string> summaries)
    : summaries_(std::move(summaries)) {
    column_width(kNameColumnWidth);
    // The base class looks its headings up by label, so this renames the one that make_positionals
    // prints.
    label("Positionals", "Arguments");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    std::string text = make_usage(app, name);
    if (!app->get_description().empty()) text += "\n" + app->get_description() + "\n";
    text += make_positionals(app);
    text += make_groups(app, mode);
    text += make_subcommands(app, mode);
    if (!app->get_footer().empty()) text += "\n" + app->get_footer() + "\n";
    return text;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    return fmt::format("Usage: {} {}\n", name, synopsis(*app));
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    if (positional) return option->get_name(true, false);
    std::string names;
    for (const auto& shortName : option->get_snames()) names += "-" + shortName + ", ";
    for (const auto& longName : option->get_lnames()) names += "--" + longName + ", ";
    // Each name was added with ", " after it, so the last two characters go: "-o, --out, " becomes
    // "-o, --out".
    return names.substr(0, names.size() - 2);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    if (option->get_positional()) return {};
    std::string value = valueName(*option);
    return value.empty() ? value : " " + value;
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const {
    auto commands = app->get_subcommands({});
    if (commands.empty()) return {};
    std::string text = "\nCommands:\n";
    for (const CLI::App* command : commands) {
        text += fmt::format("  {} {}\n", command->get_name(), synopsis(*command));
        auto summary = summaries_.find(command->get_name());
        // A subcommand without a summary still gets its synopsis line.
        if (summary != summaries_.end()) text += "      " + summary->second + "\n";
    }
    return text;
}

}  // namespace tonebank::cli
