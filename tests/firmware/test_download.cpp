#include "app/Termination.h"
#include "core/DeviceOperation.h"
#include "firmware/FTP.h"
#include "tests/firmware/DownloadFixture.h"
#include "tests/sim/FirmwareFiles.h"
#include "ui/Window1.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A file as the system's fsync found it: its path and its bytes then.
struct SyncedFile {
    QString path;
    QByteArray bytes;
};
std::mutex syncedLock;
std::vector<SyncedFile> synced;
// Files larger than this are noted without their bytes.
constexpr qint64 kLargestRecordedSync = 1 << 20;
} // namespace

// Every fsync of this test program comes here first, so that a test sees
// which file was on disk under which name, and then goes to the system's.
extern "C" int fsync(int fd)
{
    static const auto systemFsync = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    struct stat info {};
    if (length > 0 && ::fstat(fd, &info) == 0 && info.st_size <= kLargestRecordedSync) {
        QByteArray bytes(qsizetype(info.st_size), '\0');
        if (::pread(fd, bytes.data(), size_t(bytes.size()), 0) == ssize_t(bytes.size())) {
            const std::lock_guard<std::mutex> hold(syncedLock);
            synced.push_back({QFile::decodeName(QByteArray(target, qsizetype(length))), bytes});
        }
    }
    return systemFsync(fd);
}

// A folder that its owner may not write refuses a rename into it or out of
// it, also to root, whom the system lets through: a read-only folder means
// the same whoever runs the tests. Then the system's rename.
extern "C" int rename(const char* from, const char* to)
{
    static const auto systemRename = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    for (const char* path : {from, to}) {
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
        struct stat info {};
        if (::stat(folder.constData(), &info) == 0 && !(info.st_mode & S_IWUSR)) {
            errno = EACCES;
            return -1;
        }
    }
    return systemRename(from, to);
}

namespace {

// The folder as the device's installed revisions leave it: nothing newer.
const QStringList kInstalledFiles{"v7m0135.hex", "v7s0120.hex", "v7f00_0100.bin", "v7f01_0101.bin",
                                  "v7f02_0102.bin", "v7f03_0103.bin", "v7f04_0104.bin"};

// Adds helpers for filling the firmware folder and comparing the log. The parameterised fixtures
// below derive from it, so a change here reaches them too.
class DownloadRunTest : public DownloadTest {
protected:
    // Writes each name with the same content and replaces a file that already exists, so a later
    // call can give one of the placeholders real content. The default content is no valid image,
    // which is enough where only the name's revision matters. A failed ASSERT_TRUE returns from
    // this helper only; the calling test goes on.
    void addLocal(const QStringList& names, const QByteArray& content = "old")
    {
        for (const QString& name : names) {
            QFile f(folder + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    // The index of an FPGA image named "v7f0N_...".
    static int fpgaIndex(const QString& name) { return name.mid(4, 1).toInt(); }
    // The log-off line arrives on its own schedule near the end of a run, so tests that compare
    // the whole log or its last line take it out first. The list is passed by value and the
    // caller's copy keeps the line.
    QStringList without(QStringList lines, const QString& line)
    {
        lines.removeAll(line);
        return lines;
    }
};

// The full successful run. The server offers an older, an equal and a newer revision side by side,
// so the expected log proves that only the newest of a kind is chosen: of v7m0134 and v7m0136 only
// the latter beats the local v7m0135.
TEST_F(DownloadRunTest, FetchesEveryNewerImageAndTheNotesThenRefreshesThePage)
{
    addLocal(kInstalledFiles);
    server.addFile("v7m0134.hex", hexFile(1));
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7s0121.hex", hexFile(3));
    server.addFile("v7f00_0100.bin", "same revision");
    server.addFile("v7f00_0101.bin", fpgaImageFile(1056, 0));
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    server.addFile("readme.txt", "not firmware");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());
    // Taken after the start-up, so that the check at the end counts only the beeps of the run
    // itself.
    const int beepsBefore = prompts.beeps;

    const QStringList lines = download(w);
    const QString quotedFolder = '"' + folder + '"';
    // An exact comparison, so both the wording and the order are fixed: images in the order MCU,
    // SVGA, FPGA, then the notes, then the summary, and the device refresh last. The notes count
    // as a file, which makes three images plus one equal to 4.
    EXPECT_EQ(without(lines, "Logoff Complete."),
              (QStringList{"Connecting to " + server.server() + ". Please be patient, this takes a few seconds.",
                           "Connected to Tarvonix server.", "Copying files to " + quotedFolder,
                           "Copied \"v7m0136.hex\" from Tarvonix", "Copied \"v7s0121.hex\" from Tarvonix",
                           "Copied \"v7f00_0101.bin\" from Tarvonix", "Copied \"v7fwnotes.rtf\" from Tarvonix",
                           "Copied 4 files from Tarvonix to " + quotedFolder,
                           "V7 MCU revision 01.35. ttyV7sim RS232 speed 38400 bit/s",
                           "New firmware is available for your V7", "Ready"}));
    EXPECT_EQ(lines.count("Logoff Complete."), 1);
    // Only the order relative to the summary is fixed, because the log-off may finish before or
    // after the lines of the device refresh.
    EXPECT_GT(lines.indexOf("Logoff Complete."), lines.indexOf("Copied 4 files from Tarvonix to " + quotedFolder));

    // The older revisions stay beside the new ones; a download adds files and removes none of the
    // earlier revisions.
    EXPECT_EQ(folderFiles(), (QStringList{"v7f00_0100.bin", "v7f00_0101.bin", "v7f01_0101.bin", "v7f02_0102.bin",
                                          "v7f03_0103.bin", "v7f04_0104.bin", "v7fwnotes.rtf", "v7m0135.hex",
                                          "v7m0136.hex", "v7s0120.hex", "v7s0121.hex"}))
        << "no temporary file is left";
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    EXPECT_EQ(folderFile("v7s0121.hex"), hexFile(3));
    EXPECT_TRUE(QFileInfo(folder + "v7m0136.hex").permissions() & QFileDevice::ReadGroup)
        << "an ordinary file, not a private temporary one";
    EXPECT_EQ(folderFile("v7f00_0101.bin"), fpgaImageFile(1056, 0));
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "{\\rtf1 notes}");

    // The page shows the new files and what is newer than the device's.
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.36");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::SVGA).availableText->text(), "01.21");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::FPGA0).availableText->text(), "01.01");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).installedText->text(), "01.35");
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::MCU).newAvailable);
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::SVGA).newAvailable);
    EXPECT_TRUE(w->firmwarePage()->row(FirmwareImage::FPGA0).newAvailable);
    // No newer FPGA1 file was served, so the folder's newest is still 01.01, the revision that the
    // device already has.
    EXPECT_FALSE(w->firmwarePage()->row(FirmwareImage::FPGA1).newAvailable);
    EXPECT_TRUE(w->firmwarePage()->SendV7AllButton->isEnabled());
    EXPECT_EQ(prompts.beeps, beepsBefore + 1);
    // The notes are opened because this run fetched them; the next test shows that notes already
    // in the folder are not.
    EXPECT_EQ(prompts.openedDocuments, QStringList{folder + "v7fwnotes.rtf"});
    EXPECT_TRUE(w->firmwarePage()->CopyNewFilesButton->isEnabled());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// Equal (v7m0135) and older (v7s0119) revisions are both passed over. The notes on the server
