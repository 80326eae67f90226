#include "compose/job/joinedrows.h"
#include "compose/job/laterpicture.h"
#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "filebytes.h"
#include "hostilepictures.h"
#include "polling.h"
#include "processwatch.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using namespace std::chrono_literals;

// Two JPEGs decoded while they are painted, stacked, and bands painted on threads of their own:
// the middle band waits for the top band's rows of the first picture while the bottom band fails
// on the second, which changed since it was looked at. The middle band is not abandoned for a
// failure below it, so that the writer, which takes the bands in order, meets the bottom band's
// failure first, naming the picture that failed, not the first one.
TEST(PictureStore, AFailingBandLeavesTheBandsAboveItPainting) {
    const test::TempFolder folder;
    const QString first = test::writeFileBytes(folder.file("first.jpg"), test::goodJpeg(false));
    const QString second = test::writeFileBytes(folder.file("second.jpg"), test::goodJpeg(false));
    PictureStore store(folder.path(), 0, false, 2);
    for (const QString& path : {first, second}) {
        std::optional<LaterPicture> later = laterPictureFor(path);
        ASSERT_TRUE(later.has_value()) << path.toStdString();
        store.addLater(store.count(), std::move(*later));
    }
    test::makeOrientedJpeg(second, 1, QSize(320, 241));
    const std::vector<PictureSize> sizes{store.size(0), store.size(1)};
    const JoinPlan plan = planJoin(sizes, LayoutMode::Vertical, 0, 1);
    ASSERT_EQ(plan.height, 480);
    const JoinedRows rows(plan, store, 0, PictureWriter::Jpeg);

    // Rows 100 to 199 of the first picture: they wait for rows 0 to 99.
    std::atomic<pid_t> painter{0};
    Bitmap middle(320, 100, rows.format());
    std::future<void> middleBand = std::async(std::launch::async, [&] {
        painter = ::gettid();
        rows.paintRows(100, middle);
    });
    ASSERT_TRUE(test::becomesTrue(
        [&] { return painter != 0 && test::stateOfThread(painter) == 'S'; }, 60s));
    ASSERT_EQ(middleBand.wait_for(0s), std::future_status::timeout) << "painted without its rows";

    // Rows 240 to 279: the second picture's first rows, whose file changed.
    Bitmap bottom(320, 40, rows.format());
    try {
        rows.paintRows(240, bottom);
        ADD_FAILURE() << "a changed picture was painted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(second.toStdString()), std::string::npos)
            << error.what();
    }

    Bitmap top(320, 100, rows.format());
    rows.paintRows(0, top);
    ASSERT_EQ(middleBand.wait_for(60s), std::future_status::ready) << "the band still waits";
    EXPECT_NO_THROW(middleBand.get()) << "abandoned for a failure below it";
}

} // namespace
} // namespace plexmont
