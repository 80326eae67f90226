#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plexmont {

// The file version of VS_FIXEDFILEINFO (dwFileVersionMS and dwFileVersionLS).
struct FixedFileVersion {
    quint16 major = 0;
    quint16 minor = 0;
    quint16 release = 0;
    quint16 build = 0;
};

// The first pair of "\VarFileInfo\Translation": which string table the program reads.
struct VersionTranslation {
    quint16 language = 0;
    quint16 codePage = 0;
};

// A VS_VERSIONINFO structure (the 32-bit layout of a Windows version resource) taken apart.
// Only what a lookup by path can reach is kept: the first "StringFileInfo" block's tables, the
// first "VarFileInfo\Translation" value, and the fixed file information of the root block.
class VersionInfo {
public:
    struct Entry {
        QString key;
        QString value; // up to the first zero character
    };
    struct StringTable {
        QString key; // e.g. "040904B0"
        std::vector<Entry> entries;
    };

    std::optional<FixedFileVersion> fileVersion() const { return fileVersion_; }
    std::optional<VersionTranslation> firstTranslation() const { return translation_; }
    const std::vector<StringTable>& stringTables() const { return tables_; }

    // The value of "\StringFileInfo\<table>\<entry>", keys compared without regard to case;
    // the first block of a name wins, as with the platform's lookup.
    std::optional<QString> text(const QString& table, const QString& entry) const;

private:
    friend VersionInfo parseVersionInfo(std::span<const std::uint8_t> bytes);

    std::optional<FixedFileVersion> fileVersion_;
    std::optional<VersionTranslation> translation_;
    std::vector<StringTable> tables_;
};

// Takes apart the structure at the start of bytes (anything after the root block's length is
// ignored). Every block's lengths are checked against its parent before anything is read; a
// structure that is truncated or whose lengths do not fit together is refused with a
// std::system_error carrying ENODATA.
VersionInfo parseVersionInfo(std::span<const std::uint8_t> bytes);

// The translation key "%04X%04X" of language and code page, e.g. "040904B0".
QString translationKey(VersionTranslation translation);

} // namespace plexmont
