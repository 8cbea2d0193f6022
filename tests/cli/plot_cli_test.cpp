// tonebank-cli plot, run as a separate process: the PNG read back shows each sound's pitch where
// it should be, gaps where it is off, a panel to a sound; the SVG is well-formed XML with a title.
#include <cairo.h>
#include <expat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/bank_fixture.h"

namespace tonebank::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// `words` divisors gliding evenly in pitch from `fromHz` to `toHz`.
std::vector<std::uint16_t> glide(double fromHz, double toHz, int words) {
    // Needs at least two words, as one would divide 0 by 0, and pitches above about 18.2 Hz, below
    // which the divisor no longer fits 16 bits.
    std::vector<std::uint16_t> out;
    for (int k = 0; k < words; ++k) {
        // Equal ratios rather than equal steps in Hz. From 200 to 2000 Hz the divisors run from
        // 5966 down to 597; with both ends at 300 Hz every word is 3977.
        const double hz = fromHz * std::pow(toHz / fromHz, k / (words - 1.0));
        out.push_back(static_cast<std::uint16_t>(std::lround(1193180.0 / hz)));
    }
    return out;
}

// The tone's line in a PNG: the pixels where blue stands well above red, which neither the
// black text nor the grey grid and frame have.
class Picture {
  public:
    // For a file it cannot read cairo returns a surface in an error state, not a null pointer, so
    // valid() has to be asked before the pixels are used.
    explicit Picture(const fs::path& png)
        : surface_(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy) {}

    bool valid() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }

    bool isTone(int x, int y) const {
        // The stride is in bytes and may be more than four times the width, so the row is found by
        // bytes and only then read as 32-bit pixels. x and y are not checked and must lie inside
        // the picture.
        const auto* row =
            cairo_image_surface_get_data(surface_.get()) +
            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_.get());
        const auto pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
        // Each pixel is a native 32-bit value with red in bits 16 to 23 and blue in the lowest
        // eight. Any grey has the two equal and gives 0, well under the 60 asked for.
        const int red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
        return blue - red > 60;
    }

    // The mean row of the tone's pixels in columns [x0, x1) and rows [y0, y1); nothing when the
    // columns hold none.
    std::optional<double> toneRow(int x0, int x1, int y0, int y1) const {
        // Rows count from the top of the whole picture, not of a panel, so a smaller mean is a
        // higher pitch. Pixels at rows 10, 11 and 12 give 11.
        double sum = 0;
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y1; ++y) {
                if (isTone(x, y)) {
                    sum += y;
                    ++count;
                }
            }
        }
        // Keeps an empty stretch apart from a line at row 0, and avoids dividing by zero.
        if (count == 0) return std::nullopt;
        return sum / count;
    }

  private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

class PlotCli : public ::testing::Test {
  protected:
    CliResult run(const std::vector<std::string>& args) {
        return runCli(work_.path(), tmp_.path(), args);
    }
    fs::path at(const std::string& name) const { return work_.path() / name; }

    TempDir work_;
    TempDir tmp_;
};

