#include "core/Platform.h"
#include "core/VersionedFilename.h"
#include "tests/startup/StartupFixture.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <cstring>

namespace {

// The content of one folder and what the scan must make of it. A row labelled "missing" goes with
// the file name "-".
struct ScanCase {
    const char* name;
    QStringList entries;   // "name", "dir:name", "link:name=target"
    QStringList labels;    // available labels, MCU to FPGA 4
    QStringList fileNames; // VersionedFilename, MCU to FPGA 4
    // The part of the chosen MCU file's name between "v7m" and the extension, kept as text: "0135"
    // for v7m0135.hex, but "0150 copy" for "V7M0150 copy.HEX". It is empty when no MCU file was
    // found.
    QString mcuDigits;
};

// GoogleTest finds this overload when it prints a case in a failure message; without it the struct
// would appear as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class LocalFilesTest : public StartupTest, public ::testing::WithParamInterface<ScanCase> {};

const QStringList kAllMissing(7, "missing");
const QStringList kAllDash(7, "-");

TEST_P(LocalFilesTest, NewestFileOfEachImage)
{
    const ScanCase& c = GetParam();
    Window1* w = build();
    const QString folder = home.path() + "/firmware/";
    // The folder has to exist even when the case lists no entries, or the scan would report an
    // invalid path and move to the default folder.
    QDir().mkpath(folder);
    for (const QString& entry : c.entries) {
        if (entry.startsWith("dir:")) {
            QDir().mkpath(folder + entry.mid(4));
        } else if (entry.startsWith("link:")) {
            const QStringList parts = entry.mid(5).split('=');
            // QFile::link() takes the target first and the link's own name second. A target with a
            // leading slash is used as it stands, which lets a case make a link that leads
            // nowhere.
            QFile::link(parts[1].startsWith('/') ? parts[1] : folder + parts[1], folder + parts[0]);
        } else {
            addFirmwareFiles(folder, {entry});
        }
    }
    Globals.m_FolderPath = folder;
    // Both buttons and the MCU box start switched on, so that the checks below can see the scan
    // switch them off.
    w->firmwarePage()->SendV7Button->setEnabled(true);
    w->firmwarePage()->SendV7AllButton->setEnabled(true);
    w->firmwarePage()->row(FirmwareImage::MCU).check->setChecked(true);
    w->Checklocalfiles();

    QStringList labels, names;
    for (int i = 0; i < 7; ++i) {
        labels.append(w->firmwarePage()->rows[i].availableText->text());
        names.append(VersionedFilename.of(FirmwareImage(i)));
        const bool present = w->firmwarePage()->rows[i].availableText->text() != "missing";
        EXPECT_EQ(w->firmwarePage()->rows[i].check->isEnabled(), present) << i;
        EXPECT_EQ(w->firmwarePage()->rows[i].checkText->isEnabled(), present) << i;
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(names, c.fileNames);
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).newestVersion, c.mcuDigits);
    // One missing image is enough to disable both send buttons, so of the cases below only fullSet
    // leaves them enabled.
    const bool allPresent = !labels.contains("missing");
    EXPECT_EQ(w->firmwarePage()->SendV7Button->isEnabled(), allPresent);
    EXPECT_EQ(w->firmwarePage()->SendV7AllButton->isEnabled(), allPresent);
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).check->isChecked(), labels[0] != "missing") << "the scan only unchecks";
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), folder);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// Listed in row order, so the same list serves as the folder's content and as the expected file
// names.
const QStringList kFullSet{"v7m0135.hex",     "v7s0120.hex",     "v7f00_0100.bin", "v7f01_0101.bin",
                           "v7f02_0102.bin", "v7f03_0103.bin", "v7f04_0104.bin"};

