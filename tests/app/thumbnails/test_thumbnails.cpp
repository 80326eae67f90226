#include "app/thumbnails/thumbnailcache.h"
#include "app/thumbnails/thumbnaildiskcache.h"
#include "app/thumbnails/thumbnailloader.h"
#include "app/thumbnails/thumbnailqueue.h"
#include "polling.h"
#include "processwatch.h"
#include "testpaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

Thumbnail square(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::gray);
    return {image};
}

TEST(ThumbnailCache, IsKeyedByPathSizeAndTime) {
    ThumbnailCache cache(1 << 20);
    const ThumbnailKey key{QStringLiteral("/photos/a.jpg"), 1000, 42};
    cache.insert(key, square(40));
    EXPECT_TRUE(cache.find(key));
    EXPECT_FALSE(cache.find({key.path, 1001, 42}));
    EXPECT_FALSE(cache.find({key.path, 1000, 43}));
    EXPECT_FALSE(cache.find({QStringLiteral("/photos/b.jpg"), 1000, 42}));

    // The file written anew takes the old thumbnail's place; until then the list shows the old.
    ASSERT_TRUE(cache.latest(key.path));
    EXPECT_EQ(cache.latest(key.path)->key, key);
    const ThumbnailKey rewritten{key.path, 2000, 50};
    cache.insert(rewritten, Thumbnail{});
    EXPECT_EQ(cache.count(), 1);
    EXPECT_FALSE(cache.find(key));
    ASSERT_TRUE(cache.find(rewritten));
    EXPECT_TRUE(cache.find(rewritten)->isBroken());
    EXPECT_EQ(cache.bytes(), thumbnailCost(rewritten, Thumbnail{}));
}

TEST(ThumbnailCache, DropsTheLeastRecentlyUsedPastItsCap) {
    const auto key = [](char name) { return ThumbnailKey{QString(QChar(name)), 1, 1}; };
    ThumbnailCache cache(3 * thumbnailCost(key('a'), square(40)));
    cache.insert(key('a'), square(40));
    cache.insert(key('b'), square(40));
    cache.insert(key('c'), square(40));
    EXPECT_TRUE(cache.find(key('a'))); // a is used again, so b is now the oldest
    EXPECT_TRUE(cache.latest(QStringLiteral("c")));
    cache.insert(key('d'), square(40));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_FALSE(cache.find(key('b')));
    EXPECT_TRUE(cache.find(key('a')));
    EXPECT_TRUE(cache.find(key('c')));
    EXPECT_TRUE(cache.find(key('d')));

    // One thumbnail larger than the whole cap still stays, alone.
    cache.insert(key('e'), square(200));
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.find(key('e')));
}

// The queue as a string of paths: pushes in order, then what the workers take, newest first.
struct QueueCase {
    int capacity;
    const char* pushes;
    const char* taken;
};

TEST(ThumbnailQueue, TakesTheNewestFirstAndDropsTheOldestPastItsCapacity) {
    const QueueCase cases[] = {
        {10, "ABCD", "DCBA"},
        {3, "ABCDE", "EDC"},
        {10, "ABCA", "ACB"}, // asked again: to the front, once
        {3, "ABCDB", "BDC"},
    };
    for (const QueueCase& c : cases) {
        ThumbnailQueue queue(c.capacity);
        for (const char* p = c.pushes; *p; ++p) {
            queue.push(QString(QChar(*p)));
        }
        QString taken;
        while (const std::optional<QString> path = queue.pop()) {
            taken += *path;
        }
        EXPECT_EQ(taken, QString::fromLatin1(c.taken)) << c.pushes;
    }
}