// differ from the local ones, yet they carry no revision to compare, so with no newer image the
// local copy stays.
TEST_F(DownloadRunTest, NothingNewerLeavesTheFolderAsItWas)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7m0135.hex", hexFile(2));
    server.addFile("v7s0119.hex", hexFile(3));
    server.addFile("v7fwnotes.rtf", "new notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    EXPECT_EQ(without(lines, "Logoff Complete."),
              (QStringList{"Connecting to " + server.server() + ". Please be patient, this takes a few seconds.",
                           "Connected to Tarvonix server.",
                           "Your folder has the most recent V7 firmware files from Tarvonix.",
                           "V7 MCU revision 01.35. ttyV7sim RS232 speed 38400 bit/s", "Ready"}));
    QStringList expected = kInstalledFiles + QStringList{"v7fwnotes.rtf"};
    // folderFiles() returns names in sorted order while kInstalledFiles starts with the MCU file,
    // so the expectation has to be sorted before the two lists can be equal.
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "old");
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
}

// A download needs no device: with a port that does not open again the files
// still come, after the port's box, and the device is not asked at the end.
TEST_F(DownloadRunTest, APortThatDoesNotOpenAgainLeavesOutOnlyTheDeviceRead)
{
    addLocal(kInstalledFiles);
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    portHeldElsewhere = true;
    Window1* w = startWith(server.server());
    const qsizetype boxes = prompts.messages.size();

    const QStringList lines = download(w);
    EXPECT_TRUE(lines.contains("Copied 2 files from Tarvonix to \"" + folder + '"'));
    EXPECT_FALSE(lines.contains("V7 is not responding."));
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    ASSERT_EQ(prompts.messages.size(), boxes + 1);
    EXPECT_TRUE(prompts.messages.last().startsWith("Unable to open serial port ttyV7sim\n"));
    EXPECT_TRUE(device.wire().isEmpty());
    EXPECT_TRUE(w->firmwarePage()->CopyNewFilesButton->isEnabled());
}

// The notes are fetched when an image is newer or when the folder has none. This case covers the
// second condition alone, and the closing line still speaks of the most recent files instead of
// giving a count.
TEST_F(DownloadRunTest, MissingNotesAreFetchedEvenWhenNothingIsNewer)
{
    addLocal(kInstalledFiles);
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    const qsizetype copied = lines.indexOf("Copied \"v7fwnotes.rtf\" from Tarvonix");
    // Must be an ASSERT: with the line absent, indexOf gives -1 and the lookups below would index
    // outside the list.
    ASSERT_GE(copied, 0);
    EXPECT_EQ(lines[copied - 1], "Copying files to \"" + folder + '"');
    EXPECT_EQ(lines[copied + 1], "Your folder has the most recent V7 firmware files from Tarvonix.");
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "notes");
}

// One way for a run to end before any file is fetched, with the single message box that it must
// show.
struct FailureCase {
    // Becomes the suffix of the test's name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    QStringList options; // of the server; "unreachable" for none at all
    // True removes the server's V7 directory before the server starts, so that the logon works and
    // the change of directory fails.
    bool withoutFirmwareDir;
    QString message;
    // Left empty where the box is the only thing to check; the test then skips the log comparison.
    QString verboseError; // a line that verbose logging shows, when given
    QString setting = {}; // the "FTPServer" setting, %1 the server's host:port
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of its type. Without it a failure would show the struct as raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is used because DownloadRunTest already derives from the GoogleTest base
// class; TestWithParam would bring in that base a second time.
class DownloadFailureTest : public DownloadRunTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure has to stop the run before the folder rescan and before the device refresh. Both
// are checked by their effects: a file planted during the run must not appear on the page, and the
// device's recorded traffic must not grow.
TEST_P(DownloadFailureTest, ShowsItsBoxAndEndsWithoutRescanOrDevice)
{
    const FailureCase& c = GetParam();
    addLocal(kInstalledFiles);
    server.addFile("v7m0136.hex", hexFile(2));
    if (c.withoutFirmwareDir)
        QDir(server.root() + "/V7").removeRecursively();
    // Used as it stands only in the "unreachable" case, where no server is started. The other
    // cases replace it with the real server's address.
    QString address = "127.0.0.1:1";
    if (c.options != QStringList{"unreachable"}) {
        ASSERT_TRUE(server.start(c.options));
        address = server.server();
    }
    if (!c.setting.isEmpty())
        address = c.setting.arg(address);
    Window1* w = startWith(address, {"Verbose", "true"});
    const QString installedBefore = w->firmwarePage()->row(FirmwareImage::MCU).installedText->text();
    // Start-up has already talked to the device, so the comparison needs the amount of traffic
    // from this point on.
    const auto writesBefore = device.wire().size();

    // The press comes before the file is added so that the run is already under way. The button is
    // then disabled, and click() on a disabled button does nothing, so the press inside download()
    // starts no second run and that call only waits for the end.
    w->firmwarePage()->CopyNewFilesButton->click();
    // Had the run scanned the folder again, the page would show this file.
    addLocal({"v7m0199.hex"});
    const QStringList lines = download(w).mid(0);

    // Compares the whole list, so a second box from the same failure would fail the test as well.
    EXPECT_EQ(prompts.messages, QStringList{c.message});
    EXPECT_EQ(lines.last(), "Ready");
    if (!c.verboseError.isEmpty()) {
        EXPECT_TRUE(lines.contains(c.verboseError)) << lines.join('\n').toStdString();
    }
    EXPECT_FALSE(lines.contains("Logoff Complete."));
    EXPECT_TRUE(w->firmwarePage()->CopyNewFilesButton->isEnabled());
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.35") << "no rescan";
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).installedText->text(), installedBefore);
    EXPECT_EQ(device.wire().size(), writesBefore) << "the device is not asked";
    EXPECT_FALSE(QFile::exists(folder + "v7m0136.hex"));
    if (!c.setting.isEmpty()) {
        EXPECT_TRUE(server.commands().isEmpty()) << "nothing reaches a server";
    }
}

