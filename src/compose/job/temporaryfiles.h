#pragma once

#include <QString>
#include <cstdint>

// The names of the files a combine job keeps for a while in the data folder (which ends with a
// path separator). Each exists only while the job needs it.
namespace plexmont::temporaryfiles {

// Picture `index` of the job numbered `job`, converted by a worker of its loader.
inline QString convertedAhead(const QString& dataFolder, int job, int index) {
    return dataFolder + QStringLiteral("convert-%1-%2.bmp").arg(job).arg(index);
}

} // namespace plexmont::temporaryfiles