// As the desktop keeps them: normal/ and the MD5 of the file URI (the example of the desktop's
// own description), the URI and time inside, for the user's eyes only.
TEST(ThumbnailDiskCache, KeepsThumbnailsAsTheDesktopDoes) {
    const TempFolder folder;
    const ThumbnailDiskCache disk(folder.file(QStringLiteral("thumbnails")));
    EXPECT_TRUE(disk.fileFor(QStringLiteral("/home/jens/photos/me.png"), 40)
                    .endsWith(QStringLiteral("/thumbnails/normal/"
                                             "c6ee772d9e49320e97ec29a7eb5b1697.png")));

    const QString picture = folder.file(QStringLiteral("\u00e9t\u00e9 100% 'x'.jpg"));
    constexpr std::int64_t Time = 1700000000;
    disk.write(picture, Time, 40, square(128).image);
    const QString kept = disk.fileFor(picture, 40);
    const QImage stored(kept);
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::URI")),
              QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded));
    EXPECT_EQ(stored.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
    EXPECT_EQ(QFile::permissions(kept) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);

    ASSERT_TRUE(disk.read(picture, Time, 40));
    EXPECT_EQ(disk.read(picture, Time, 40)->size(), QSize(128, 128));
    EXPECT_FALSE(disk.read(picture, Time + 1, 40)); // the file changed since
    EXPECT_FALSE(disk.read(folder.file(QStringLiteral("other.jpg")), Time, 40));

    // A file that cannot be read is noted as such, apart from the thumbnails.
    const QString broken = folder.file(QStringLiteral("broken.jpg"));
    disk.write(broken, Time, 40, QImage());
    EXPECT_TRUE(disk.fileFor(broken, 0).contains(QStringLiteral("/fail/plexmont/")));
    ASSERT_TRUE(disk.read(broken, Time, 40));
    EXPECT_TRUE(disk.read(broken, Time, 40)->isNull());
}

class ThumbnailLoaderTest : public testing::Test {
protected:
    QString picture(const QString& name, QColor color, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(folder_.file(name)));
        return folder_.file(name);
    }

    // What the loader has for the path once the workers are through with it.
    std::optional<Thumbnail> awaited(ThumbnailLoader& loader, const QString& path) {
        std::optional<Thumbnail> thumbnail;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (thumbnail = loader.thumbnail(path)).has_value(); }, 10000));
        return thumbnail;
    }

    TempFolder folder_;
};

TEST_F(ThumbnailLoaderTest, MakesThumbnailsOnItsWorkersAndMarksWhatCannotBeRead) {
    ThumbnailLoader loader;
    const QString green = picture(QStringLiteral("green 100%.png"), Qt::green, QSize(400, 200));
    const QString broken = folder_.file(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8\xff not really");
    file.close();

    EXPECT_FALSE(loader.thumbnail(green)); // asked for, not waited for
    const std::optional<Thumbnail> made = awaited(loader, green);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->image.size(), QSize(40, 20));
    EXPECT_EQ(made->image.pixel(20, 10), QColor(Qt::green).rgb());

    const std::optional<Thumbnail> mark = awaited(loader, broken);
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isBroken());
    const std::optional<Thumbnail> missing =
        awaited(loader, folder_.file(QStringLiteral("missing.png")));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isBroken());
    EXPECT_EQ(loader.cache().count(), 3);
}

TEST_F(ThumbnailLoaderTest, AFileWrittenAnewGetsANewThumbnail) {
    ThumbnailLoader::Settings settings;
    settings.recheckAfter = std::chrono::milliseconds(0);
    ThumbnailLoader loader(settings);
    const QString path = picture(QStringLiteral("photo.png"), Qt::green, QSize(40, 40));
    const std::optional<Thumbnail> first = awaited(loader, path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.pixel(20, 20), QColor(Qt::green).rgb());

    // Written as a BMP under the same name: another size for certain, whatever the clock's grain.
    QImage rewritten(60, 30, QImage::Format_RGB32);
    rewritten.fill(Qt::blue);
    ASSERT_TRUE(rewritten.save(path, "BMP"));
    std::optional<Thumbnail> now;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            now = loader.thumbnail(path);
            return now && now->image.size() == QSize(40, 20);
        },
        10000));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->image.pixel(20, 10), QColor(Qt::blue).rgb());
    EXPECT_EQ(loader.cache().count(), 1);
}

// The next run takes the thumbnail kept on disk instead of decoding the picture again.
TEST_F(ThumbnailLoaderTest, KeepsThumbnailsOnDiskForTheNextRun) {
    ThumbnailLoader::Settings settings;
    settings.diskFolder = folder_.file(QStringLiteral("thumbnails"));
    const QString path = picture(QStringLiteral("photo.png"), Qt::green, QSize(400, 200));
    {
        ThumbnailLoader first(settings);
        ASSERT_TRUE(awaited(first, path));
    }
    const ThumbnailDiskCache disk(settings.diskFolder);
    const std::int64_t time = QFileInfo(path).lastModified().toSecsSinceEpoch();
    const std::optional<QImage> kept = disk.read(path, time, settings.side);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), QSize(128, 64));

    // Another colour in the kept thumbnail shows where the next run's comes from.
    QImage red(128, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    disk.write(path, time, settings.side, red);
    ThumbnailLoader second(settings);
    const std::optional<Thumbnail> shown = awaited(second, path);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image.size(), QSize(40, 20));
    EXPECT_EQ(shown->image.pixel(20, 10), QColor(Qt::red).rgb());
}

