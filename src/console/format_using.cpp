/*
 * Fills the first field of a template and copies the text around it unchanged; a template without
 * a field comes back as it is.
 */
#include "console/format_using.h"

#include <string>

namespace tonebank::console {

std::string formatUsing(std::string_view templ, long value) {
    auto first = templ.find('#');
    if (first == std::string_view::npos) return std::string(templ);
    auto last = templ.find_first_not_of('#', first);
    // The field runs to the end of the template, as in "##".
    if (last == std::string_view::npos) last = templ.size();
    auto width = last - first;

    std::string digits = std::to_string(value);
    std::string field;
    // A minus sign takes up a place too: in "##", 7 gives " 7", -7 gives "-7" and 123 gives
    // "%123".
    if (digits.size() > width) {
        field = "%" + digits;
    } else {
        field = std::string(width - digits.size(), ' ') + digits;
    }
    return std::string(templ.substr(0, first)) + field + std::string(templ.substr(last));
}

std::string formatUsing(std::string_view templ, std::string_view text) {
    auto at = templ.find('&');
    if (at == std::string_view::npos) return std::string(templ);
    return std::string(templ.substr(0, at)) + std::string(text) + std::string(templ.substr(at + 1));
}

}  // namespace tonebank::console
