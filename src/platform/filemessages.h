#pragma once

#include <QString>

namespace plexmont {

// A file's name as messages show it: in double quotes, with control characters (a newline, a tab,
// an escape) written as \n, \t or \x1b, and the invisible ones that change how the text around
// them reads (the bidirectional overrides and isolates such as U+202E, zero-width spaces and
// joiners, line and paragraph separators) as \u202e, so that a name cannot break a message's
// lines, drive a terminal or make a message read backwards. Other characters are shown as they
// are.
QString quoted(const QString& path);

// Text as quoted() shows a name's characters, without the quotes: for the words of another
// program, which may hold a name as it came.
QString escaped(const QString& text);

// The system's own words for an errno value.
QString systemText(int error);

enum class FileUse { Reading, Writing };

// Why reading or writing a file failed, in words for the user, from errno. Common causes get
// plain words ("the disk is full", "it does not exist"); anything else the system's. With folder,
// the words for a write name the folder the file goes to ("the disk is full (no room left in
// "FOLDER")").
QString failureReason(int error, FileUse use, const QString& folder = {});

// Why the file or folder at path cannot be opened, from the errno of the failed call: as
// failureReason for reading, with a link that leads to no file and a loop of links told for what
// they are (the link itself is looked at, so path should be what the user named).
QString openingReason(const QString& path, int error);

// The words for a link at path that cannot be followed (one that leads to no file, or round a
// loop of links); empty when path is no such link.
QString brokenLinkReason(const QString& path);

// "The disk is full: no room is left in "FOLDER" for WHAT.": the sentence of a file that a full
// disk kept from being written, told by what it was for (a picture's name, quoted, or its part).
QString noRoomSentence(const QString& folder, const QString& what);

// The words for links that cannot be followed.
inline constexpr char DanglingLinkReason[] = "it is a link that leads to no file";
inline constexpr char LinkLoopReason[] = "it is a loop of links";

} // namespace plexmont