// The label puts a point before the last two digits: 999999999 gives "9999999.99" and
// 0000000000101 gives "01.01", while the ten digits of 1000000000 are refused. Revision 0000 does
// not count as a file. Of v7m140.hex and v7m0140.hex, both revision 140, the second wins although
// it is created last, so the order of creation does not decide. A folder with a fitting name
// counts like a file, and a link counts under its own name if its target exists.
INSTANTIATE_TEST_SUITE_P(
    Folders, LocalFilesTest,
    ::testing::Values(
        ScanCase{"empty", {}, kAllMissing, kAllDash, ""},
        ScanCase{"fullSet",
                 kFullSet,
                 {"01.35", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"},
                 kFullSet,
                 "0135"},
        ScanCase{"highestRevisionWins",
                 {"v7m0135.hex", "v7m0140.hex", "v7m0099.hex"},
                 QStringList{"01.40"} + QStringList(6, "missing"),
                 QStringList{"v7m0140.hex"} + QStringList(6, "-"),
                 "0140"},
        ScanCase{"equalRevisionsFirstListedWins",
                 {"v7m140.hex", "v7m0140.hex"},
                 QStringList{"01.40"} + QStringList(6, "missing"),
                 QStringList{"v7m0140.hex"} + QStringList(6, "-"),
                 "0140"},
        ScanCase{"letterCase",
                 {"V7S0120.HEX", "V7M0150 copy.HEX"},
                 QStringList{"01.50", "01.20"} + QStringList(5, "missing"),
                 QStringList{"V7M0150 copy.HEX", "V7S0120.HEX"} + QStringList(5, "-"),
                 "0150 copy"},
        ScanCase{"malformedNames",
                 {"v7m0000.hex", "v7m.hex", "v7m_0140.hex", "v7m0140.hex.bak", "v7m0140.bin", "v7f01_0100.bin",
                  "v7f05_0100.bin", "readme.txt"},
                 QStringList{"missing", "missing", "missing", "01.00"} + QStringList(3, "missing"),
                 QStringList{"-", "-", "-", "v7f01_0100.bin"} + QStringList(3, "-"),
                 ""},
        ScanCase{"subFolderCounts",
                 {"dir:v7f00_0200.bin"},
                 QStringList{"missing", "missing", "02.00"} + QStringList(4, "missing"),
                 QStringList{"-", "-", "v7f00_0200.bin"} + QStringList(4, "-"),
                 ""},
        // A revision needs at most nine digits; leading zeros do not count.
        ScanCase{"overlongRevisionsAreNone",
                 {"v7m0136.hex", "v7m99999999999999999999.hex", "v7s1000000000.hex", "v7f00_999999999.bin",
                  "v7f01_0000000000101.bin"},
                 QStringList{"01.36", "missing", "9999999.99", "01.01"} + QStringList(3, "missing"),
                 QStringList{"v7m0136.hex", "-", "v7f00_999999999.bin", "v7f01_0000000000101.bin"}
                     + QStringList(3, "-"),
                 "0136"},
        ScanCase{"namesWithControlCharactersAreSkipped",
                 {"v7m0136.hex", "v7m0500\n00:00:00 MCU firmware load is complete.hex", "v7s0130\t.hex",
                  "v7f00_0101\x7f.bin"},
                 QStringList{"01.36"} + QStringList(6, "missing"),
                 QStringList{"v7m0136.hex"} + QStringList(6, "-"),
                 "0136"},
        ScanCase{"linksByTheirOwnName",
                 {"stored-mcu.hex", "link:v7m0160.hex=stored-mcu.hex", "link:v7s0190.hex=/nonexistent/file"},
                 QStringList{"01.60"} + QStringList(6, "missing"),
                 QStringList{"v7m0160.hex"} + QStringList(6, "-"),
                 "0160"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fallback changes three places that have to agree: the folder on disk is created, Globals
// holds its path and the page's field shows it. The user gets one message and one beep.
TEST_F(StartupTest, InvalidFolderFallsBackToTheCreatedDefault)
{
    Window1* w = build();
    Globals.m_FolderPath = home.path() + "/no/such/folder/";
    w->Checklocalfiles();
    EXPECT_EQ(prompts.messages, QStringList{"The firmware folder path is invalid.  It will be set to the default."});
    EXPECT_EQ(prompts.beeps, 1);
    EXPECT_EQ(Globals.m_FolderPath, firmwareFolder());
    EXPECT_TRUE(QDir(firmwareFolder()).exists());
    EXPECT_EQ(w->firmwarePage()->FolderPath->text(), firmwareFolder());
}

const QString kCannotCreateDefault = "Unable to create default folder.. Something appears to wrong with your hard "
                                     "drive!! You may be out of disk space.\n";

QString configurationFolder(const TemporaryHome& home) { return home.data() + "Tarvonix/V7 Configuration/"; }

QString reason(int error) { return ": " + QString::fromLocal8Bit(std::strerror(error)) + "."; }

// A home folder the user may not write: neither default folder can be made
// at the start, and each message names the folder and the reason.
TEST_F(StartupTest, ADefaultFolderThatCannotBeMadeIsReportedWithItsPathAndTheReason)
{
    Platform::setFolderMaker(makeFolderAsAUser);
    ASSERT_TRUE(QFile::setPermissions(home.data(), QFile::ReadOwner | QFile::ExeOwner));
    writePrefs({});
    start();
    QFile::setPermissions(home.data(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(prompts.messages,
              (QStringList{kCannotCreateDefault + configurationFolder(home) + reason(EACCES),
                           "The firmware folder path is invalid.  It will be set to the default.",
                           kCannotCreateDefault + firmwareFolder() + reason(EACCES)}));
    EXPECT_EQ(Globals.m_FolderPath, firmwareFolder());
    EXPECT_EQ(Globals.m_ConfigFolderPath, configurationFolder(home));
    EXPECT_FALSE(QFileInfo::exists(home.data() + "Tarvonix"));
}

// A file where the default configuration folder belongs: the start names
// the folder and the reason when that folder is the one in use, and says
// nothing when the saved configuration folder is another.
class DefaultConfigurationFolderBlocked : public StartupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DefaultConfigurationFolderBlocked, IsReportedOnlyWhenInUse)
{
    const bool inUse = GetParam();
    ASSERT_TRUE(QDir().mkpath(home.data() + "Tarvonix"));
    QFile blocker(home.data() + "Tarvonix/V7 Configuration");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writePrefs(inUse ? QStringList{} : QStringList{"ConfigFolderPath", home.data()});
    start();
    EXPECT_EQ(prompts.messages,
              inUse ? QStringList{kCannotCreateDefault + configurationFolder(home) + reason(ENOTDIR)} : QStringList{});
    EXPECT_EQ(prompts.beeps, inUse ? 1 : 0);
    EXPECT_EQ(Globals.m_ConfigFolderPath, inUse ? configurationFolder(home) : home.data());
    EXPECT_TRUE(QDir(firmwareFolder()).exists());
}

INSTANTIATE_TEST_SUITE_P(Folders, DefaultConfigurationFolderBlocked, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "inUse" : "anotherSaved"); });

// A path that exists but names a file is not treated as invalid, so there is no message and no
// move to the default; the rows simply read "missing".
TEST_F(StartupTest, FolderPathNamingAFileListsNothing)
{
    Window1* w = build();
    addFirmwareFiles(home.path() + "/", {"plainfile"});
    Globals.m_FolderPath = home.path() + "/plainfile";
    w->Checklocalfiles();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::MCU).availableText->text(), "missing");
}

// The comparison works on the texts of the installed and available labels, so a case supplies both
// as text and needs neither a device nor firmware files.
struct NewCase {
    const char* name;
    const char* state;
    bool startup;
    QStringList installed;
    QStringList available;
    QList<bool> flags;
    bool alert;   // beep and release notes
    bool sendNew; // "Send All New Firmware to V7" enabled and the line logged
};

void PrintTo(const NewCase& c, std::ostream* os) { *os << c.name; }

class NewFirmwareTest : public StartupTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewFirmwareTest, FlagsAlertAndButton)
{
    const NewCase& c = GetParam();
    Window1* w = build();
    Globals.m_FolderPath = home.path() + "/";
    // The alert opens this file, so it has to exist here; the test for missing release notes
    // covers the other path.
    addFirmwareFiles(Globals.m_FolderPath, {"v7fwnotes.rtf"});
    Globals.m_FirmwareStatus = c.state;
    w->mStartup = c.startup;
    // Starts disabled so that the last check can see CheckNewVersion() enable it, which among the
    // states of the table happens for "BootLoader" alone.
    w->firmwarePage()->SendV7Button->setEnabled(false);
    for (int i = 0; i < 7; ++i) {
        w->firmwarePage()->rows[i].installedText->setText(c.installed[i]);
        w->firmwarePage()->rows[i].availableText->setText(c.available[i]);
    }
    w->CheckNewVersion();
    QList<bool> flags;
    for (int i = 0; i < 7; ++i)
        flags.append(w->firmwarePage()->rows[i].newAvailable);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(prompts.beeps, c.alert ? 1 : 0);
    EXPECT_EQ(prompts.openedDocuments, c.alert ? QStringList{Globals.m_FolderPath + "v7fwnotes.rtf"} : QStringList());
    EXPECT_EQ(w->firmwarePage()->SendV7AllButton->isEnabled(), c.sendNew);
    // The log line and the enabled button go together, also where the alert is held back during
    // the start-up.
    EXPECT_EQ(logLines().contains("New firmware is available for your V7"), c.sendNew);
    EXPECT_EQ(w->firmwarePage()->SendV7Button->isEnabled(), QString(c.state) == "BootLoader");
}

