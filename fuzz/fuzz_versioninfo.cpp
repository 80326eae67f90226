// Feeds arbitrary bytes to the version information reader, both as an executable file (PE or ELF)
// and as a bare VS_VERSIONINFO structure: it must read them or refuse them with a
// std::system_error, never crash, read out of bounds or loop.
#include "services/versioninfo/exeversiondata.h"
#include "services/versioninfo/versioninfo.h"
#include "services/versioninfo/versionresource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace {

void readAll(std::span<const std::uint8_t> bytes) {
    try {
        const plexmont::VersionInfo info = plexmont::parseVersionInfo(bytes);
        const plexmont::ExeVersionData data = plexmont::versionDataOf(info);
        volatile qsizetype sink = data.companyName.size() + data.specialBuild.size();
        (void)sink;
    } catch (const std::system_error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        readAll(plexmont::findVersionResource(bytes));
    } catch (const std::system_error&) {
    }
    readAll(bytes);
    return 0;
}
