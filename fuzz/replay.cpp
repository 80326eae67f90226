// Runs a fuzz target's entry point once on each file named on the command line, the way
// libFuzzer replays an input, so that the ordinary test builds check every kept input without
// libFuzzer. A crash or an uncaught exception ends the program abnormally; under the sanitizers
// of the debug build, so does a read out of bounds. An input during which the peak resident
// memory grows by more than MostGrowthMb fails, as libFuzzer's -rss_limit_mb would: a small
// file that costs gigabytes is caught in the ordinary tests too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr long MostGrowthMb = 512;

// The peak resident memory of this process so far, in KB.
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s input...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        // A copy of exactly the input's length, as libFuzzer hands it over, so that a read past
        // its end is one past the allocation.
        std::vector<std::uint8_t> input(bytes);
        const long before = peakKb();
        LLVMFuzzerTestOneInput(input.data(), input.size());
        const long grownMb = (peakKb() - before) / 1024;
        if (grownMb > MostGrowthMb) {
            std::fprintf(stderr, "%s: the peak memory grew by %ld MB, more than %ld MB\n", argv[i],
                         grownMb, MostGrowthMb);
            return 1;
        }
        std::printf("%s: %zu bytes, read, peak memory grew by %ld MB\n", argv[i], input.size(),
                    grownMb);
    }
    return 0;
}
