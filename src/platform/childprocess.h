#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace plexmont {

// Runs program (a full path) with arguments passed one by one, never through a shell, in
// workingFolder, with its standard output and standard error joined on one pipe. Each piece that
// arrives is handed to onOutput, in order, at most chunkSize bytes at a time. Returns once the
// program has ended, with its exit status (128 + the signal's number when a signal ended it), or
// nothing when the program could not be started.
std::optional<int> runWithJoinedOutput(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder,
                                       const std::function<void(std::string_view)>& onOutput,
                                       std::size_t chunkSize = 255);

} // namespace plexmont
