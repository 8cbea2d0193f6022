/*
 * Draws the pitch of one or more sounds over time with cairo and returns the picture as PNG or SVG
 * bytes. plotPitch makes the surface, drawPanels stacks one Panel for each sound from top to
 * bottom, and each Panel scales its own axes to its sound's words. Both formats share the drawing
 * code and differ only in how bytes leave the surface: the SVG surface streams them itself, while
 * the PNG is encoded after drawing. Word 0 stands for silence throughout and must be kept away
 * from the pitch functions.
 */
#include "pitch_plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "soundbank/tone_names.h"
#include "soundbank/word_timing.h"

namespace tonebank::cli {
namespace {

// The picture in its own units: pixels of the PNG, points of the SVG.
constexpr double kWidth = 900;
constexpr double kPanelHeight = 250;
// Cairo's image surfaces go no higher than 32767 pixels, so at 250 a panel there can be at most
// 131 panels.
static_assert(kMostPlotPanels * kPanelHeight <= 32767);
// These margins leave a plot area of 816 by 170 in each panel.
constexpr double kLeft = 66, kRight = 18, kTop = 44, kBottom = 36;
constexpr double kInnerPad = 7;
constexpr double kTitleSize = 15, kLabelSize = 11.5, kSmallSize = 9.5;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk = {0.12, 0.12, 0.14};
constexpr Colour kQuiet = {0.42, 0.42, 0.46};
constexpr Colour kGrid = {0.86, 0.86, 0.88};
constexpr Colour kFrame = {0.62, 0.62, 0.66};
constexpr Colour kTone = {0.09, 0.33, 0.71};  // dark enough to print as a firm grey

void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void setFont(cairo_t* cr, double size, bool bold = false) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Measures in the font now set, so setFont must come first. The advance is used rather than the
// inked width because it counts spaces and tells where following text should start.
double textWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

// Writes `text` with its baseline at y, starting at x (align 0), centred on it (0.5) or ending
// at it (1).
void showText(cairo_t* cr, double x, double y, const std::string& text, double align = 0) {
    // A text 40 wide with x at 100 starts at 100, 80 or 60 for align 0, 0.5 or 1.
    cairo_move_to(cr, x - align * textWidth(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

// The octaves shown, as MIDI notes of C: from the C at or below the lowest tone to the C above
// the highest, two octaves at least.
struct PitchRange {
    int lowC = 48;   // C3
    int highC = 84;  // C6
};

// 440 Hz gives 69 and each doubling adds 12, so 880 Hz gives 81. The result is fractional between
// notes, and hz must be above 0.
double midiOfHz(double hz) {
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

PitchRange pitchRange(const std::vector<std::uint16_t>& words) {
    // The start values are the opposite extremes, so the first tone replaces both. If lowest is
    // still 0 after the loop there was no tone, and the default C3 to C6 is used.
    std::uint16_t lowest = 0, highest = 0xFFFF;  // divisors: the lowest tone has the largest
    for (std::uint16_t w : words) {
        if (w == 0) continue;
        lowest = std::max(lowest, w);
        highest = std::min(highest, w);
    }
    if (lowest == 0) return {};
    PitchRange range;
    range.lowC = 12 * static_cast<int>(std::floor(midiOfHz(soundbank::divisorHz(lowest)) / 12.0));
    range.highC =
        12 * static_cast<int>(std::floor(midiOfHz(soundbank::divisorHz(highest)) / 12.0)) + 12;
    if (range.highC - range.lowC < 24) {
        // Widen evenly, the extra octave above when it is one.
        const int missing = (24 - (range.highC - range.lowC)) / 12;
        // A sound of 440 Hz alone has note 69, so the range starts as 60 to 72 and missing is 1.
        // Integer division leaves lowC at 60, and highC rises to 84.
        range.lowC -= 12 * (missing / 2);
        range.highC += 12 * (missing - missing / 2);
    }
    return range;
}

// A step between time labels that gives at most eight of them.
double timeStep(double seconds) {
    for (double step :
         {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0}) {
        // The steps go upward, so the first that fits is the finest: 3 s is 12 steps of 0.25 but 6
        // of 0.5, so 0.5 is taken.
        if (seconds / step <= 8.0) return step;
    }
    return 120.0;
}

// One sound's plot, placed with its upper edge at `top`. It keeps a reference to the sound and
// doesn't own the cairo context, so both must outlive it.
class Panel {
  public:
    Panel(cairo_t* cr, const PlotSound& sound, double top)
        : cr_(cr), sound_(sound), range_(pitchRange(sound.words)), top_(top) {
        x0_ = kLeft;
        x1_ = kWidth - kRight;
        y0_ = top + kTop;
        y1_ = top + kPanelHeight - kBottom;
        // This is 0 for a sound without words, and xOf divides by it; draw returns before any call
        // to xOf in that case.
        seconds_ = static_cast<double>(sound.words.size()) * soundbank::kWordSeconds;
    }

    void draw() {
        drawTitle();
        if (sound_.words.empty()) {
            setColour(cr_, kQuiet);
            setFont(cr_, kLabelSize);
            showText(cr_, (x0_ + x1_) / 2, (y0_ + y1_) / 2, "no samples", 0.5);
            return;
        }
        // Cairo paints later strokes over earlier ones, so the grid goes first and the pitch line
        // last.
        drawPitchGrid();
        drawTimeGrid();
        drawFrame();
        drawSteps();
    }

  private:
    double xOf(double seconds) const { return x0_ + (x1_ - x0_) * seconds / seconds_; }
    double yOfMidi(double midi) const {
        // A little room inside the frame, so that no step lies on it.
        const double bottom = y1_ - kInnerPad, top = y0_ + kInnerPad;
        // y grows downward, so a higher note is subtracted from the bottom: in a range of 60 to
        // 84, note 72 lies halfway. The range is at least 24 wide, so the division is by more than
        // 0.
        return bottom - (bottom - top) * (midi - range_.lowC) / (range_.highC - range_.lowC);
    }

    void drawTitle() {
        const double baseline = top_ + 26;
        setColour(cr_, kInk);
        setFont(cr_, kTitleSize, true);
        const std::string head = sound_.name.empty()
                                     ? fmt::format("Sound {}", sound_.number)
                                     : fmt::format("{}  {}", sound_.number, sound_.name);
        showText(cr_, kLeft, baseline, head);
        // Measured while the bold font is still set; after the next setFont the width would be
        // that of another face.
        const double after = kLeft + textWidth(cr_, head);
        setColour(cr_, kQuiet);
        setFont(cr_, kTitleSize);
        const std::size_t n = sound_.words.size();
        showText(cr_, after, baseline,
                 fmt::format("   {} word{}, {:.2f} s", n, n == 1 ? "" : "s", seconds_));
    }

    void drawPitchGrid() {
        for (int c = range_.lowC; c <= range_.highC; c += 12) {
            // A line one unit wide centred on a half coordinate fills exactly one row of pixels;
            // on a whole one it would blur over two.
            const double y = std::round(yOfMidi(c)) + 0.5;
            setColour(cr_, kGrid);
            cairo_set_line_width(cr_, 1);
            cairo_move_to(cr_, x0_, y);
            cairo_line_to(cr_, x1_, y);
            cairo_stroke(cr_);
            setColour(cr_, kInk);
            setFont(cr_, kLabelSize, true);
            showText(cr_, x0_ - 8, y + 1, soundbank::midiNoteName(c), 1);
            setColour(cr_, kQuiet);
            setFont(cr_, kSmallSize);
            // Note 72 is shown as 523 Hz, and note 84, at 1046.5 Hz, as 1.05 kHz.
            const double hz = 440.0 * std::pow(2.0, (c - 69) / 12.0);
            showText(
                cr_, x0_ - 8, y + 12,
                hz < 1000 ? fmt::format("{:.0f} Hz", hz) : fmt::format("{:.3g} kHz", hz / 1000), 1);
        }
    }

    void drawTimeGrid() {
        const double step = timeStep(seconds_);
        setFont(cr_, kLabelSize);
        for (int i = 0;; ++i) {
            // Multiplying, rather than adding the step each time, keeps rounding errors from
            // building up. The small allowance in the next test keeps a line that falls exactly on
            // the end.
            const double t = i * step;
            if (t > seconds_ + 1e-9) break;
            const double x = std::round(xOf(t)) + 0.5;
            setColour(cr_, kGrid);
            cairo_set_line_width(cr_, 1);
            cairo_move_to(cr_, x, y0_);
            cairo_line_to(cr_, x, y1_ + 4);
            cairo_stroke(cr_);
            setColour(cr_, kInk);
            // The label nearest the right edge leaves room for the unit.
            if (x1_ - x > 40 || i == 0) showText(cr_, x, y1_ + 17, fmt::format("{:g}", t), 0.5);
        }
        setColour(cr_, kQuiet);
        showText(cr_, x1_, y1_ + 17, "s", 1);
    }

    void drawFrame() {
        setColour(cr_, kFrame);
        cairo_set_line_width(cr_, 1);
        // The half-unit inset and the size less 1 keep the whole stroke inside the plot area and
        // on full pixels.
        cairo_rectangle(cr_, x0_ + 0.5, y0_ + 0.5, x1_ - x0_ - 1, y1_ - y0_ - 1);
        cairo_stroke(cr_);
    }

    // Each run of tones as one line of flat steps joined by risers; an off word breaks it.
    void drawSteps() {
        setColour(cr_, kTone);
        cairo_set_line_width(cr_, 2.4);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        // Butt caps end the line exactly at the word's edge, so a tone doesn't seem to reach into
        // the silence beside it.
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
        bool drawing = false;
        for (std::size_t k = 0; k < sound_.words.size(); ++k) {
            const std::uint16_t w = sound_.words[k];
            if (w == 0) {
                // cairo_stroke also clears the path, so the next tone has to begin with a move
                // instead of a line.
                if (drawing) cairo_stroke(cr_);
                drawing = false;
                continue;
            }
            const double y = yOfMidi(midiOfHz(soundbank::divisorHz(w)));
            const double from = xOf(static_cast<double>(k) * soundbank::kWordSeconds);
            const double to = xOf(static_cast<double>(k + 1) * soundbank::kWordSeconds);
            if (drawing) {
                // The x is where the last step ended, so this line is the upright riser to the new
                // pitch; for a repeated word it has no length.
                cairo_line_to(cr_, from, y);
            } else {
                cairo_move_to(cr_, from, y);
            }
            cairo_line_to(cr_, to, y);
            drawing = true;
        }
        // A run that lasts to the final word has no off word after it to stroke it.
        if (drawing) cairo_stroke(cr_);
    }

    cairo_t* cr_;
    const PlotSound& sound_;
    PitchRange range_;
    double top_;
    double x0_, x1_, y0_, y1_;
    double seconds_;
};

void drawPanels(cairo_t* cr, const std::vector<PlotSound>& sounds) {
    // A new RGB24 image is black and an SVG page is transparent, so both get a white ground first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        Panel(cr, sounds[i], static_cast<double>(i) * kPanelHeight).draw();
    }
}

// Cairo's write callback for both formats: `closure` is the byte buffer handed over with it, and
// each call adds the next piece at the end.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<soundbank::Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Each character is replaced once in a single pass, so the & of a new entity isn't escaped again.
// Quotes stay as they are, which is enough for element text but not for an attribute value.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Cairo draws text as glyph outlines; a <title> gives the picture a name that screen readers
// and search tools can read.
void addSvgTitle(soundbank::Bytes& svg, const std::vector<PlotSound>& sounds) {
    std::string title;
    for (const PlotSound& s : sounds) {
        if (!title.empty()) title += "; ";
        title += fmt::format("{} {}", s.number, s.name);
    }
    const std::string element = "<title>" + xmlEscaped("Pitch over time: " + title) + "</title>\n";
    const std::string open = "<svg";
    // The search for '>' starts at the svg tag, so the end of an XML declaration before it isn't
    // taken. If the tag isn't found, `at` is the end and the picture stays unchanged.
    auto at = std::search(svg.begin(), svg.end(), open.begin(), open.end());
    at = std::find(at, svg.end(), '>');
    if (at == svg.end()) return;
    svg.insert(at + 1, element.begin(), element.end());
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

}  // namespace

std::optional<soundbank::Bytes> plotPitch(const std::vector<PlotSound>& sounds,
                                          PictureFormat format, std::string& error) {
    // An empty list still gets the height of one panel, and so gives a blank picture rather than
    // one without height.
    const double height =
        static_cast<double>(std::max<std::size_t>(sounds.size(), 1)) * kPanelHeight;
    // Declared before the surface so that it is destroyed after it: an SVG surface may still write
    // here while it is being finished.
    soundbank::Bytes bytes;
    Surface surface(format == PictureFormat::svg
                        ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, kWidth, height)
                        : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                                     static_cast<int>(height)),
                    cairo_surface_destroy);
    // Cairo returns an object in an error state rather than null and ignores drawing on it, so one
    // status test after drawing covers both creation and drawing.
    Context cr(cairo_create(surface.get()), cairo_destroy);
    drawPanels(cr.get(), sounds);
    cairo_status_t status = cairo_status(cr.get());
    cr.reset();
    if (status == CAIRO_STATUS_SUCCESS && format == PictureFormat::png) {
        status = cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes);
    }
    // Finishing makes the SVG surface write out what it still holds, so the bytes are complete
    // only from here on. The surface's status is read afterwards to catch a failure in that last
    // write.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
    // The context went earlier and the surface goes here, because no cairo object may be in use
    // when the static data is reset.
    surface.reset();
    // The batch tool draws once: cairo's font caches go back now, so that a leak checker sees
    // only what the program itself keeps.
    cairo_debug_reset_static_data();
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return std::nullopt;
    }
    // The title is put in only now, since the svg tag is sure to be in the buffer once the surface
    // is finished.
    if (format == PictureFormat::svg) addSvgTitle(bytes, sounds);
    return bytes;
}

}  // namespace tonebank::cli
