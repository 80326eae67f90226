#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace plexmont::test {

// The whole content of a file; a file that cannot be opened fails the test and gives nothing.
inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "cannot read " << path.toStdString();
    return file.readAll();
}

// Writes bytes as the whole content of the file at path, which it returns; a file that cannot be
// written fails the test.
inline QString writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        << "cannot write " << path.toStdString();
    return path;
}

// The same as the byte vector the readers and decoders take.
inline std::vector<std::uint8_t> fileByteVector(const QString& path) {
    const QByteArray bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
}

} // namespace plexmont::test
