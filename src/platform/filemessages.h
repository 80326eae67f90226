#pragma once

#include <QString>

namespace plexmont {

// A file's name as messages show it: in double quotes, with control characters (a newline, a tab,
// an escape) written as \n, \t or \x1b, so that a name cannot break a message's lines or
// drive a terminal. Other characters are shown as they are.
QString quoted(const QString& path);

// The system's own words for an errno value.
QString systemText(int error);

enum class FileUse { Reading, Writing };

// Why reading or writing a file failed, in words for the user, from errno. Common causes get
// plain words ("the disk is full", "it does not exist"); anything else the system's. With folder,
// the words for a write name the folder the file goes to ("the disk is full (no room left in
// "FOLDER")").
QString failureReason(int error, FileUse use, const QString& folder = {});

} // namespace plexmont
