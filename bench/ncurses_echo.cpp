// The yardstick for key-to-screen latency: the least an ncurses program does for a key. It reads
// each key with getch and draws one character for it ('>' for Right, '<' for Left, '?' for any
// other), then refreshes; "q" ends it. Its escape delay is the editor's, 25 ms. With an argument
// N it draws that character on N rows, for a change that spans as many rows as another
// program's.
#include <curses.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1;
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mvaddstr(0, 0, "ready");
    refresh();
    for (;;) {
        const int key = getch();
        if (key == 'q' || key == ERR) break;
        const chtype shown = key == KEY_RIGHT ? '>' : key == KEY_LEFT ? '<' : '?';
        for (int r = 0; r < rows; ++r) mvaddch(2 + r, 40, shown);
        refresh();
    }
    endwin();
    return 0;
}
