// Writes plexmont-combine's manual page from its template, with the synopsis and the options
// made from the option schema, so that the page names exactly the options the program takes:
//   writemanpage TEMPLATE PAGE
#include "app/combine/commandline.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <cstdio>

namespace {

bool fill(QString& page, const QString& mark, const QString& roff) {
    if (page.count(mark) != 1) {
        std::fprintf(stderr, "writemanpage: the template holds %s %lld times, not once\n",
                     qPrintable(mark), static_cast<long long>(page.count(mark)));
        return false;
    }
    page.replace(mark, roff);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: writemanpage TEMPLATE PAGE\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "writemanpage: %s: %s\n", argv[1], qPrintable(in.errorString()));
        return 1;
    }
    QString page = QString::fromUtf8(in.readAll());
    // The marks stand on lines of their own, and the roff made for them ends with a line break.
    if (!fill(page, QStringLiteral("@PLEXMONT_COMBINE_SYNOPSIS@\n"),
              plexmont::combineManualSynopsis()) ||
        !fill(page, QStringLiteral("@PLEXMONT_COMBINE_OPTIONS@\n"),
              plexmont::combineManualOptions())) {
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "writemanpage: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
