#include <cstdio>

// The main window is not part of this build yet. Say so rather than pretend.
int main() {
    std::fputs("Plexmont: the main window is not available in this build yet.\n"
               "Pictures can be joined with plexmont-combine once it is built (see README.md).\n",
               stderr);
    return 1;
}
