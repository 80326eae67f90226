// main() for test programs without widgets.
#include "testhome.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// Points the home folders at a temporary one before any test runs; home outlives them all.
int main(int argc, char** argv) {
    const QTemporaryDir home;
    if (!plexmont::test::useOwnHomeFolders(home)) {
        return EXIT_FAILURE;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
