// textToNumber: reads the number at the start of a typed text, the way the value field takes it.
#pragma once

#include <string_view>

namespace tonebank::editor {

// The number that `text` begins with. Spaces before the number, and inside a decimal number, are
// passed over; then an optional sign, digits with at most one decimal point, and an optional
// exponent (E or D in either case, an optional sign, digits). A leading & reads an integer
// instead: &H hexadecimal, &O or a plain & octal. Reading stops at the first character that
// cannot continue the number; no digits give 0. A value too large for a double gives +-infinity,
// so a range test refuses it.
double textToNumber(std::string_view text);

}  // namespace tonebank::editor
