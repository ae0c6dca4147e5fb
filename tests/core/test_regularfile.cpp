/*
 * Checks that openRegularFile and readRegularFile accept regular files, directly or through a
 * link, and refuse everything else without blocking. A refusal shows as a null pointer from the
 * first and as nullopt from the second. Each test builds its files in a temporary directory of its
 * own.
 */
#include "core/RegularFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + u'/' + name; }
    // A failed ASSERT in here ends only this helper; the calling test goes on.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(RegularFileTest, AFileOrALinkToOneIsReadWhole)
{
    write("plain.txt", "0123456789");
    ASSERT_TRUE(QFile::link(path("plain.txt"), path("link.txt")));
    EXPECT_EQ(readRegularFile(path("plain.txt")), QByteArray("0123456789"));
    EXPECT_EQ(readRegularFile(path("link.txt")), QByteArray("0123456789"));
    // The second argument caps the number of bytes: 4 of the 10 are returned, and the shorter
    // result is not an error.
    EXPECT_EQ(readRegularFile(path("plain.txt"), 4), QByteArray("0123"));
    write("empty.txt", "");
    // An empty file gives an empty array, which is different from the nullopt of an unreadable
    // one.
    EXPECT_EQ(readRegularFile(path("empty.txt")), QByteArray());

    // The loaders seek in what they open and ask its size.
    const std::unique_ptr<QFile> file = openRegularFile(path("link.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 10);
    ASSERT_TRUE(file->seek(6));
    EXPECT_EQ(file->read(2), "67");
    EXPECT_FALSE(file->isWritable());
}

TEST_F(RegularFileTest, AnythingElseIsUnreadableAndNothingWaits)
{
    // Whatever reads a FIFO is fed these bytes, so a read that got through shows.
    const QByteArray fed = "fed through the FIFO";
    TestFifo fifo(path("fifo"), fed);
    ASSERT_TRUE(QFile::link(path("fifo"), path("to-fifo")));
    ASSERT_TRUE(QDir().mkpath(path("folder")));
    ASSERT_TRUE(QFile::link("/dev/null", path("to-null")));
    ASSERT_TRUE(QFile::link(path("gone"), path("dangling")));
    write("locked", "secret");
    // Takes every permission away, the owner's included, so opening fails for an ordinary user.
    QFile(path("locked")).setPermissions({});

    struct Case {
        const char* what;
        QString path;
    };
    const QList<Case> cases{{"FIFO", path("fifo")},          {"link to a FIFO", path("to-fifo")},
                            {"folder", path("folder")},      {"device node", "/dev/null"},
                            {"link to a device", path("to-null")}, {"missing file", path("gone")},
                            {"dangling link", path("dangling")},   {"empty path", QString()},
                            {"unreadable file", path("locked")}};
    for (const Case& c : cases) {
        // Names the case in a failure, since all of them share the two checks below.
        SCOPED_TRACE(c.what);
        if (c.path == path("locked") && ::geteuid() == 0)
            continue; // permissions do not hold for root
        EXPECT_EQ(openRegularFile(c.path), nullptr);
        EXPECT_EQ(readRegularFile(c.path), std::nullopt);
    }
}

} // namespace