// The first three cases and the two malformed settings share the logon message, so only the
// verbose line tells a time-out or a refused setting from a refused logon. "neverGreets" depends
// on the short step time-out that the fixture sets.
INSTANTIATE_TEST_SUITE_P(
    Boxes, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"logOnRefused", {"--fault", "refuse-logon"}, false, "Logon to Tarvonix FTP server failed", {}},
        FailureCase{"unreachable", {"unreachable"}, false, "Logon to Tarvonix FTP server failed", {}},
        FailureCase{"neverGreets", {"--fault", "no-greeting"}, false, "Logon to Tarvonix FTP server failed",
                    "Error: The connection timed out. Ending session."},
        FailureCase{"folderMissing", {}, true, "Could not find /V7/firmware directory on Tarvonix server", {}},
        FailureCase{"nameListFails", {"--fault", "list-fails"}, false,
                    "Error getting directory listing from ftp server.", {}},
        FailureCase{"settingNotAHost", {}, false, "Logon to Tarvonix FTP server failed",
                    "Error: The server name is not a host name with an optional port.", "ftp://%1/V7"},
        FailureCase{"settingWithAUser", {}, false, "Logon to Tarvonix FTP server failed",
                    "Error: The server name is not a host name with an optional port.", "owner@%1"}),
    [](const auto& info) { return std::string(info.param.name); });


// A file takes its name only once its bytes are on disk: each one was synced,
// whole, under a temporary name in the folder before the rename.
TEST_F(DownloadRunTest, EveryFileIsOnDiskBeforeItTakesItsName)
{
    addLocal(kInstalledFiles);
    const QList<std::pair<QString, QByteArray>> files{{"v7m0136.hex", hexFile(2)},
                                                      {"v7f01_0102.bin", fpgaImageFile(1056, 1)},
                                                      {"v7fwnotes.rtf", "{\\rtf1 notes}"}};
    for (const auto& [name, bytes] : files)
        server.addFile(name, bytes);
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());
    {
        const std::lock_guard<std::mutex> hold(syncedLock);
        synced.clear();
    }

    const QStringList lines = download(w);
    EXPECT_TRUE(lines.contains("Copied 3 files from Tarvonix to \"" + folder + '"'));
    const std::lock_guard<std::mutex> hold(syncedLock);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(folderFile(name), bytes);
        const bool onDiskFirst = std::any_of(synced.begin(), synced.end(), [&](const SyncedFile& file) {
            return QFileInfo(file.path).absolutePath() + '/' == folder && QFileInfo(file.path).fileName() != name
                   && file.bytes == bytes;
        });
        EXPECT_TRUE(onDiskFirst) << "synced under a temporary name before the rename";
    }
}

// A transfer that fails on this machine says why: the temporary file cannot
// be made in the folder, or the file cannot take its name. Each is a failed
// transfer, logged once with the system's reason and never fetched again,
// and nothing of it is left in the folder.
struct LocalCause {
    const char* name;
    std::function<void(const QString& folder)> afterPress;
    int error;           // the system's reason
    int transfers;       // of each file
    int transfersAsRoot; // where root may make the temporary file
};

void PrintTo(const LocalCause& c, std::ostream* os) { *os << c.name; }

class LocalCauseTest : public DownloadRunTest, public ::testing::WithParamInterface<LocalCause> {
protected:
    void TearDown() override
    {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        DownloadRunTest::TearDown();
    }
};

const QStringList kFetched{"v7m0136.hex", "v7f05_0001.bin", "v7fwnotes.rtf"};

