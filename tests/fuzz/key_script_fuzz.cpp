// Fuzzes the key-script parser: any text either gives keys of the editor's two forms, within the
// script's limit, or a message naming a position inside the script; a script written twice gives
// its keys twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/key_script.h"
#include "fuzz_checks.h"

using namespace tonebank;
using fuzzing::check;
using fuzzing::isKeyText;

namespace {

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto keys = console::parseKeyScript(script, &error);
    if (!keys) {
        const auto at = error.rfind(" at position ");
        check(at != std::string::npos);
        const long position = std::strtol(error.c_str() + at + 13, nullptr, 10);
        check(position >= 1 && static_cast<std::size_t>(position) <= characterCount(script) + 1);
        return 0;
    }
    check(keys->size() <= console::kMaxScriptKeys);
    for (const auto& key : *keys) check(isKeyText(key));

    const std::string twice = std::string(script) + std::string(script);
    auto doubled = console::parseKeyScript(twice, nullptr);
    if (2 * keys->size() > console::kMaxScriptKeys) {
        check(!doubled);
        return 0;
    }
    check(doubled && doubled->size() == 2 * keys->size());
    for (std::size_t i = 0; i < keys->size(); ++i) {
        check((*doubled)[i] == (*keys)[i] && (*doubled)[i + keys->size()] == (*keys)[i]);
    }
    return 0;
}
