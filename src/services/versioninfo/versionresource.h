#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace plexmont {

// The section of an ELF program that holds its VS_VERSIONINFO structure.
inline constexpr char KVersionSectionName[] = ".plexmont.version";

// The version resource of an executable file, as raw VS_VERSIONINFO bytes: from a PE file the
// resource of type RT_VERSION (16), name 1 or else the first one, its first language; from an
// ELF file the contents of the section ".plexmont.version". At most 64 KiB are returned, the
// most the structure's 16-bit length can cover.
//
// Raises std::system_error: the errno of opening or reading the file (ENOENT for a missing
// one), ENODATA for a file that is neither PE nor ELF, is truncated, or has no version resource.
std::vector<std::uint8_t> readVersionResource(const QString& path);

// The same over a file's bytes in memory.
std::vector<std::uint8_t> findVersionResource(std::span<const std::uint8_t> file);

} // namespace plexmont
