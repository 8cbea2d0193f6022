// tonebank-cli plot: a picture of sounds' pitch over time, as PNG or SVG.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <memory>

#include "arguments.h"
#include "bank_input.h"
#include "command.h"
#include "console/shown_text.h"
#include "list_json.h"
#include "pitch_plot.h"
#include "soundbank/file_ops.h"
#include "soundbank/temp_file.h"

namespace tonebank::cli {
namespace {

constexpr const char* kDescription =
    "Draws the pitch of the sounds numbered N over time, one panel to a sound: time in seconds\n"
    "across, the frequency on a logarithmic scale up the side with each octave's C named, each\n"
    "word a flat step at its frequency and 'off' words as gaps, under a title of the sound's\n"
    "number, name and length. The picture is PNG or SVG, by the extension of -o.";

// The argument parser fills these fields in and plot reads them afterwards; setUp keeps the struct
// alive in between.
struct Options {
    std::string bank;
    std::vector<int> sounds;
    std::string output;
};

// Goes by what follows the last dot, case ignored: "a.b.PNG" gives png. A dot in a directory's
// name is found too, but "out.d/picture" then yields "d/picture", which matches neither format, so
// the answer is still nothing.
std::optional<PictureFormat> formatOf(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    // std::tolower is defined only for values of unsigned char and EOF, so a byte above 127 must
    // not reach it as a negative char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return PictureFormat::png;
    if (ext == "svg") return PictureFormat::svg;
    return std::nullopt;
}

// Arguments are checked first, then the bank is loaded, the picture drawn in memory, and only then
// the output written: a failure before that last step leaves an existing output file as it was.
int plot(const CLI::App& command, const Options& options) {
    const auto format = formatOf(options.output);
    if (!format) return usageError(command, "-o takes a .png or an .svg file");
    // Exactly kMostPlotPanels sounds still pass; one more is refused before the bank is read.
    if (options.sounds.size() > kMostPlotPanels) {
        return usageError(command, fmt::format("a picture holds {} sounds at most; {} were given",
                                               kMostPlotPanels, options.sounds.size()));
    }
    auto bankPath = bankToRead(command, options.bank);
    if (!bankPath) return kFailure;
    auto bank = loadBank(bankPath->string());
    if (!bank) return kFailure;

    std::vector<PlotSound> sounds;
    // Panels follow the order of the numbers in options.sounds, not the order of the bank.
    for (int k : options.sounds) {
        const soundbank::Sound& sound = bank->sound(k);
        sounds.push_back({k, nameText(sound.entry), playedDivisors(sound.sampleData)});
    }
    std::string error;
    auto picture = plotPitch(sounds, *format, error);
    // For messages only; the file is written under the path as it was given.
    const std::string shown = console::shownText(options.output);
    if (!picture) {
        std::cerr << fmt::format("{}: cannot draw {}: {}\n", commandPath(command), shown, error);
        return kFailure;
    }
    // A result other than 0 is an errno value, which strerror puts into words below.
    if (int e = soundbank::writeFileWhole(soundbank::systemFileOps(), options.output, *picture)) {
        std::cerr << fmt::format("{}: cannot write {}: {}\n", commandPath(command), shown,
                                 std::strerror(e));
        return kFailure;
    }
    // Printed only once the file is written, so a path on standard output means the picture is
    // there.
    std::cout << shown << "\n";
    return kSuccess;
}

RunFunction setUp(CLI::App& command) {
    // The parser stores into these fields after setUp has returned, so they live on the heap, and
    // the returned function's copy of the pointer keeps them until plot runs. The command is held
    // by reference and must outlive that function.
    auto options = std::make_shared<Options>();
    command.description(kDescription);
    addBankArgument(command, options->bank);
    // The numbers are required here, since plot has no default for an empty list.
    addSoundNumbers(command, options->sounds,
                    "the sounds to draw, a panel each: numbers from 1 to\n63, lists and ranges "
                    "such as 1-5,9,63")
        ->required();
    command.add_option("-o,--output", options->output, "the picture: a .png or an .svg file")
        ->required()
        ->type_name("FILE.png|FILE.svg")
        ->check(namesAFile());
    return [&command, options] { return plot(command, *options); };
}

// The constant exists for its initialiser: registerCommand runs during static initialisation, and
// nothing reads the result.
[[maybe_unused]] const bool kRegistered =
    registerCommand({"plot", "a picture of sounds' pitch over time, as PNG or SVG", setUp});

}  // namespace
}  // namespace tonebank::cli
