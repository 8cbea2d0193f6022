// The bytes that take the terminal from the screen it shows to the next one, composed here from
// the terminal's own capabilities instead of by the terminal library's update: colours and
// attributes change only where they differ from the cell before (the library sends both
// colours at every change, and resets them after every update), moves take the shortest of
// the terminal's forms, and each update is one write.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "terminal/screen_changes.h"
#include "terminal/terminal_look.h"

namespace tonebank::terminal {

using console::TextScreen;

class ScreenWriter {
  public:
    // What a cell looks like on the terminal, as the writer tracks it.
    struct Look {
        int foreground = -1;  // a terminal colour; -1 when not set
        int background = -1;
        bool bold = false;
        bool reverse = false;
        bool blink = false;

        friend bool operator==(const Look&, const Look&) = default;
    };

    // A writer for the terminal the library has set up, with each CP437 code's bytes in the
    // locale's encoding (every glyph one column wide); nullopt when the terminal lacks what it
    // needs (cursor addressing, the attribute reset, colours at `depth`), or would scroll when
    // its last cell is written.
    static std::optional<ScreenWriter> forTerminal(ColourDepth depth,
                                                   std::array<std::string, 256> glyphBytes);
    // The same for a terminal of the given capabilities (terminfo names); for the tests.
    static std::optional<ScreenWriter> withCapabilities(
        ColourDepth depth, std::array<std::string, 256> glyphBytes,
        const std::function<std::string(const char*)>& capability, bool scrollsAtLastCell);

    // How a cell is to look.
    using LookOf = std::function<Look(const console::Cell&)>;

    // Appends what shows `spans` of `screen`, which the terminal shows as they were before.
    void appendSpans(const TextScreen& screen, const std::vector<ChangedSpan>& spans,
                     const LookOf& lookOf, std::string& out);
    // Appends what clears the terminal in its own colours and shows all of `screen`.
    void appendWholeScreen(const TextScreen& screen, const LookOf& lookOf, std::string& out);
    // Appends a move of the cursor to `row`, `column` (1-based).
    void appendMove(int row, int column, std::string& out);
    // Appends what leaves the terminal in its own colours, as the library expects to find it.
    void appendPlainLook(std::string& out);

    // After the library has written to the terminal: its colours and attributes are no longer
    // known (the library may have reset them).
    void forgetLook() { look_.reset(); }

    // Where the cursor is after what was appended, 1-based; nullopt when not known.
    std::optional<std::pair<int, int>> cursor() const;

  private:
    ScreenWriter() = default;

    // The cells of `span`, the move to it included.
    void appendSpan(const TextScreen& screen, const ChangedSpan& span, const LookOf& lookOf,
                    std::string& out);
    void appendLook(const Look& look, std::string& out);
    // The capabilities that take parameters, each formatted once for its arguments and then
    // remembered.
    enum Parameterised { cup, vpa, hpa, setaf, setab, kParameterised };
    const std::string& formatted(Parameterised which, int first, int second = 0);

    std::array<std::string, 256> glyphBytes_;
    std::array<std::string, kParameterised> parameterised_;
    std::string cub1_, sgr0_, op_, clear_, bold_, reverse_, blink_;
    std::map<std::tuple<Parameterised, int, int>, std::string> formatted_;
    std::optional<Look> look_;  // nullopt: not known
    int row_ = 0, column_ = 0;  // 0: not known
};

}  // namespace tonebank::terminal
