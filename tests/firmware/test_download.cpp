#include "firmware/FTP.h"
#include "tests/firmware/DownloadFixture.h"
#include "ui/Window1.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace {

// The folder as the device's installed revisions leave it: nothing newer.
const QStringList kInstalledFiles{"v7m0135.hex", "v7s0120.hex", "v7f00_0100.bin", "v7f01_0101.bin",
                                  "v7f02_0102.bin", "v7f03_0103.bin", "v7f04_0104.bin"};

class DownloadRunTest : public DownloadTest {
protected:
    void addLocal(const QStringList& names, const QByteArray& content = "old")
    {
        for (const QString& name : names) {
            QFile f(folder + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    QStringList without(QStringList lines, const QString& line)
    {
        lines.removeAll(line);
        return lines;
    }
};

TEST_F(DownloadRunTest, FetchesEveryNewerImageAndTheNotesThenRefreshesThePage)
{
    addLocal(kInstalledFiles);
    server.addFile("v7m0134.hex", hexFile(1));
    server.addFile("v7m0136.hex", hexFile(2));
    server.addFile("v7s0121.hex", hexFile(3));
    server.addFile("v7f00_0100.bin", "same revision");
    server.addFile("v7f00_0101.bin", "fpga 0 image");
    server.addFile("v7fwnotes.rtf", "{\\rtf1 notes}");
    server.addFile("readme.txt", "not firmware");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());
    const int beepsBefore = prompts.beeps;

    const QStringList lines = download(w);
    const QString quotedFolder = '"' + folder + '"';
    EXPECT_EQ(without(lines, "Logoff Complete."),
              (QStringList{"Connecting to " + server.server() + ". Please be patient, this takes a few seconds.",
                           "Connected to Tarvonix server.", "Copying files to " + quotedFolder,
                           "Copied \"v7m0136.hex\" from Tarvonix", "Copied \"v7s0121.hex\" from Tarvonix",
                           "Copied \"v7f00_0101.bin\" from Tarvonix", "Copied \"v7fwnotes.rtf\" from Tarvonix",
                           "Copied 4 files from Tarvonix to " + quotedFolder,
                           "V7 MCU revision 01.35. ttyV7sim RS232 speed 38400 bit/s",
                           "New firmware is available for your V7", "Ready"}));
    EXPECT_EQ(lines.count("Logoff Complete."), 1);
    EXPECT_GT(lines.indexOf("Logoff Complete."), lines.indexOf("Copied 4 files from Tarvonix to " + quotedFolder));

    EXPECT_EQ(folderFiles(), (QStringList{"v7f00_0100.bin", "v7f00_0101.bin", "v7f01_0101.bin", "v7f02_0102.bin",
                                          "v7f03_0103.bin", "v7f04_0104.bin", "v7fwnotes.rtf", "v7m0135.hex",
                                          "v7m0136.hex", "v7s0120.hex", "v7s0121.hex"}))
        << "no temporary file is left";
    EXPECT_EQ(folderFile("v7m0136.hex"), hexFile(2));
    EXPECT_EQ(folderFile("v7s0121.hex"), hexFile(3));
    EXPECT_EQ(folderFile("v7f00_0101.bin"), "fpga 0 image");
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "{\\rtf1 notes}");

    // The page shows the new files and what is newer than the device's.
    EXPECT_EQ(w->MCUavailableText->text(), "01.36");
    EXPECT_EQ(w->SVGAavailableText->text(), "01.21");
    EXPECT_EQ(w->FPGA0availableText->text(), "01.01");
    EXPECT_EQ(w->MCUinstalledText->text(), "01.35");
    EXPECT_TRUE(w->newMCUavailable);
    EXPECT_TRUE(w->newSVGAavailable);
    EXPECT_TRUE(w->newFPGA0available);
    EXPECT_FALSE(w->newFPGA1available);
    EXPECT_TRUE(w->SendV7AllButton->isEnabled());
    EXPECT_EQ(prompts.beeps, beepsBefore + 1);
    EXPECT_EQ(prompts.openedDocuments, QStringList{folder + "v7fwnotes.rtf"});
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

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
    expected.sort();
    EXPECT_EQ(folderFiles(), expected);
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "old");
    EXPECT_TRUE(prompts.openedDocuments.isEmpty());
}

TEST_F(DownloadRunTest, MissingNotesAreFetchedEvenWhenNothingIsNewer)
{
    addLocal(kInstalledFiles);
    server.addFile("v7fwnotes.rtf", "notes");
    ASSERT_TRUE(server.start());
    Window1* w = startWith(server.server());

    const QStringList lines = download(w);
    const qsizetype copied = lines.indexOf("Copied \"v7fwnotes.rtf\" from Tarvonix");
    ASSERT_GE(copied, 0);
    EXPECT_EQ(lines[copied - 1], "Copying files to \"" + folder + '"');
    EXPECT_EQ(lines[copied + 1], "Your folder has the most recent V7 firmware files from Tarvonix.");
    EXPECT_EQ(folderFile("v7fwnotes.rtf"), "notes");
}

struct FailureCase {
    const char* name;
    QStringList options; // of the server; "unreachable" for none at all
    bool withoutFirmwareDir;
    QString message;
    QString verboseError; // a line that verbose logging shows, when given
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DownloadFailureTest : public DownloadRunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailureTest, ShowsItsBoxAndEndsWithoutRescanOrDevice)
{
    const FailureCase& c = GetParam();
    addLocal(kInstalledFiles);
    server.addFile("v7m0136.hex", hexFile(2));
    if (c.withoutFirmwareDir)
        QDir(server.root() + "/V7").removeRecursively();
    QString address = "127.0.0.1:1";
    if (c.options != QStringList{"unreachable"}) {
        ASSERT_TRUE(server.start(c.options));
        address = server.server();
    }
    Window1* w = startWith(address, {"Verbose", "true"});
    const QString installedBefore = w->MCUinstalledText->text();
    const auto writesBefore = device.wire().size();

    w->CopyNewFilesButton->click();
    // Had the run scanned the folder again, the page would show this file.
    addLocal({"v7m0199.hex"});
    const QStringList lines = download(w).mid(0);

    EXPECT_EQ(prompts.messages, QStringList{c.message});
    EXPECT_EQ(lines.last(), "Ready");
    if (!c.verboseError.isEmpty())
        EXPECT_TRUE(lines.contains(c.verboseError)) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("Logoff Complete."));
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
    EXPECT_EQ(w->MCUavailableText->text(), "01.35") << "no rescan";
    EXPECT_EQ(w->MCUinstalledText->text(), installedBefore);
    EXPECT_EQ(device.wire().size(), writesBefore) << "the device is not asked";
    EXPECT_FALSE(QFile::exists(folder + "v7m0136.hex"));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"logOnRefused", {"--fault", "refuse-logon"}, false, "Logon to Tarvonix FTP server failed", {}},
        FailureCase{"unreachable", {"unreachable"}, false, "Logon to Tarvonix FTP server failed", {}},
        FailureCase{"neverGreets", {"--fault", "no-greeting"}, false, "Logon to Tarvonix FTP server failed",
                    "Error: The connection timed out. Ending session."},
        FailureCase{"folderMissing", {}, true, "Could not find /V7/firmware directory on Tarvonix server", {}},
        FailureCase{"nameListFails", {"--fault", "list-fails"}, false,
                    "Error getting directory listing from ftp server.", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