TEST_P(LocalCauseTest, IsAFailedTransferWithTheSystemsReason)
{
    const LocalCause& c = GetParam();
    const int transfers = ::geteuid() == 0 ? c.transfersAsRoot : c.transfers;
    addLocal(kInstalledFiles);
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7f05_0001.bin", fpgaImageFile(1056, 5));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());

    const QStringList lines = download(w, [&] { c.afterPress(folder); });
    const QString reason = QString::fromLocal8Bit(std::strerror(c.error));
    for (const QString& name : kFetched) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(lines.filter(QRegularExpression("^Unable to copy file \"" + QRegularExpression::escape(name) + '"'))
                      .size(),
                  1);
        EXPECT_TRUE(lines.contains("Unable to copy file \"" + name + "\": " + reason))
            << lines.join('\n').toStdString();
        EXPECT_EQ(server.commands().count("RETR " + name), transfers);
    }
    EXPECT_FALSE(lines.contains("\"v7m0136.hex\" verification failed"));
    EXPECT_TRUE(lines.contains("Copied 0 files from Tarvonix to \"" + folder + '"'));
    QStringList expected = kInstalledFiles;
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "no temporary file is left";
    EXPECT_EQ(without(lines, "Logoff Complete.").last(), "Ready");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LocalCauseTest,
    ::testing::Values(
        // Root makes the temporary file; its rename is refused.
        LocalCause{"readOnlyFolder",
                   [](const QString& folder) {
                       QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                   },
                   EACCES, 0, 1},
        // A folder of the file's name, made after the press's scan, takes
        // the place that the file would rename into.
        LocalCause{"folderInTheWay",
                   [](const QString& folder) {
                       for (const QString& name : kFetched)
                           QDir(folder).mkdir(name);
                   },
                   EISDIR, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The module's own result: an image that passed its check but cannot take
// its name is a failed transfer, not a file in place.
TEST_F(DownloadRunTest, AnImageThatCannotTakeItsNameIsNoFetchedFile)
{
    server.addFile("v7f05_0001.bin", fpgaImageFile(1056, 5));
    ASSERT_TRUE(server.start());
    FTP.FTPServer = server.server();
    ASSERT_TRUE(FTP.FTPLogon());
    ASSERT_TRUE(FTP.FTPChangeDir("/V7/firmware"));
    const std::optional<QStringList> list = FTP.FTPGetDirectory();
    ASSERT_TRUE(list);
    FTP.setLocalFolder(folder);
    FTP.filesCopied = 0;
    ASSERT_TRUE(QDir(folder).mkdir("v7f05_0001.bin"));

    int count = 0;
    EXPECT_FALSE(FTP.FTPGetNewVersion(*list, "v7f05_", ".bin", count));
    EXPECT_EQ(count, 1) << "the kind had a newer file";
    EXPECT_EQ(FTP.filesCopied, 0);

    ASSERT_TRUE(QDir(folder).rmdir("v7f05_0001.bin"));
    EXPECT_TRUE(FTP.FTPGetNewVersion(*list, "v7f05_", ".bin", count));
    EXPECT_EQ(FTP.filesCopied, 1);
    EXPECT_EQ(folderFile("v7f05_0001.bin"), fpgaImageFile(1056, 5));
    FTP.FTPLogoff();
}

// With a fault count of 1 the first copy is bad and the second is good. The log therefore shows
// two "Copied" lines for the image, but the summary counts files that were kept: the image and the
// notes make 2.
TEST_F(DownloadRunTest, HexFileBadOnTheFirstFetchIsFetchedAgain)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start({"--fault", "bad-content", "--fault-file", "v7m0136.hex", "--fault-count", "1"}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);
    EXPECT_EQ(lines.count("Copied \"v7m0136.hex\" from Tarvonix"), 2);
    EXPECT_EQ(lines.count("\"v7m0136.hex\" verification failed"), 1);
    EXPECT_EQ(lines.count("Deleted file \"v7m0136.hex\""), 1);
    const qsizetype passed = lines.indexOf("\"v7m0136.hex\" verification succeeded");
    // The successful check has to come after the deletion, which shows that it belongs to the
    // second copy and not to the rejected one.
    EXPECT_GT(passed, lines.indexOf("Deleted file \"v7m0136.hex\""));
    EXPECT_TRUE(lines.contains("Copied 2 files from Tarvonix to \"" + folder + '"'));
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.36");
    EXPECT_FALSE(lines.contains("Unable to copy file \"v7m0136.hex\""));
}

// Fixes the limit of three attempts. The fault also ends after three, so a fourth attempt would
// receive a good file, and the missing file at the end shows that none was made.
TEST_F(DownloadRunTest, HexFileBadThreeTimesIsGivenUpAndLeavesNoFile)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7s0121.hex", hexFile(3));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start({"--fault", "bad-content", "--fault-file", "v7s0121.hex", "--fault-count", "3"}));
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    EXPECT_EQ(lines.count("Copied \"v7s0121.hex\" from Tarvonix"), 3);
    EXPECT_EQ(lines.count("\"v7s0121.hex\" verification failed"), 3);
    EXPECT_EQ(lines.count("Deleted file \"v7s0121.hex\""), 3);
    EXPECT_EQ(lines.count("Unable to copy file \"v7s0121.hex\""), 1);
    // Only the notes arrived and passed.
    EXPECT_TRUE(lines.contains("Copied 1 files from Tarvonix to \"" + folder + '"'));
    EXPECT_FALSE(QFile::exists(folder + "v7s0121.hex"));
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::SVGA).availableText->text(), "01.20") << "the previous newest file";
    QStringList expected = kInstalledFiles + QStringList{"v7fwnotes.rtf"};
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
}

// Here the file itself is bad on the server, so every attempt fails in the same way. The HEX
// reader's error must go to the log and not into a message box, which would hold up the run until
// someone answered it.
TEST_F(DownloadRunTest, HexFileWithABadCharacterFailsItsCheckWithoutABox)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    QByteArray bad = hexFile(2);
    // An Intel HEX record starts with a colon, two length digits, four address digits and two type
    // digits, nine characters in all, so offset 9 is where its data begins. Two characters replace
    // two, which keeps the record's length right.
    bad.replace(9, 2, "ZZ"); // the first data byte of the first record
    server.addFile("v7m0136.hex", bad);
    server.addFile("v7s0121.hex", hexFile(3));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    EXPECT_TRUE(prompts.messages.isEmpty()) << "no box holds up the run";
    EXPECT_EQ(lines.count("ERROR: Bad character in BIN file"), 3) << "the reader's text, once an attempt";
    EXPECT_EQ(lines.count("\"v7m0136.hex\" verification failed"), 3);
    EXPECT_EQ(lines.count("Unable to copy file \"v7m0136.hex\""), 1);
    EXPECT_FALSE(QFile::exists(folder + "v7m0136.hex"));
    EXPECT_EQ(folderFile("v7s0121.hex"), hexFile(3)) << "the run goes on with the next kind";
    // The SVGA image and the notes; the rejected MCU image is not counted.
    EXPECT_TRUE(lines.contains("Copied 2 files from Tarvonix to \"" + folder + '"'));
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.35");
}

