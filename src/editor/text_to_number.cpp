#include "editor/text_to_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace tonebank::editor {
namespace {

// Exponents are capped here while they are read: far past what a double can hold either way, and
// small enough that adding the count of digits cannot overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digitValue(char c, int radix) {
    int value = -1;
    if (isDigit(c)) {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < radix ? value : -1;
}

// The integer after a leading &. It is summed in a double, so any number of digits is safe:
// exact up to 2^53, then only ever larger (or infinite), which is all the range test needs.
double ampersandNumber(std::string_view rest) {
    int radix = 8;
    if (!rest.empty() && (rest.front() == 'H' || rest.front() == 'h')) {
        radix = 16;
        rest.remove_prefix(1);
    } else if (!rest.empty() && (rest.front() == 'O' || rest.front() == 'o')) {
        rest.remove_prefix(1);
    }
    double value = 0;
    for (char c : rest) {
        int digit = digitValue(c, radix);
        if (digit < 0) break;
        value = value * radix + digit;
    }
    return value;
}

// Reads a decimal number (spaces inside it passed over) into its digits, the position of the
// decimal point among them and its exponent.
struct DecimalParts {
    bool negative = false;
    std::string digits;
    std::int64_t pointAt = -1;  // count of digits before the point; -1 when there is none
    std::int64_t exponent = 0;
};

class DecimalReader {
  public:
    explicit DecimalReader(std::string_view text) : text_(text) {}

    DecimalParts read() {
        DecimalParts parts;
        if (accept('-')) {
            parts.negative = true;
        } else {
            accept('+');
        }
        for (;;) {
            char c = peek();
            if (isDigit(c)) {
                parts.digits.push_back(c);
            } else if (c == '.' && parts.pointAt < 0) {
                parts.pointAt = static_cast<std::int64_t>(parts.digits.size());
            } else {
                break;
            }
            ++at_;
        }
        if (!parts.digits.empty() && isExponentLetter(peek())) {
            ++at_;
            parts.exponent = readExponent();
        }
        return parts;
    }

  private:
    static bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

    std::int64_t readExponent() {
        bool negative = accept('-');
        if (!negative) accept('+');
        std::int64_t value = 0;
        while (isDigit(peek())) {
            if (value < kExponentCap) value = value * 10 + (peek() - '0');
            ++at_;
        }
        return negative ? -value : value;
    }

    // The next character that is not a space, or NUL at the end of the text.
    char peek() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    bool accept(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

double decimalValue(const DecimalParts& parts) {
    if (parts.digits.empty()) return 0;
    const std::size_t firstNonZero = parts.digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return parts.negative ? -0.0 : 0.0;
    const auto count = static_cast<std::int64_t>(parts.digits.size());
    const std::int64_t pointAt = parts.pointAt < 0 ? count : parts.pointAt;
    // The digits as an integer, scaled by a power of ten: one form that from_chars reads exactly.
    std::int64_t exponent = parts.exponent - (count - pointAt);
    std::string normal = parts.digits + 'e' + std::to_string(exponent);
    double value = 0;
    auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the order of magnitude says which.
        std::int64_t magnitude = exponent + (count - static_cast<std::int64_t>(firstNonZero));
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return parts.negative ? -value : value;
}

}  // namespace

double textToNumber(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return 0;
    text.remove_prefix(start);
    if (text.front() == '&') return ampersandNumber(text.substr(1));
    return decimalValue(DecimalReader(text).read());
}

}  // namespace tonebank::editor
