// Fuzzes textToNumber: any text gives a number (possibly infinite), never a crash or a NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "editor/text_to_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    double value = tonebank::editor::textToNumber(text);
    if (std::isnan(value)) std::abort();
    return 0;
}