// The cut file is the notes, for which a local copy exists. That copy must survive unchanged,
// which requires that a transfer replaces the target only once it has arrived whole.
TEST_F(DownloadRunTest, CutTransferLeavesTheOldFileAndNoPartOfTheNewOne)
{
    addLocal(kInstalledFiles);
    addLocal({"v7fwnotes.rtf"}, "old notes");
    // Served whole, and newer than the local v7f02_0102, so the notes are wanted although the
    // folder already has them.
    server.addFile("v7f02_0103.bin", fpgaImageFile(40000, 2));
    server.addFile("v7fwnotes.rtf", QByteArray(40000, 'n'));
    ASSERT_TRUE(server.start({"--fault", "cut", "--fault-file", "v7fwnotes.rtf"}));
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    EXPECT_TRUE(lines.contains("Copied \"v7f02_0103.bin\" from Tarvonix"));
    EXPECT_FALSE(lines.contains("Copied \"v7fwnotes.rtf\" from Tarvonix"));
    EXPECT_TRUE(lines.contains("Unable to copy file \"v7fwnotes.rtf\""));
    EXPECT_TRUE(lines.contains("Copied 1 files from Tarvonix to \"" + folder + '"'));
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "old notes");
    EXPECT_EQ(folderFile("v7f02_0103.bin"), fpgaImageFile(40000, 2));
    QStringList expected = kInstalledFiles + QStringList{"v7f02_0103.bin", "v7fwnotes.rtf"};
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "no partial file";
    EXPECT_EQ(without(lines, "Logoff Complete.").last(), "Ready");
}

// A server that does not tell sizes and ends a cut transfer as complete,
// and images that name another index or are no image at all: every FPGA
// image is checked by the loaders' file check before it is put in place.
TEST_F(DownloadRunTest, FpgaImagesThatFailTheFileCheckAreNotKept)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    // Replaces the placeholder written one line earlier with a whole image, so that the check
    // below can show that a failed newer revision leaves it untouched.
    addLocal({"v7f00_0100.bin"}, fpgaImageFile(1056, 0));
    server.addFile("v7f00_0101.bin", fpgaImageFile(40000, 0)); // cut by the server
    server.addFile("v7f01_0102.bin", fpgaImageFile(1056, 1));
    server.addFile("v7f02_0103.bin", fpgaImageFile(1056, 3));  // another image's index
    server.addFile("v7f03_0104.bin", "no image");
    server.addFile("v7f05_0001.bin", fpgaImageFile(1056, 5));
    server.addFile("v7fwnotes.rtf", "notes");
    // Without sizes, and with the cut reported as a completed transfer, the client has nothing in
    // the protocol to notice the loss by; only the check of the image's content can reject the
    // file.
    ASSERT_TRUE(server.start({"--no-size", "--fault", "cut", "--fault-file", "v7f00_0101.bin"}));
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    for (const QString name : {"v7f00_0101.bin", "v7f02_0103.bin", "v7f03_0104.bin"}) {
        EXPECT_TRUE(lines.contains('"' + name + "\" verification failed")) << name.toStdString();
        EXPECT_TRUE(lines.contains("Deleted file \"" + name + '"')) << name.toStdString();
        EXPECT_TRUE(lines.contains("Unable to copy file \"" + name + '"')) << name.toStdString();
        EXPECT_FALSE(QFile::exists(folder + name)) << name.toStdString();
    }
    EXPECT_EQ(folderFile("v7f00_0100.bin"), fpgaImageFile(1056, 0)) << "the older whole image stays";
    EXPECT_EQ(folderFile("v7f01_0102.bin"), fpgaImageFile(1056, 1));
    EXPECT_EQ(folderFile("v7f05_0001.bin"), fpgaImageFile(1056, 5));
    // The files for FPGA1 and FPGA5 plus the notes.
    EXPECT_TRUE(lines.contains("Copied 3 files from Tarvonix to \"" + folder + '"'));
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::FPGA0).availableText->text(), "01.00");
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::FPGA1).availableText->text(), "01.02");
    // The rejected v7f02_0103 must not show up on the page, so the row still names the revision of
    // the local v7f02_0102.
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::FPGA2).availableText->text(), "01.02");
    QStringList expected = kInstalledFiles + QStringList{"v7f01_0102.bin", "v7f05_0001.bin", "v7fwnotes.rtf"};
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "no temporary file is left";
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// Covers a transfer that goes silent, as opposed to the slow one in the next test. The run must
// give up that one file and still fetch the next image over a new session.
TEST_F(DownloadRunTest, StalledTransferTimesOutAndTheRunGoesOn)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    // The content does not matter, since this transfer never completes.
    server.addFile("v7f03_0104.bin", "fpga 3");
    server.addFile("v7f04_0105.bin", fpgaImageFile(1056, 4));
    ASSERT_TRUE(server.start({"--fault", "stall-transfer", "--fault-file", "v7f03_0104.bin"}));
    // Only the step's time-out may end this transfer, however slow the machine.
    useStallSeconds(FTPSessionClass::kStallSeconds);
    // Verbose logging is needed because the time-out line checked below appears only there.
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);
    EXPECT_TRUE(lines.contains("Error: The connection timed out. Ending session."));
    EXPECT_TRUE(lines.contains("Unable to copy file \"v7f03_0104.bin\""));
    EXPECT_EQ(folderFile("v7f04_0105.bin"), fpgaImageFile(1056, 4)) << "the next fetch logs on again by itself";
    EXPECT_FALSE(QFile::exists(folder + "v7f03_0104.bin"));
    EXPECT_EQ(without(lines, "Logoff Complete.").last(), "Ready");
}

