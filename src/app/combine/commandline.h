#pragma once

#include "compose/job/combinejob.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace plexmont {

struct CombineCommandLine {
    enum class Action { Combine, Help, Version, UsageError };

    Action action = Action::UsageError;
    QString error; // for UsageError
    QString output;
    FixedCombineInputs inputs;       // everything but the data folder
    int jobs = 0;                    // converters at once; 0: one per core
    std::int64_t largestPicture = 0; // pixels; 0: the program's default
};

// Reads the arguments after the program name: the options of compose/options/optionschema.h,
// --output FILE and the pictures. Paths are made absolute, so that no name can pass for an option
// of the converter.
CombineCommandLine parseCombineCommandLine(const QStringList& arguments);

QString combineUsageText();
// The manual page's synopsis and its list of options, in roff, from the same declarations.
QString combineManualSynopsis();
QString combineManualOptions();

// The last line of a run that saved its result: "Process completed!", or how many pictures were
// left out or joined although damaged ("Completed: 1 of 3 pictures left out.").
QString completionLine(const CombineTally& tally);

// The first argument whose bytes do not read as text in the locale's encoding, written with its
// odd bytes as \xNN. Such a name would reach the program changed, so that another file (or none)
// would be read or written: it is refused instead.
std::optional<QString> unreadableArgument(int argc, char** argv);

// A background as the Background menu stores it: black 0x010101, white 0xFEFEFE, transparent 0,
// #RRGGBB as given except pure black, which would read as transparent.
std::optional<std::uint32_t> parseBackground(const QString& text);

} // namespace plexmont
