#include "app/combine/commandline.h"

#include "picture/color/backgroundcolor.h"
#include "platform/filemessages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace plexmont {

namespace {

constexpr std::int64_t SpinBoxMaximum = 999'999'999;

std::optional<std::int64_t> parseCount(const QString& text, std::int64_t minimum) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < minimum || value > SpinBoxMaximum) {
        return std::nullopt;
    }
    return value;
}

CombineCommandLine usageError(const QString& message) {
    CombineCommandLine result;
    result.action = CombineCommandLine::Action::UsageError;
    result.error = message;
    return result;
}

} // namespace

QString combineUsageText() {
    return QStringLiteral(
        "Usage: plexmont-combine [--layout vertical|horizontal|grid] [--per-row N] [--gap N]\n"
        "                        [--background transparent|black|white|#RRGGBB] [--jobs N]\n"
        "                        [--scale none|smallest|largest|N] --output FILE PICTURE...\n"
        "\n"
        "Joins the pictures, in the order given, into FILE. The format follows FILE's extension:\n"
        ".png, .jpg/.jpeg, .tif/.tiff, .gif, .webp; anything else is written as BMP.\n"
        "\n"
        "  --layout      vertical (default): top to bottom; horizontal: left to right;\n"
        "                grid: rows of --per-row pictures, stacked\n"
        "  --per-row N   pictures per grid row, 1 to 999999999 (default 5)\n"
        "  --gap N       pixels between neighbours, 0 to 999999999 (default 0)\n"
        "  --background  colour of the gaps and of transparent areas (default black)\n"
        "  --scale       bring the pictures to one width (vertical), one height (horizontal) or\n"
        "                one width per column (grid), their proportions kept: that of the\n"
        "                smallest, of the largest, or N pixels, 1 to 1000000 (default none)\n"
        "  --output FILE the picture to write; an existing file is replaced\n"
        "  --jobs N      pictures converted at once, ahead of the join (default: one per core)\n"
        "  --max-megapixels N\n"
        "                refuse pictures of more than N million pixels, 1 to 100000 (default 500)\n"
        "  --help        show this text\n"
        "  --version     show the program's version\n"
        "\n"
        "The last line says how the run ended. Exit status: 0 done; 1 completed with errors: a\n"
        "picture left out or joined although damaged, or the result not written (every failed\n"
        "save); 2 wrong arguments; 3 the job failed (no folder for temporary files, not enough\n"
        "memory to join the pictures).\n");
}

QString completionLine(const CombineTally& tally) {
    if (tally.leftOut == 0 && tally.damaged == 0) {
        return QStringLiteral("Process completed!");
    }
    const QString of =
        QStringLiteral("Completed: %1 of %2 %3 ")
            .arg(tally.leftOut > 0 ? tally.leftOut : tally.damaged)
            .arg(tally.pictures)
            .arg(tally.pictures == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"));
    if (tally.leftOut == 0) {
        return of + QStringLiteral("damaged.");
    }
    if (tally.damaged == 0) {
        return of + QStringLiteral("left out.");
    }
    return of + QStringLiteral("left out, %1 damaged.").arg(tally.damaged);
}

std::optional<QString> unreadableArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QFile::encodeName(QFile::decodeName(raw)) == raw) {
            continue;
        }
        QString shown;
        for (const char byte : raw) {
            const auto value = static_cast<unsigned char>(byte);
            shown += value >= 0x20 && value < 0x7F
                         ? QString(QLatin1Char(byte))
                         : QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
        return shown;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parseBackground(const QString& text) {
    const QString lower = text.toLower();
    if (lower == QLatin1String("transparent")) {
        return TransparentColor;
    }
    if (lower == QLatin1String("black")) {
        return BlackColor;
    }
    if (lower == QLatin1String("white")) {
        return WhiteColor;
    }
    static const QRegularExpression Hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!Hex.match(text).hasMatch()) {
        return std::nullopt;
    }
    const std::uint32_t rgb = text.mid(1).toUInt(nullptr, 16);
    // #RRGGBB to 0x00BBGGRR.
    const std::uint32_t value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return storedCustomColor(value);
}