// A trickle of bytes keeps the step time-out from firing, so only the stall check, which looks at
// the number of bytes within a window, can end this transfer.
TEST_F(DownloadRunTest, DrippingTransferStallsAndTheRunGoesOn)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7f03_0104.bin", fpgaImageFile(40000, 3)); // hours at the server's pace
    server.addFile("v7f04_0105.bin", fpgaImageFile(1056, 4));
    ASSERT_TRUE(server.start({"--fault", "drip", "--fault-file", "v7f03_0104.bin"}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);
    // The 4 is the stall window that the fixture sets as kTestStallSeconds, a constant not visible
    // from here; the two have to change together. The byte limit comes from the session class and
    // follows it by itself.
    EXPECT_TRUE(lines.contains(QStringLiteral("Error: The transfer has stalled: fewer than %1 bytes in %2 seconds.")
                                   .arg(FTPSessionClass::kStallBytes)
                                   .arg(4)))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Unable to copy file \"v7f03_0104.bin\""));
    EXPECT_FALSE(QFile::exists(folder + "v7f03_0104.bin"));
    EXPECT_EQ(folderFile("v7f04_0105.bin"), fpgaImageFile(1056, 4));
    EXPECT_TRUE(lines.contains("Copied 1 files from Tarvonix to \"" + folder + '"'));
    QStringList expected = kInstalledFiles + QStringList{"v7f04_0105.bin", "v7fwnotes.rtf"};
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "no temporary file is left";
}

// The counterpart of the stalled case: a transfer may take longer than the stall window as long as
// each window brings enough bytes.
TEST_F(DownloadRunTest, SlowTransferThatKeepsAboveTheLimitArrives)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    // Longer than the stall window, at 800 bytes a second.
    server.addFile("v7f03_0104.bin", fpgaImageFile(4800, 3));
    // At 800 bytes a second, 4800 bytes take about 6 seconds, more than the 4-second window, while
    // each window brings about 3200 bytes. A stall limit raised above that would make this
    // transfer fail.
    ASSERT_TRUE(server.start({"--fault", "drip", "--drip-bytes", "400", "--fault-file", "v7f03_0104.bin"}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);
    EXPECT_EQ(folderFile("v7f03_0104.bin"), fpgaImageFile(4800, 3)) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Copied 1 files from Tarvonix to \"" + folder + '"'));
}

// A close of the window or a termination request while a transfer drips
// along: the transfer ends at once, its temporary file goes, every file
// that arrived before stays, nothing more is fetched or asked of the
// device, and the close goes ahead as usual.
struct StopCase {
    const char* name;
    // Called from a timer while the run is in progress, so it has to work from within the run's
    // own event handling.
    std::function<void(Window1*)> stop;
    // Whether the program is also expected to quit; closing the window alone must not count as a
    // quit.
    bool quits;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class DownloadStopTest : public DownloadRunTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DownloadStopTest, EndsTheTransferAtOnceAndKeepsEarlierFiles)
{
    // Long enough that only the stop can end the transfer.
    useStallSeconds(FTPSessionClass::kStallSeconds);
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    // Fetched first, and needed for more than the check that earlier files stay: the first
    // retrieval is logged as the folder line, so without this file the RETR line that the timer
    // looks for would never appear.
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7f00_0101.bin", fpgaImageFile(40000, 0));
    server.addFile("v7f01_0102.bin", fpgaImageFile(1056, 1));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start({"--fault", "drip", "--fault-file", "v7f00_0101.bin"}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});
    const auto writesBefore = device.wire().size();

    // Stops once the dripping transfer has begun, from inside the run.
    bool stopped = false;
    QTimer watch;
    // Polls the log because the right moment exists only inside the run. The search for a 125 or
    // 150 reply starts at this file's RETR line, since the name list and the first image have such
    // replies too. "stopped" is set before the stop is called, so a timer tick during the close
    // cannot trigger it again.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QStringList lines = logLines();
        const qsizetype retr = lines.indexOf("RETR v7f00_0101.bin");
        if (stopped || retr < 0 || !lines.mid(retr).filter(QRegularExpression("^(125|150) ")).size())
            return;
        stopped = true;
        GetParam().stop(w);
    });
    watch.start(20);
    w->firmwarePage()->CopyNewFilesButton->click();
    // Waits for the window to go and not for "Ready" as download() does, because here the close is
    // what ends the scenario. Both conditions are needed: a window hidden without the stop would
    // prove nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopped && !w->isVisible(); }, 20000));
    watch.stop();

    QStringList expected = kInstalledFiles + QStringList{"v7m0136.hex", "v7fwnotes.rtf"};
    expected.sort();
    EXPECT_EQ(folderFiles(), expected) << "the temporary file is gone";
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    EXPECT_EQ(folderFile("v7f00_0100.bin"), "old");
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "old");
    // The server's own record shows what was asked for, whatever the log prints. The next image
    // and the notes would have followed the stopped transfer.
    const QStringList commands = server.commands();
    EXPECT_FALSE(commands.contains("RETR v7f01_0102.bin"));
    EXPECT_FALSE(commands.contains("RETR v7fwnotes.rtf"));
    EXPECT_TRUE(logLines().contains("Error: The download was stopped.")) << "the transfer did not end by itself";
    EXPECT_EQ(device.wire().size(), writesBefore) << "no refresh after the stop";
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prefsLines().contains("winLEFT")) << "the close wrote the settings";
    EXPECT_EQ(quits, GetParam().quits ? 1 : 0);
}

