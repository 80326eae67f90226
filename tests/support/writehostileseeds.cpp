// Writes the small kinds of hostile pictures into a folder, each as "hostile-<name>": the
// picture decoder's fuzz seeds were made with it.
//   build/release/tests/write_hostile_seeds fuzz/picturedecoder/seeds
#include "hostilepictures.h"

#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    for (const plexmont::test::HostilePicture& picture : plexmont::test::smallHostilePictures()) {
        QFile file(folder.filePath(QStringLiteral("hostile-") + picture.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s: %lld bytes\n", qPrintable(file.fileName()),
                    static_cast<long long>(picture.bytes.size()));
    }
    return 0;
}
