// Prints the media types of every picture format the program reads, one a line: the build writes
// them into the desktop entry and the AppStream metadata, so that both follow the format table.
#include "picture/pictureformats.h"

#include <cstdio>

int main() {
    for (const plexmont::PictureFormat& format : plexmont::pictureFormats()) {
        for (const std::string_view type : format.mimeTypes) {
            std::printf("%.*s\n", static_cast<int>(type.size()), type.data());
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