// Both cases must leave the same folder and settings; they differ only in whether the program
// quits.
INSTANTIATE_TEST_SUITE_P(
    Stops, DownloadStopTest,
    ::testing::Values(StopCase{"windowClosed", [](Window1* w) { w->close(); }, false},
                      StopCase{"terminationRequested", [](Window1*) { Termination::request(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The verbose log shows the FTP commands as sent, except that the password's argument is left out.
// The test checks both sides: the server received the configured value, and no log line contains
// it.
TEST_F(DownloadRunTest, VerboseLogShowsTheProtocolWithABarePassword)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7f01_0102.bin", fpgaImageFile(1056, 1));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server(), {"Verbose", "true", "FTPPassword", "owner@example.org"});

    const QStringList lines = download(w);
    server.stop();
    EXPECT_EQ(server.passwords(), QStringList{"owner@example.org"}) << "the setting reaches the server";
    const qsizetype user = lines.indexOf("USER anonymous");
    ASSERT_GE(user, 0);
    // The server's reply to USER stands between the two commands, hence the offset of 2. value()
    // gives an empty string when the list ends early, so a short log fails the comparison without
    // an out-of-range access.
    EXPECT_EQ(lines.value(user + 2), "PASS");
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("owner@example.org")) << line.toStdString();
    EXPECT_TRUE(lines.contains("CWD /V7/firmware"));
    EXPECT_TRUE(lines.contains("NLST"));
    EXPECT_TRUE(lines.contains("PASV"));
    EXPECT_TRUE(lines.contains("TYPE I"));
    EXPECT_EQ(lines.count("QUIT"), 1);
    // The first retrieval is shown as the folder line, later ones as they are.
    EXPECT_FALSE(lines.contains("RETR v7f01_0102.bin"));
    EXPECT_EQ(lines.count("Copying files to \"" + folder + '"'), 1);
}

// The release notes come last in a run; a server that refuses them leaves
// the connection up, and the run's log-off still ends it with QUIT.
TEST_F(DownloadRunTest, RefusedNotesAtTheEndStillEndTheSessionWithQuit)
{
    constexpr int kLogoffWaitMs = 10000;
    addLocal(kInstalledFiles);
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start({"--fault", "refuse-file", "--fault-file", "v7fwnotes.rtf"}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const qsizetype before = logLines().size();
    download(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logLines().contains("Logoff Complete."); }, kLogoffWaitMs));
    const QStringList lines = logLines().mid(before);
    EXPECT_TRUE(lines.contains("Unable to copy file \"v7fwnotes.rtf\""));
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    EXPECT_EQ(lines.count("QUIT"), 1) << "the log shows the QUIT";
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionsEnded() == 1; }, kLogoffWaitMs));
    const QStringList commands = server.commands();
    EXPECT_EQ(commands.count("USER anonymous"), 1);
    EXPECT_EQ(commands.last(), "QUIT") << "the server heard it";
}

// The port limits are tested on both sides: 65535 passes, while 0 and 65536 do not. Schemes, user
// names, paths, queries, blanks, a leading hyphen, an empty port and bracketed IPv6 addresses are
// all refused.
TEST(FTPServerSetting, OnlyAHostAndAPortAreAccepted)
{
    for (const char* good : {"ftp.tarvonix.com", "127.0.0.1:2121", "host-1.example:65535", "a"})
        EXPECT_TRUE(FTPSessionClass::validServer(good)) << good;
    for (const char* bad : {"", "ftp://host", "user@host", "host/path", "host:0", "host:65536", "host:", "-host",
                            "host name", "host:21:22", "[::1]:21", "host?x"})
        EXPECT_FALSE(FTPSessionClass::validServer(bad)) << bad;
}

// A DeviceOperation marks the device as busy for as long as the object exists. A press in that
// time must only beep: the button stays enabled and the timer that starts a run is not set. The
// server address is never used.
TEST_F(DownloadRunTest, PressWhileADeviceActionRunsIsRefused)
{
    addLocal(kInstalledFiles);
    Window1* w = startWith("127.0.0.1:1");
    const int beeps = prompts.beeps;
    {
        // Confined to its own block so that the operation has ended before the button's state is
        // checked.
        DeviceOperation running;
        w->firmwarePage()->CopyNewFilesButton->click();
    }
    EXPECT_EQ(prompts.beeps, beeps + 1);
    EXPECT_TRUE(w->firmwarePage()->CopyNewFilesButton->isEnabled());
    EXPECT_FALSE(w->firmwarePage()->FTPTimer->isActive());
}