const QStringList kSame{"01.35", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"};
// Differs from kSame in the MCU entry only, 01.40 against 01.35, which is why kOnlyMcu is the
// expected result.
const QStringList kNewer{"01.40", "01.20", "01.00", "01.01", "01.02", "01.03", "01.04"};
const QList<bool> kNone(7, false);
const QList<bool> kOnlyMcu{true, false, false, false, false, false, false};

INSTANTIATE_TEST_SUITE_P(
    Checks, NewFirmwareTest,
    ::testing::Values(
        NewCase{"equalIsNotNew", "Main", false, kSame, kSame, kNone, false, false},
        NewCase{"newerInMainAlerts", "Main", false, kSame, kNewer, kOnlyMcu, true, true},
        NewCase{"newerDuringStartupOnlyLogs", "Main", true, kSame, kNewer, kOnlyMcu, false, true},
        NewCase{"unknownStateDisablesSendNew", "Unknown", false, QStringList(7, "---"), kSame,
                QList<bool>(7, true), false, false},
        NewCase{"bootLoaderMarksMcuAndEverythingWithAFile", "BootLoader", false, QStringList(7, "---"),
                QStringList{"missing"} + kSame.mid(1), {true, true, true, true, true, true, true}, false, true},
        NewCase{"notApplicableNeverOlderAndMissingNeverNewer", "Main", false,
                {"01.35", "N/A", "n/a", "??.??", "--", "01.01", "01.02"},
                {"missing", "09.99", "09.99", "00.01", "00.01", "01.01", "01.01"},
                {false, false, false, true, true, false, false}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder exists but holds no notes, so the alert ends in an error message. The log line must
// still be written.
TEST_F(StartupTest, MissingReleaseNotesAreReported)
{
    Window1* w = build();
    Globals.m_FolderPath = home.path() + "/empty/";
    QDir().mkpath(Globals.m_FolderPath);
    Globals.m_FirmwareStatus = "Main";
    w->firmwarePage()->row(FirmwareImage::MCU).installedText->setText("01.00");
    w->firmwarePage()->row(FirmwareImage::MCU).availableText->setText("01.10");
    w->CheckNewVersion();
    EXPECT_EQ(prompts.messages, QStringList{"ERROR: File not found! (v7fwnotes.rtf)"});
    EXPECT_TRUE(logLines().contains("New firmware is available for your V7"));
}

// One call of SetAdvancedControls() with the state before it and the boxes, captions and send
// button expected after it.
struct GateCase {
    const char* name;
    bool advanced;
    // Goes into Globals.m_dwMcuVersion. The table tries 109, 110 and 135, because the limits on
    // the boxes change at 110.
    double mcu;
    // Matters at MCU revision 110, where "n/a" takes the FPGA boxes away and a real version leaves
    // them.
    const char* svgaLabel;
    const char* state;
    QList<bool> checkedBefore; // all seven boxes enabled before
    QList<bool> checkedAfter;
    QList<bool> enabledAfter;
    bool svgaTextEnabled;
    bool sendEnabled;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class AdvancedModeTest : public StartupTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AdvancedModeTest, GatingVisibilityAndSendButton)
{
    const GateCase& c = GetParam();
    Window1* w = build();
    Globals.m_dwMcuVersion = c.mcu;
    Globals.m_FirmwareStatus = c.state;
    w->firmwarePage()->row(FirmwareImage::SVGA).installedText->setText(c.svgaLabel);
    // Every box and caption is enabled beforehand, so one found disabled afterwards was disabled
    // by the call.
    for (int i = 0; i < 7; ++i) {
        w->firmwarePage()->rows[i].check->setEnabled(true);
        w->firmwarePage()->rows[i].checkText->setEnabled(true);
        w->firmwarePage()->rows[i].check->setChecked(c.checkedBefore[i]);
    }
    w->SetAdvancedControls(c.advanced);
    QList<bool> checked, enabled;
    for (int i = 0; i < 7; ++i) {
        checked.append(w->firmwarePage()->rows[i].check->isChecked());
        enabled.append(w->firmwarePage()->rows[i].check->isEnabled());
        // isHidden() reports whether the widget itself was hidden, so it gives an answer even when
        // the window is not on the screen, where isVisible() would be false throughout.
        EXPECT_EQ(!w->firmwarePage()->rows[i].check->isHidden(), c.advanced);
        EXPECT_EQ(!w->firmwarePage()->rows[i].checkText->isHidden(), c.advanced);
        // Rows 2 to 6 are the FPGA images, whose caption has to follow its box. The SVGA caption
        // has its own field in the case and is checked after the loop.
        if (i >= 2) {
            EXPECT_EQ(w->firmwarePage()->rows[i].checkText->isEnabled(), enabled[i]);
        }
    }
    EXPECT_EQ(!w->firmwarePage()->LoadText->isHidden(), c.advanced);
    EXPECT_EQ(checked, c.checkedAfter);
    EXPECT_EQ(enabled, c.enabledAfter);
    EXPECT_EQ(w->firmwarePage()->row(FirmwareImage::SVGA).checkText->isEnabled(), c.svgaTextEnabled);
    EXPECT_EQ(w->firmwarePage()->SendV7Button->isEnabled(), c.sendEnabled);
    if (c.advanced) {
        EXPECT_EQ(w->firmwarePage()->SendV7Button->text(), "Send Checked Items To V7");
        EXPECT_EQ(w->firmwarePage()->SendV7Button->toolTip(), "Sends firmware for checked items,whether newer or not");
    } else {
        EXPECT_EQ(w->firmwarePage()->SendV7Button->text(), "Send All Firmware To V7");
        EXPECT_EQ(w->firmwarePage()->SendV7Button->toolTip(), "Sends all firmware to V7,whether newer or not");
    }
}

const QList<bool> kAll(7, true);
const QList<bool> kNoBox(7, false);
const QList<bool> kMcuOnly{true, false, false, false, false, false, false};
const QList<bool> kMcuAndSvga{true, true, false, false, false, false, false};

// In normal mode the send button depends on the state alone: normalUnknown has all boxes checked
// and is still refused. Advanced mode asks for a known state and at least one checked box, and
// "unknown" in small letters counts as unknown too. Below MCU revision 110 all boxes but the MCU's
// are unchecked and disabled. At 110 with SVGA "n/a" the SVGA box is unchecked but can still be
// used, while the FPGA boxes are disabled; with SVGA 01.20 nothing is taken away.
INSTANTIATE_TEST_SUITE_P(
    Modes, AdvancedModeTest,
    ::testing::Values(
        GateCase{"normalNeedsAKnownState", false, 135, "01.20", "Main", kNoBox, kNoBox, kAll, true, true},
        GateCase{"normalUnknown", false, 135, "01.20", "Unknown", kAll, kAll, kAll, true, false},
        GateCase{"advancedNothingChecked", true, 135, "01.20", "Main", kNoBox, kNoBox, kAll, true, false},
        GateCase{"advancedCheckedButUnknown", true, 135, "01.20", "unknown", kMcuOnly, kMcuOnly, kAll, true, false},
        GateCase{"advancedBootLoader", true, 135, "01.20", "BootLoader", kMcuOnly, kMcuOnly, kAll, true, true},
        GateCase{"mcuBelow110", true, 109, "01.20", "Main", kAll, kMcuOnly, kMcuOnly, false, true},
        GateCase{"mcu110WithoutSvga", true, 110, "n/a", "Main", kAll, kMcuOnly, kMcuAndSvga, true, true},
        GateCase{"mcu110WithSvga", false, 110, "01.20", "Main", kAll, kAll, kAll, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
