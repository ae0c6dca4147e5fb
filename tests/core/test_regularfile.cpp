#include "core/RegularFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// The error the next fsync of this test program fails with; 0 for none.
int syncFailure = 0;
} // namespace

extern "C" int fsync(int fd)
{
    static const auto systemFsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    if (syncFailure != 0) {
        errno = syncFailure;
        return -1;
    }
    return systemFsync(fd);
}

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

// A new file whose bytes do not all fit never takes the name, however it was
// opened and written (QSaveFile alone renames an empty file over the old one
// when the bytes fail in its last flush): the old file stays, the new one is
// gone, and the writer gives the system's reason.
class WriterWithoutRoom : public RegularFileTest, public ::testing::WithParamInterface<NoRoom> {};

TEST_P(WriterWithoutRoom, FailsAndLeavesTheOldFile)
{
    FolderWithoutRoom folder(GetParam(), path("full"));
    if (!folder.notMade().isEmpty())
        GTEST_SKIP() << folder.notMade().toStdString();
    const QString name = path("full/old");
    const QByteArray old = "the old file's bytes";

    constexpr qsizetype kFewBytes = 100;
    // More than the write buffer holds goes to the file at once.
    constexpr qsizetype kPastTheBuffer = 64 * 1024;
    struct Case {
        const char* what;
        QIODevice::OpenMode mode;
        qsizetype bytes;
        qsizetype writes;
        bool flushedFirst; // as the image writer does, which ignores the outcome
    };
    const Case cases[] = {
        {"a few bytes", QIODevice::WriteOnly, kFewBytes, 1, false},
        {"more than a write buffer holds", QIODevice::WriteOnly, kPastTheBuffer, 1, false},
        {"small writes past the buffer", QIODevice::WriteOnly, kFewBytes, kPastTheBuffer / kFewBytes, false},
        {"flushed before the commit", QIODevice::WriteOnly, kFewBytes, 1, true},
        {"unbuffered", QIODevice::WriteOnly | QIODevice::Unbuffered, kFewBytes, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("full/old", old);
        bool committed = true;
        QString reason;
        folder.whileFull([&] {
            RegularFileWriter writer(name);
            if (!writer.open(c.mode)) {
                committed = false;
                reason = "open: " + writer.errorString();
                return;
            }
            for (qsizetype i = 0; i < c.writes; ++i)
                writer.device().write(QByteArray(c.bytes, 'n'));
            if (c.flushedFirst)
                static_cast<QFileDevice&>(writer.device()).flush();
            committed = writer.commit();
            reason = writer.errorString();
        });
        EXPECT_FALSE(committed);
        EXPECT_EQ(reason, folder.reason());
        EXPECT_EQ(readRegularFile(name), old);
        EXPECT_EQ(folder.entries(), QStringList{"old"}) << "no new file left";
    }
}

INSTANTIATE_TEST_SUITE_P(NoRoom, WriterWithoutRoom, ::testing::ValuesIn(kEveryNoRoom),
                         ::testing::PrintToStringParamName());

// The bytes are synced before the new file takes the name: a sync that fails
// (an I/O error) fails the commit; a file system that cannot sync at all
// lets it through.
TEST_F(RegularFileTest, ASyncThatFailsFailsTheCommit)
{
    struct Row {
        int error;
        bool committed;
    };
    for (const Row row : {Row{EIO, false}, Row{EINVAL, true}}) {
        SCOPED_TRACE(std::strerror(row.error));
        write("old", "old");
        RegularFileWriter writer(path("old"));
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.device().write("new");
        syncFailure = row.error;
        const bool committed = writer.commit();
        syncFailure = 0;
        EXPECT_EQ(committed, row.committed);
        EXPECT_EQ(readRegularFile(path("old")), row.committed ? "new" : "old");
        if (!row.committed) {
            EXPECT_EQ(writer.errorString(), QString::fromLocal8Bit(std::strerror(row.error)));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"old"});
    }
}

} // namespace