// A name list as a server might send it, and what may come of it. The list and the files held are
// given apart, so a list can name files that the server does not have.
struct ListCase {
    const char* name;
    QByteArray list;       // the server's name list, as sent
    QStringList served;    // files the server holds
    // In sorted order, because it is compared with what folderFiles() returns.
    QStringList fetched;   // files that arrive in the folder
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class NameListTest : public DownloadRunTest, public ::testing::WithParamInterface<ListCase> {};

// File names come from the server, so they are filtered before they become a RETR command or a
// local path. Each case mixes lines to ignore with at most one that is wanted, and only that one
// may arrive.
TEST_P(NameListTest, OnlyBareNamesOfANewerRevisionAreFetched)
{
    const ListCase& c = GetParam();
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    // Gives each firmware file content that passes its check, with the FPGA index taken from the
    // name: "v7f01_0150.bin" gets an image for index 1. A missing file is then due to the name
    // filter and not to a failed verification.
    for (const QString& name : c.served)
        server.addFile(name, name.endsWith(".hex", Qt::CaseInsensitive) ? hexFile(4) : fpgaImageFile(1056, fpgaIndex(name)));
    QFile list(server.root() + "/names.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(c.list);
    // Closed before the server starts, so that the whole list has been written to disk when it is
    // read.
    list.close();
    ASSERT_TRUE(server.start({"--fault", "crafted-list", "--names", list.fileName()}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);
    QStringList arrived = folderFiles();
    for (const QString& name : kInstalledFiles + QStringList{"v7fwnotes.rtf"})
        arrived.removeOne(name);
    EXPECT_EQ(arrived, c.fetched);
    // The firmware folder lies directly in the home folder, so a name such as "../v7m0199.hex"
    // used as a path would land there.
    EXPECT_TRUE(QDir(home.path()).entryList({"v7*"}).isEmpty()) << "nothing lands beside the folder";
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith("RETR") && line.contains('/')) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, NameListTest,
    ::testing::Values(
        ListCase{"firstOfEqualRevisions", "v7m0135.hex\r\nV7M0136.HEX\r\nv7m0136.hex\r\n",
                 {"v7m0135.hex", "V7M0136.HEX", "v7m0136.hex"}, {"V7M0136.HEX"}},
        ListCase{"blanksAroundAreTrimmed", "  v7m0137.hex \t\r\n\r\n", {"v7m0137.hex"}, {"v7m0137.hex"}},
        ListCase{"otherEndingsAndRevisionZero", "v7m0138.hex.bak\r\nv7m0138.hx\r\nv7m.hex\r\n",
                 {"v7m0138.hex.bak", "v7m0138.hx", "v7m.hex"}, {}},
        ListCase{"pathsAndParents",
                 "../v7m0199.hex\r\nsub/v7m0198.hex\r\n..\\v7s0199.hex\r\n/etc/v7f00_0199.bin\r\nv7f00_0150.bin\r\n",
                 {"v7f00_0150.bin"}, {"v7f00_0150.bin"}},
        ListCase{"controlCharacters", QByteArray("v7m0199\x01.hex\r\nv7f01_0199.b\x7fin\r\nv7f01_0150.bin\n", 47),
                 {"v7f01_0150.bin"}, {"v7f01_0150.bin"}},
        ListCase{"overlongRevisionIsNone", "v7m99999999999999999999.hex\r\nv7m0137.hex\r\n",
                 {"v7m99999999999999999999.hex", "v7m0137.hex"}, {"v7m0137.hex"}},
        ListCase{"tooLongForAName", QByteArray("v7f02_0199") + QByteArray(300, '9') + ".bin\r\n", {}, {}},
        ListCase{"fpga5IsAlwaysFetched", "v7f05_0001.bin\r\n", {"v7f05_0001.bin"}, {"v7f05_0001.bin"}},
        ListCase{"emptyList", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is refused as a whole once it passes the cap. Every line names a file that is newer
// than the local one and that the server holds, so working with the part already received would
// fetch it; the test checks that this does not happen.
TEST_F(DownloadRunTest, OverlongNameListIsRefused)
{
    addLocal(kInstalledFiles);
    QFile list(server.root() + "/names.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Sixteen bytes with the line ending, repeated by the loop below until the total exceeds twice
    // the cap.
    const QByteArray line = "v7f00_0101.bin\r\n";
    // Twice the cap: the test server sends a little less than it is given.
    for (qint64 written = 0; written <= 2 * FTPSessionClass::kMaxNameListBytes; written += line.size())
        list.write(line);
    list.close();
    server.addFile("v7f00_0101.bin", "fpga 0");
    ASSERT_TRUE(server.start({"--fault", "crafted-list", "--names", list.fileName()}));
    Window1* w = startWith(server.server(), {"Verbose", "true"});

    const QStringList lines = download(w);

    EXPECT_EQ(prompts.messages, QStringList{"Error getting directory listing from ftp server."});
    EXPECT_TRUE(lines.contains(QStringLiteral("Error: The file list is longer than %1 bytes.")
                                   .arg(FTPSessionClass::kMaxNameListBytes)));
    EXPECT_FALSE(QFile::exists(folder + "v7f00_0101.bin"));
    EXPECT_EQ(lines.last(), "Ready");
}

// The name list is a list with its failure apart: a listing that is the
// single name "ERROR" is a name like any other.
TEST_F(DownloadRunTest, NameListOfTheNameErrorIsNoFailure)
{
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    QFile list(server.root() + "/names.txt");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // No line ending follows, so this also covers a last line that simply stops.
    list.write("ERROR");
    list.close();
    ASSERT_TRUE(server.start({"--fault", "crafted-list", "--names", list.fileName()}));
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);

    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
    // The name fits no firmware kind, so the run ends as it does when nothing is newer, with a
    // normal log-off.
    EXPECT_TRUE(lines.contains("Your folder has the most recent V7 firmware files from Tarvonix."));
    EXPECT_TRUE(lines.contains("Logoff Complete."));
    EXPECT_EQ(without(lines, "Logoff Complete.").last(), "Ready");
}

// A state of the device at the end of a download, with the line that the refresh must log and what
// the page must show.
struct DeviceCase {
    const char* name;
    bool silent;
    bool bootLoader;
    QString line;
    QString mcuLabel;
    // Stands for the beep and the "New firmware is available" line together; the test expects both
    // or neither.
    bool beep;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceLineTest : public DownloadRunTest, public ::testing::WithParamInterface<DeviceCase> {};

// The download itself needs no device, so in each state both files arrive and the page shows the
// new revision. Only the refresh after the summary depends on how the device answers.
TEST_P(DeviceLineTest, TheRunEndsWithTheDeviceRefresh)
{
    const DeviceCase& c = GetParam();
    addLocal(kInstalledFiles + QStringList{"v7fwnotes.rtf"});
    server.addFile("v7m0140.hex", hexFile(5));
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());
    // Changed after the start-up, which found the device in its normal state. The installed labels
    // therefore hold real revisions before the run, and "--" can only come from the refresh.
    device.config().silent = c.silent;
    if (c.bootLoader)
        device.setMode(V7Device::Mode::BootLoader);
    const int beeps = prompts.beeps;

    const QStringList lines = download(w);
    QStringList tail = without(lines, "Logoff Complete.");
    ASSERT_GE(tail.size(), 3);
    const qsizetype summary = tail.indexOf("Copied 2 files from Tarvonix to \"" + folder + '"');
    ASSERT_GE(summary, 0);
    // The device is asked after the copying is done; the search starts from the log of this run
    // only, so the line from the start-up cannot satisfy it.
    EXPECT_GT(tail.indexOf(c.line), summary) << tail.join('\n').toStdString();
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).installedText->text(), c.mcuLabel);
    // When the MCU revision cannot be read, no row may keep a revision from the start-up, so all
    // seven are checked.
    if (c.mcuLabel == "--") {
        for (int image = 0; image < 7; ++image)
            EXPECT_EQ(w->firmwarePage()->rows[image].installedText->text(), "--") << image;
    }
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "01.40");
    EXPECT_EQ(prompts.beeps, beeps + (c.beep ? 1 : 0));
    EXPECT_EQ(lines.contains("New firmware is available for your V7"), c.beep);
    EXPECT_EQ(tail.last(), "Ready");
}

// With the boot loader or a silent device there is no installed revision to compare with, so the
// newer file in the folder must not announce new firmware.
INSTANTIATE_TEST_SUITE_P(
    States, DeviceLineTest,
    ::testing::Values(DeviceCase{"mainFirmware", false, false,
                                 "V7 MCU revision 01.35. ttyV7sim RS232 speed 38400 bit/s", "01.35", true},
                      DeviceCase{"bootLoader", false, true, "V7 boot loader is waiting for firmware load.", "--",
                                 false},
                      DeviceCase{"silent", true, false, "V7 is not responding.", "--", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
