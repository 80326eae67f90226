#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace plexmont {

// A picture that could not be kept as a file; what() names the reason for the user.
class PasteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Pictures that arrive as data rather than files (the clipboard, a browser's drop, an address
// fetched from the web) become files in a folder of their own, so that the list, the thumbnails
// and the combine job take them like any other picture. The files made in this run are this
// run's to remove: once nothing refers to them any more, and all of them at the end of the run,
// unless the user keeps them.
//
// Several windows may paste into the same folder at once, and a window killed outright cannot
// remove its files. So each run marks what it made: a hidden folder ".run-XXXXXX" in the folder,
// locked for as long as the run lives, holds a second link to each of its files under the same
// name. A run whose lock is free has ended without cleaning up; its files are those whose name
// there is still the same file (a name taken since by someone else is not). Files without a
// mark, the ones kept by an earlier run or put there by the user, are never touched.
class PastedPictures {
public:
    // folder ends with a separator; it is made when the first picture arrives.
    explicit PastedPictures(QString folder);
    // Gives up this run's marks; the files stay, unless removeAll() took them first.
    ~PastedPictures();
    PastedPictures(const PastedPictures&) = delete;
    PastedPictures& operator=(const PastedPictures&) = delete;

    // What becomes of the pictures left by runs that were killed: removed, or kept as the user
    // keeps pasted pictures (their marks go, so that no later run removes them). Runs going on
    // beside this one keep theirs. Called once as the window starts.
    enum class LeftPictures { Remove, Keep };
    void settleLeftPictures(LeftPictures what);

    const QString& folder() const { return folder_; }

    // PNG data as it came, written unchanged once its signature shows it is PNG; any other
    // picture is written as a PNG. The name says when it came: "Pasted 2026-12-16 21.40.01.png",
    // with " (2)" and on when that name is taken. Returns the new file's path.
    QString savePng(const QByteArray& png, const QDateTime& when);
    QString saveImage(const QImage& picture, const QDateTime& when);

    // A new, empty file in the folder named after wanted (reduced to a plain file name), for
    // content that another part of the program writes; it counts as this run's from now on.
    QString reserveFile(const QString& wanted);
    // Gives up a file of this run (a reserved one never filled, one no longer used): it is
    // removed, unless a file has been saved over it since. One renamed onto another name of this
    // run stays this run's there.
    void discard(const QString& path);

    bool owns(const QString& path) const { return made_.contains(path); }
    const QStringList& made() const { return made_; }

    // Removes the files of this run that inUse(path) no longer claims.
    void removeUnused(const std::function<bool(const QString&)>& inUse);
    // Removes every file of this run, as the run ends.
    void removeAll();

private:
    // Creates a file that did not exist, named from base and extension; returns its path.
    QString createUniqueFile(const QString& base, const QString& extension);
    QString writeNew(const QString& base, const QByteArray& bytes);
    // Makes this run's marks folder once; without it (no locks or hard links where the folder
    // lies) pictures are still kept, only not found again after a kill.
    void startMarking();
    void stopMarking();
    QString markOf(const QString& path) const;
    // Whether the file under path is still the one this run made there. One saved over it since
    // (a join written under its name) is the user's, and stays.
    bool stillMade(const QString& path) const;

    QString folder_;
    QStringList made_;
    QString marks_; // ends with a separator; empty: files are not marked
    int marksLock_ = -1;
    bool markingTried_ = false;
};

// "Pasted 2026-12-16 21.40.01": the name of a picture pasted at that moment, without extension.
QString pastedName(const QDateTime& when);

} // namespace plexmont
