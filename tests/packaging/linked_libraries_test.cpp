// The shared libraries the editor needs before its first screen: ncurses and the C library, as
// for any ncurses program. SDL is loaded only when a sound plays; fmt is used header-only and the
// C++ runtime is linked in, where the build allows it.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tonebank::testing {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

template <typename T>
T readAt(const std::vector<char>& file, std::size_t offset) {
    if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
    T value;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

// The DT_NEEDED entries of a 64-bit ELF file: the libraries the dynamic loader maps before the
// program's first instruction.
std::set<std::string> neededLibraries(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    const auto header = readAt<Elf64_Ehdr>(file, 0);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(program.string() + " is not a 64-bit ELF file");
    auto section = [&](std::size_t index) {
        return readAt<Elf64_Shdr>(file, header.e_shoff + index * header.e_shentsize);
    };
    std::set<std::string> needed;
    for (std::size_t k = 0; k < header.e_shnum; ++k) {
        const Elf64_Shdr dynamic = section(k);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic.sh_size;
             at += sizeof(Elf64_Dyn)) {
            const auto entry = readAt<Elf64_Dyn>(file, dynamic.sh_offset + at);
            if (entry.d_tag == DT_NULL) break;
            if (entry.d_tag != DT_NEEDED) continue;
            const std::size_t name = strings.sh_offset + entry.d_un.d_val;
            if (name >= file.size()) throw std::runtime_error("a library name outside the file");
            needed.insert(
                std::string(file.data() + name, strnlen(file.data() + name, file.size() - name)));
        }
    }
    return needed;
}

TEST(LinkedLibraries, TheEditorStartsWithNcursesAndTheCLibraryAlone) {
    const std::set<std::string> needed = neededLibraries(TONEBANK_BINARY);
    EXPECT_THAT(needed, IsSupersetOf({"libncursesw.so.6", "libc.so.6"}));
    // Mapping SDL and the libraries it pulls in took longer than all the rest of the start.
    EXPECT_THAT(needed, Not(Contains(::testing::StartsWith("libSDL2"))))
        << "SDL is loaded by playback/device/sdl_library.cpp when a sound first plays";
    EXPECT_THAT(needed, Not(Contains(::testing::StartsWith("libfmt"))))
        << "the libraries tonebank links use fmt::fmt-header-only";
#if TONEBANK_STATIC_CXX_RUNTIME
    EXPECT_THAT(needed, Not(Contains(::testing::StartsWith("libstdc++"))))
        << "tonebank links the C++ runtime in (-static-libstdc++)";
#endif
}

}  // namespace
}  // namespace tonebank::testing
