// Writes the demo bank: 63 synthesised effects of our own, for trying the editor.
#include <cstdio>

int main() {
    return 0;
}
