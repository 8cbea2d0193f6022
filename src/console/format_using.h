// formatUsing: the program's formatted output of numbers and texts through a template.
#pragma once

#include <string>
#include <string_view>

namespace tonebank::console {

// Numeric templates hold one field of '#' between literal characters ("##", " ### ", " ##### ");
// the value is rounded to an integer and right-aligned in the field. A value that does not fit is
// written in full after a "%", the field growing by what it needs.
std::string formatUsing(std::string_view templ, long value);

// Text templates hold one '&' between literal characters (" &"): the whole text stands there.
std::string formatUsing(std::string_view templ, std::string_view text);

}  // namespace tonebank::console
