// A stand-in terminal program for the harness's own tests: in raw mode it answers each key with
// its bytes in hex, after a pause that a wait returning too early would show, then waits for the
// next key; "q" ends it.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main() {
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    std::fputs("ready\r\n", stdout);
    std::fflush(stdout);
    unsigned char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != 'q') {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::printf("%02x ", byte);
        std::fflush(stdout);
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
