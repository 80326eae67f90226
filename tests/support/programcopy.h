#pragma once

#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace plexmont::test {

// The built programs with their converter and licence, copied into a folder of the test's own.
// Started from there, a program finds everything beside it as it does in the build folder, and
// takes that folder for its data folder: its pasted pictures and run folders are the test's
// alone, whatever runs beside it, and the build folder is never written (it may be read-only).
class ProgramCopy {
public:
    // folder ends with a separator and is made.
    explicit ProgramCopy(QString folder) : folder_(std::move(folder)) {
        EXPECT_TRUE(QDir().mkpath(folder_ + "imagemagick")) << folder_.toStdString();
        const QString build = buildFolder() + QLatin1Char('/');
        for (const char* name : {"plexmont", "plexmont-combine", "imagemagick/magick",
                                 "imagemagick/policy.xml", "license.txt"}) {
            const QString from = build + QLatin1String(name);
            const QString to = folder_ + QLatin1String(name);
            EXPECT_TRUE(QFile::copy(from, to)) << name << " cannot be copied";
            EXPECT_TRUE(QFile::setPermissions(to, QFile::permissions(from) | QFile::WriteOwner));
        }
    }

    const QString& folder() const { return folder_; }
    QString program() const { return folder_ + QStringLiteral("plexmont"); }
    QString combine() const { return folder_ + QStringLiteral("plexmont-combine"); }
    // The data folder the copied programs choose: their own.
    QString dataFolder() const { return folder_; }

private:
    QString folder_;
};

} // namespace plexmont::test
