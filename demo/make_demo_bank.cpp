// Writes the demo bank: 63 synthesised effects of our own, for trying the editor.
#include <cstdio>
#include <fstream>
#include <string>

#include "demo_bank.h"

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "demo/SOUNDS.CK1";
    // Built before the file is opened, so an exception here leaves an existing file as it was.
    tonebank::soundbank::Bytes bank = tonebank::demo::makeDemoBank();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bank.data()),
              static_cast<std::streamsize>(bank.size()));
    // Closing flushes what is still buffered, so the test below catches a failed open, write or
    // flush alike.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-demo-bank: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("make-demo-bank: wrote %s (%zu bytes)\n", path.c_str(), bank.size());
    return 0;
}