CombineCommandLine parseCombineCommandLine(const QStringList& arguments) {
    CombineCommandLine result;
    QStringList pictures;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            pictures << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help")) {
            result.action = CombineCommandLine::Action::Help;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.action = CombineCommandLine::Action::Version;
            return result;
        }
        QString value;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            return usageError(argument + QStringLiteral(" needs a value."));
        }

        if (argument == QLatin1String("--layout")) {
            const QString layout = value.toLower();
            if (layout == QLatin1String("vertical")) {
                result.inputs.layoutMode = LayoutMode::Vertical;
            } else if (layout == QLatin1String("horizontal")) {
                result.inputs.layoutMode = LayoutMode::Horizontal;
            } else if (layout == QLatin1String("grid")) {
                result.inputs.layoutMode = LayoutMode::Grid;
            } else {
                return usageError(QStringLiteral("Unknown layout %1.").arg(quoted(value)));
            }
        } else if (argument == QLatin1String("--per-row")) {
            const auto count = parseCount(value, 1);
            if (!count) {
                return usageError(
                    QStringLiteral("--per-row takes a number from 1 to 999999999, not %1.")
                        .arg(quoted(value)));
            }
            result.inputs.perRow = *count;
        } else if (argument == QLatin1String("--gap")) {
            const auto gap = parseCount(value, 0);
            if (!gap) {
                return usageError(
                    QStringLiteral("--gap takes a number from 0 to 999999999, not %1.")
                        .arg(quoted(value)));
            }
            result.inputs.gapPixels = *gap;
        } else if (argument == QLatin1String("--background")) {
            const auto color = parseBackground(value);
            if (!color) {
                return usageError(QStringLiteral("Unknown background %1: use transparent, "
                                                 "black, white or #RRGGBB.")
                                      .arg(quoted(value)));
            }
            result.inputs.background = *color;
        } else if (argument == QLatin1String("--scale")) {
            const QString scale = value.toLower();
            if (scale == QLatin1String("none")) {
                result.inputs.scaleChoice = {};
            } else if (scale == QLatin1String("smallest")) {
                result.inputs.scaleChoice = {ScaleChoice::Mode::Smallest, 0};
            } else if (scale == QLatin1String("largest")) {
                result.inputs.scaleChoice = {ScaleChoice::Mode::Largest, 0};
            } else if (const auto pixels = parseCount(value, 1);
                       pixels && *pixels <= LargestCommonSide) {
                result.inputs.scaleChoice = {ScaleChoice::Mode::Pixels, *pixels};
            } else {
                return usageError(QStringLiteral("--scale takes none, smallest, largest or a "
                                                 "number from 1 to 1000000, not %1.")
                                      .arg(quoted(value)));
            }
        } else if (argument == QLatin1String("--jobs")) {
            const auto jobs = parseCount(value, 1);
            if (!jobs || *jobs > 256) {
                return usageError(QStringLiteral("--jobs takes a number from 1 to 256, not %1.")
                                      .arg(quoted(value)));
            }
            result.jobs = static_cast<int>(*jobs);
        } else if (argument == QLatin1String("--max-megapixels")) {
            const auto megapixels = parseCount(value, 1);
            if (!megapixels || *megapixels > 100'000) {
                return usageError(
                    QStringLiteral("--max-megapixels takes a number from 1 to 100000, not %1.")
                        .arg(quoted(value)));
            }
            result.largestPicture = *megapixels * 1'000'000;
        } else if (argument == QLatin1String("--output")) {
            if (value.isEmpty()) {
                return usageError(QStringLiteral("--output needs a file name."));
            }
            result.output = QFileInfo(value).absoluteFilePath();
        } else {
            return usageError(QStringLiteral("Unknown option %1.").arg(escaped(argument)));
        }
    }
    if (result.output.isEmpty()) {
        return usageError(QStringLiteral("Name the picture to write with --output FILE."));
    }
    if (pictures.isEmpty()) {
        return usageError(QStringLiteral("Name at least one picture to join."));
    }
    for (const QString& picture : pictures) {
        result.inputs.entries << QFileInfo(picture).absoluteFilePath();
    }
    result.action = CombineCommandLine::Action::Combine;
    return result;
}

} // namespace plexmont