// The thumbnails kept on disk are pictures too, and a folder holding the cache lists them: they
// are shown as they are, and no thumbnail of a thumbnail is kept.
TEST_F(ThumbnailLoaderTest, KeepsNoThumbnailsOfItsOwnThumbnails) {
    ThumbnailLoader::Settings settings;
    settings.diskFolder = folder_.file(QStringLiteral("thumbnails"));
    const QString path = picture(QStringLiteral("photo.png"), Qt::green, QSize(400, 200));
    const QString kept = ThumbnailDiskCache(settings.diskFolder).fileFor(path, settings.side);
    {
        ThumbnailLoader loader(settings);
        ASSERT_TRUE(awaited(loader, path));
        ASSERT_TRUE(QFile::exists(kept));
        const std::optional<Thumbnail> shown = awaited(loader, kept);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->image.size(), QSize(40, 20));
        EXPECT_EQ(shown->image.pixel(20, 10), QColor(Qt::green).rgb());
    } // the workers are done
    const auto entries = [](const QString& folder) {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .join(' ')
            .toStdString();
    };
    EXPECT_EQ(entries(settings.diskFolder), "normal");
    EXPECT_EQ(entries(settings.diskFolder + QStringLiteral("/normal")),
              QFileInfo(kept).fileName().toStdString());
}

// Whether a thread of this process other than the caller has been running through the last
// several looks, as the one worker is while it decodes; a thread that only wakes for a moment is
// not.
class BusyThreadWatch {
public:
    bool busy() {
        const QString self = QString::number(::gettid());
        const QStringList tasks =
            QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            if (task == self) {
                continue;
            }
            int& seen = running_[task];
            seen = test::stateOfThread(static_cast<pid_t>(task.toInt())) == 'R' ? seen + 1 : 0;
            if (seen >= 20) {
                return true;
            }
        }
        return false;
    }

private:
    std::map<QString, int> running_;
};

// The window's close: the waiting requests go, the decode under way ends before stop() returns,
// and nothing is decoded afterwards. The one worker is busy with a first picture of noise, large
// enough to take a good while to decode, when the other requests and stop() come; the loader never
// waits on a pipe, so nothing slower can hold it.
TEST_F(ThumbnailLoaderTest, StopDropsTheWaitingRequestsAndTakesNoMore) {
    ThumbnailLoader::Settings settings;
    settings.threads = 1;
    ThumbnailLoader loader(settings);
    QImage noise(3000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            line[x] = random.generate() | 0xff000000u;
        }
    }
    const QString first = folder_.file(QStringLiteral("first.png"));
    ASSERT_TRUE(noise.save(first));
    const QString photo = picture(QStringLiteral("photo.png"), Qt::blue, QSize(40, 40));
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        paths << folder_.file(QStringLiteral("link %1.png").arg(i));
        ASSERT_TRUE(QFile::link(photo, paths.back()));
    }

    loader.thumbnail(first);
    BusyThreadWatch watchWorker;
    ASSERT_TRUE(test::becomesTrue([&] { return watchWorker.busy(); }, std::chrono::seconds(10),
                                  std::chrono::milliseconds(1)))
        << "the worker never started";
    for (const QString& path : paths) {
        loader.thumbnail(path);
    }
    const pid_t self = ::gettid();
    bool stopWaited = false;
    std::thread watch([&] {
        stopWaited = test::becomesTrue([&] { return test::stateOfThread(self) == 'S'; },
                                       std::chrono::seconds(10), std::chrono::milliseconds(1));
    });
    loader.stop();
    watch.join();
    EXPECT_TRUE(stopWaited) << "stop() did not wait for the worker";
    EXPECT_EQ(loader.cache().count(), 1);
    EXPECT_TRUE(loader.thumbnail(first));

    for (const QString& path : paths) {
        loader.thumbnail(path);
    }
    loader.stop(); // waits for any decode that would have been started
    EXPECT_EQ(loader.cache().count(), 1);
}

} // namespace
} // namespace plexmont
