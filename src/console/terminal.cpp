/*
 * Presenting draws nothing, and each read answers Escape at once, whatever the timeout.
 */
#include "console/terminal.h"

namespace tonebank::console {

std::unique_ptr<Terminal> Terminal::open() {
    // The private constructor is out of reach for std::make_unique, hence the plain new.
    return std::unique_ptr<Terminal>(new Terminal());
}
Terminal::Terminal() = default;
Terminal::~Terminal() = default;
void Terminal::present(const TextScreen&) {}
std::optional<KeyText> Terminal::readKey(std::optional<std::chrono::milliseconds>) {
    return ordinaryKey(kEscape);
}

}  // namespace tonebank::console
