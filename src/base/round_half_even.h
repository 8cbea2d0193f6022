// Rounding to the nearest integer with a tie going to the even one, as the system's arithmetic
// converts numbers to integers.
#pragma once

#include <cmath>
#include <cstdint>

namespace tonebank {

// Nearest integer, a value exactly halfway going to the even one; independent of the current
// floating-point rounding mode. `value` must lie within the range of std::int32_t.
inline std::int32_t roundHalfToEven(double value) {
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<std::int32_t>(whole);
}

}  // namespace tonebank
