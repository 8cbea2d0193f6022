// What the fuzz targets check as they go: a broken property aborts, which libFuzzer reports as a
// crash with the input that caused it.
#pragma once

#include <cstdlib>

#include "console/key.h"

namespace tonebank::fuzzing {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// Whether `key` has one of the editor's two key forms: one character that is not NUL, or NUL
// followed by a scan code that is not NUL.
inline bool isKeyText(const console::KeyText& key) {
    if (key.size() == 1) return key[0] != '\0';
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

}  // namespace tonebank::fuzzing