TEST_F(PlotCli, EachPanelShowsItsSoundsPitchFromLeftToRightWithGapsWhereItIsOff) {
    std::vector<std::uint16_t> gapped = glide(300, 300, 60);
    // Silences words 20 to 39 of 60, exactly the middle third.
    std::fill(gapped.begin() + 20, gapped.begin() + 40, 0);
    writeFile(at("bank.ck1"), makeBankFile({{"RISE", glide(200, 2000, 120)},
                                            {"FALL", glide(3000, 150, 80)},
                                            {"GAP", gapped}}));
    CliResult r = run({"plot", "bank.ck1", "1-3", "-o", "pitch.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pitch.png\n");
    const Picture picture(at("pitch.png"));
    ASSERT_TRUE(picture.valid());
    // The panels are stacked in the order of the sounds and share the height equally, so panel p
    // starts at row p * panel.
    const int panel = picture.height() / 3;
    ASSERT_GT(panel, 100);

    struct Case {
        const char* sound;
        int direction;  // +1 climbs, -1 falls, 0 flat
    };
    // GAP is not in this table: its line breaks off, so some bands would be empty and the check
    // for a line in each would fail.
    const std::vector<Case> cases = {{"rise", +1}, {"fall", -1}};
    for (std::size_t p = 0; p < cases.size(); ++p) {
        SCOPED_TRACE(cases[p].sound);
        const int top = static_cast<int>(p) * panel;
        // Eight bands across the picture: each one's line lies higher than the band before
        // (or lower, for the falling sound).
        std::vector<double> rows;
        const int band = picture.width() / 8;
        // Only bands 1 to 6 are measured; the outermost two take in the picture's margins, where
        // the line need not reach.
        for (int b = 1; b < 7; ++b) {
            auto row = picture.toneRow(b * band, (b + 1) * band, top, top + panel);
            // Has to stop the test here, as the next line reads the optional.
            ASSERT_TRUE(row) << "no line in band " << b;
            rows.push_back(*row);
        }
        for (std::size_t b = 1; b < rows.size(); ++b) {
            // Rows grow downwards, so a climb from row 80 to 60 gives +1 * -20 and a fall from 60
            // to 80 gives -1 * 20, both -20. Each step must be more than two rows, so a flat line
            // fails in either direction.
            EXPECT_LT(cases[p].direction * (rows[b] - rows[b - 1]), -2.0) << "band " << b;
        }
    }
    // The third sound: a line in its first and last thirds, nothing in the middle one.
    const int top = 2 * panel;
    // The plot does not fill the full width, so the columns tested keep clear of the gap's edges.
    // In a picture 900 wide they are 150 to 299, 340 to 589 and 640 to 859.
    const int third = picture.width() / 3;
    EXPECT_TRUE(picture.toneRow(third / 2, third, top, top + panel));
    EXPECT_FALSE(picture.toneRow(third + 40, 2 * third - 10, top, top + panel));
    EXPECT_TRUE(picture.toneRow(2 * third + 40, picture.width() - 40, top, top + panel));
}

// What expat's callbacks share between calls. They are plain C functions that can capture nothing,
// so a pointer to this reaches them as the user data.
struct XmlCheck {
    int elements = 0;
    bool inTitle = false;
    std::string title;
};

TEST_F(PlotCli, TheSvgIsWellFormedXmlAndCarriesItsTitle) {
    writeFile(at("bank.ck1"),
              makeBankFile({{"RISE", glide(200, 2000, 40)}, {"A&B", {2712, 0, 2712}}}));
    CliResult r = run({"plot", "bank.ck1", "2", "1", "-o", "pitch.SVG"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes svg = readFile(at("pitch.SVG"));

    // Declared before the parser, so it outlives the parser that holds its address.
    XmlCheck check;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                        XML_ParserFree);
    XML_SetUserData(parser.get(), &check);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char**) {
            auto* c = static_cast<XmlCheck*>(data);
            ++c->elements;
            // Set afresh at each start tag, so an element that is no title turns it off again.
            // Matching the end of the name also takes a prefixed one such as svg:title.
            c->inTitle = std::string(name).ends_with("title");
        },
        [](void* data, const XML_Char*) { static_cast<XmlCheck*>(data)->inTitle = false; });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        auto* c = static_cast<XmlCheck*>(data);
        // Expat may hand over one text in several pieces, as around the escaped & of "A&B", and
        // none ends in a zero byte; so each is appended by its length.
        if (c->inTitle) c->title.append(text, static_cast<std::size_t>(length));
    });
    // XML_TRUE marks this as the last of the input, which makes an element left open an error too.
    const auto status = XML_Parse(parser.get(), reinterpret_cast<const char*>(svg.data()),
                                  static_cast<int>(svg.size()), XML_TRUE);
    ASSERT_EQ(status, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser.get()))
                                     << " at line " << XML_GetCurrentLineNumber(parser.get());
    EXPECT_GT(check.elements, 10);
    // The sounds stand in the order of the arguments, 2 before 1, and the & comes back as itself
    // only if the SVG escaped it.
    EXPECT_EQ(check.title, "Pitch over time: 2 A&B; 1 RISE");
}

TEST_F(PlotCli, RefusesWhatItCannotDrawAndLeavesNoFile) {
    writeFile(at("bank.ck1"), makeBankFile({{"RISE", glide(200, 2000, 40)}}));
    std::string manySounds = "1";
    // Makes 132 entries, one above the limit. All name sound 1, so repeats have to be counted.
    for (int i = 0; i < 131; ++i) manySounds += ",1";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 covers what the command line alone gets wrong; a bank that is not there, or a
    // folder that is not, gives 1.
    const std::vector<Case> cases = {
        {{"plot", "bank.ck1", "1", "-o", "pitch.jpg"}, 2, "a .png or an .svg file"},
        {{"plot", "bank.ck1", "-o", "pitch.png"}, 2, "N"},
        {{"plot", "bank.ck1", "64", "-o", "pitch.png"}, 2, "64"},
        {{"plot", "bank.ck1", manySounds, "-o", "pitch.png"}, 2, "131 sounds at most; 132"},
        {{"plot", "none.ck1", "1", "-o", "pitch.png"}, 1, "none.ck1"},
        {{"plot", "bank.ck1", "1", "-o", "gone/pitch.png"}, 1, "cannot write gone/pitch.png"},
    };
    for (const Case& c : cases) {
        CliResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_THAT(r.err, HasSubstr(c.message)) << ::testing::PrintToString(c.args);
    }
    // pitch.png is the target of several refused cases, so one look at the end covers them
    // together.
    EXPECT_FALSE(fs::exists(at("pitch.png")) || fs::exists(at("pitch.jpg")));
}

}  // namespace
}  // namespace tonebank::testing
