#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plexmont::test {

// The converter launcher that the build places beside the programs.
inline QString converterPath() {
    return QStringLiteral(PLEXMONT_BUILD_DIR "/imagemagick/magick");
}

inline QString buildFolder() {
    return QStringLiteral(PLEXMONT_BUILD_DIR);
}

inline QString testDataPath(const QString& name) {
    return QStringLiteral(PLEXMONT_TEST_DATA_DIR "/") + name;
}

// The files of a folder by name, for tests that run over a folder of inputs.
inline QStringList filesIn(const QString& folder) {
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        paths << dir.filePath(name);
    }
    return paths;
}

// The data folder of the running test's windows: a folder of its own inside one temporary
// folder of the test program, so that no two tests share pasted pictures or run folders, and the
// build folder, which every test program shares, is never written.
inline QString testDataFolder() {
    static const QTemporaryDir Root;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QString name = test == nullptr ? QStringLiteral("outside tests")
                                   : QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') +
                                         QString::fromUtf8(test->name());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = Root.path() + QLatin1Char('/') + name + QLatin1Char('/');
    EXPECT_TRUE(Root.isValid() && QDir().mkpath(folder)) << "cannot make " << folder.toStdString();
    return folder;
}

// A fresh folder per test, removed afterwards; path() ends with a separator like the data folder.
class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(dir_.isValid()) << "cannot make a temporary folder"; }
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }
    QStringList entries() const {
        return QDir(dir_.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden |
                           QDir::System,
                       QDir::Name);
    }

private:
    QTemporaryDir dir_;
};

} // namespace plexmont::test
