#include "config/FileTypes1.h"
#include "config/ProgressWindow.h"
#include "config/SaveRestoreV7Config.h"
#include "core/DeviceOperation.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "tests/config/ConfigFixture.h"
#include "tests/ui/WindowFixture.h"
#include "ui/LogTextArea.h"
#include "ui/QtPrompts.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString kIncomplete =
    "The configuration file is incomplete.\n\nCannot restore V7 from an incomplete configuration file.";
const QString kModified = "The configuration file has been modified since it was written.\n\n"
                          "Cannot restore V7 from a modified configuration file.";
// The two texts ending in AtCrc are expected when the CRC line itself is malformed or does not
// match; the other two cover a missing CRC line and refused data lines. They are compared exactly,
// including the space before a line feed.
const QString kModifiedAtCrc = "The configuration file has been modified since it\nwas written. Cannot restore V7 "
                               "from a modified \nconfiguration file.";
const QString kIncompleteAtCrc =
    "The configuration file is incomplete.\nCannot restore V7 from an incomplete \nconfiguration file.";
const QString kNotValid = "This is not a valid V7Config file!\nRestore canceled.";

// The main window built without its start-up, its port open on the device
// model, the device running its main firmware, and a folder for the files.
class SaveRestoreTest : public WindowTest {
protected:
    void beforeBuilding() override
    {
        // Has to be registered before the base set-up makes the window, since SetUp uses the port
        // right after it.
        Platform::setSerialPortFactory([this](QObject* parent) {
            port = new SimulatedPort(device, clock);
            // The parent handed in owns the port as its QObject child, so the fixture keeps a
            // plain pointer and must not delete it.
            port->setParent(parent);
            return port;
        });
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        window->mStartup = false;
        window->show();
        ASSERT_TRUE(port->open("/dev/ttyV7sim"));
        Globals.m_FirmwareStatus = "Main";
        Globals.m_strMcuVersion = "01.35";
        // Kept with its final slash: tests append file names directly and compare the remembered
        // folder with this exact form.
        folder = home.path() + "/configs/";
        QDir().mkpath(folder);
        Globals.m_ConfigFolderPath = folder;
        // click() does nothing on a disabled button, so both are enabled by hand for the helpers
        // below.
        window->configurationPage()->SaveConfigButton->setEnabled(true);
        window->configurationPage()->RestoreConfigButton->setEnabled(true);
    }

    void save(const QString& answer)
    {
        // Assigning, not appending, drops an answer an earlier call left unused. An empty answer
        // stands for a cancelled dialog.
        prompts.fileDialogAnswers = {answer};
        window->configurationPage()->SaveConfigButton->click();
    }
    void restore(const QString& answer)
    {
        prompts.fileDialogAnswers = {answer};
        window->configurationPage()->RestoreConfigButton->click();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder + name;
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // The marker tells a file that can't be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList logLines() const
    {
        QStringList lines = window->StatusField->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        // Drops the nine characters in front of each message so that only the message texts are
        // compared.
        for (QString& line : lines)
            line = line.mid(9);
        return lines;
    }
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QStringList files() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }
    int writesToDevice() const
    {
        int n = 0;
        // Counts block writes, which start with "#EW", and restarts, which are exactly "#RST;".
        // Block reads are not counted, so zero means that nothing was sent to change or restart
        // the device.
        for (const V7Device::WireChunk& chunk : device.wire())
            n += chunk.bytes.startsWith("#EW") || chunk.bytes == "#RST;";
        return n;
    }
    QStringList progressLog() const
    {
        ProgressWindow* w = ProgressWindow::existingInstance();
        return w ? w->ActivityLog->toPlainText().split(u'\n', Qt::SkipEmptyParts) : QStringList{"<none>"};
    }

    // Built together with the fixture, so the temporary home is already in place when SetUp
    // creates the window.
    TemporaryHome home;
    V7Device device;
    SimulatedPort* port = nullptr;
    QString folder;
};

// The desktop's dialogs, each cancelled: the save offers the restore's
// filter of configuration files, chosen at first, and every file besides.
TEST_F(SaveRestoreTest, TheSaveDialogOffersTheRestoresConfigurationFilter)
{
    struct Shown {
        QStringList filters;
        QString selected;
    };
    QList<Shown> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shown.append({dialog->nameFilters(), dialog->selectedNameFilter()});
        dialog->reject();
    });
    poll.start(10);
    QtPrompts desktop;
    Platform::setPrompts(&desktop);
    window->configurationPage()->SaveConfigButton->click();
    window->configurationPage()->RestoreConfigButton->click();
    Platform::setPrompts(&prompts);

    ASSERT_EQ(shown.size(), 2);
    const QStringList& restoreFilters = shown[1].filters;
    ASSERT_FALSE(restoreFilters.isEmpty());
    EXPECT_TRUE(restoreFilters[0].startsWith("V7 Configuration File (")) << restoreFilters[0].toStdString();
    EXPECT_EQ(shown[0].filters, (QStringList{restoreFilters[0], "All Files (*)"}));
    EXPECT_EQ(shown[0].selected, "V7 Configuration File") << "chosen at first, shown without its pattern";
    EXPECT_TRUE(logLines().isEmpty()) << "both dialogs were cancelled";
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SaveRestoreTest, SaveWritesTheWholeFileAndLogsItsSteps)
{
    // Starts as true so that a callback that never ran fails the check for disabled pages.
    bool pagesEnabled = true;
    QString title;
    QPoint offset;
    // Runs 20 ms into the operation, while save() has not yet returned. The title, position and
    // disabled pages can be seen only then, because the window is gone afterwards.
    clock.afterMs(20, [&] {
        pagesEnabled = window->TabPanel1->isEnabled();
        title = ProgressWindow::existingInstance()->windowTitle();
        offset = ProgressWindow::existingInstance()->pos() - window->pos();
    });
    save(folder + "mine.V7Config");
    EXPECT_EQ(read(folder + "mine.V7Config"), configFile(device.configMemory()));
    EXPECT_EQ(files(), QStringList{"mine.V7Config"}) << "no temporary file left";
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].kind, "save");
    EXPECT_EQ(prompts.fileDialogs[0].title, "Save As");
    EXPECT_EQ(prompts.fileDialogs[0].startFolder, folder);
    EXPECT_EQ(prompts.fileDialogs[0].filterOrName, "20260101T120000.V7Config");
    EXPECT_EQ(logLines(), (QStringList{"Saving V7 Configuration", "Configuration was saved"}));
    EXPECT_FALSE(pagesEnabled);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
    EXPECT_EQ(title, "Saving V7 Configuration");
    EXPECT_EQ(offset, QPoint(50, 150));
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr) << "closed without verbose logging";
    EXPECT_FALSE(DeviceOperation::running());
}

TEST_F(SaveRestoreTest, TheNameGetsItsEndingAndReplacesOnlyWhenConfirmed)
{
    save(folder + "abc");
    // The ending is recognised in any letter case and then kept as typed. "ghiV7Config" lacks the
    // dot, so it still gets the full ending.
    save(folder + "def.v7CONFIG");
    save(folder + "ghiV7Config");
    EXPECT_EQ(files(), (QStringList{"abc.V7Config", "def.v7CONFIG", "ghiV7Config.V7Config"}));
    EXPECT_TRUE(prompts.cautionMessages.isEmpty());

    write("abc.V7Config", "earlier");
    // For this prompt true keeps the existing file and false lets the save replace it, as the two
    // reads show.
    prompts.cautionAnswers = {true};
    save(folder + "abc");
    EXPECT_EQ(prompts.cautionMessages, QStringList{"\"abc.V7Config\" already exists."});
    EXPECT_EQ(read(folder + "abc.V7Config"), "earlier");
    prompts.cautionAnswers = {false};
    save(folder + "abc");
    EXPECT_EQ(read(folder + "abc.V7Config"), configFile(device.configMemory()));
}

TEST_F(SaveRestoreTest, AFailedSaveLeavesAnEarlierFileAsItWas)
{
    const QString path = write("kept.V7Config", "earlier");
    device.config().configReadFaults[V7Device::configBlock(7, 0)] = QList<V7Device::ConfigFault>(6, V7Device::ConfigFault::Silent);
    save(path);
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to read EEPROM address 007.000"});
    EXPECT_EQ(logLines().last(), "Configuration was not saved - Error reading EEPROM Data.");
    EXPECT_EQ(read(path), "earlier");
    EXPECT_EQ(files(), QStringList{"kept.V7Config"});
    EXPECT_TRUE(SaveRestoreV7Config.m_ErrorText.isEmpty());

    // A device whose main firmware does not run is named as the reason.
    Globals.m_FirmwareStatus = "BootLoader";
    Globals.m_ConfigFolderPath = home.path() + "/";
    save(path);
    EXPECT_EQ(logLines().last(), "Configuration was not saved - V7 boot loader is waiting for firmware load.");
    EXPECT_EQ(read(path), "earlier");
    EXPECT_EQ(Globals.m_ConfigFolderPath, folder) << "the folder moves anyway";
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr);
    Globals.m_FirmwareStatus = "Unknown";
    save(path);
    EXPECT_EQ(logLines().last(), "Configuration was not saved - V7 is not responding.");
    EXPECT_EQ(read(path), "earlier");
}

// A save to a name that leads to something other than a regular file starts
// no transfer and puts nothing in its place; a link to a regular file is
// written through.
class SaveName : public SaveRestoreTest, public ::testing::WithParamInterface<NameLeadsTo> {};

TEST_P(SaveName, IsWrittenOnlyWhereItLeadsToARegularFile)
{
    const QString path = folder + "saved.V7Config";
    const NodeUnderName node(GetParam(), path);
    if (!node.notMade().isEmpty())
        GTEST_SKIP() << node.notMade().toStdString();

    save(path);

    if (GetParam() == NameLeadsTo::LinkToRegularFile) {
        EXPECT_TRUE(prompts.messages.isEmpty());
        EXPECT_EQ(node.writtenThrough(), configFile(device.configMemory()));
        EXPECT_EQ(logLines().last(), "Configuration was saved");
    } else {
        EXPECT_EQ(prompts.messages, QStringList{"Cannot create the file \"" + path + "\": not a regular file"});
        EXPECT_TRUE(node.leftAsItWas());
        EXPECT_EQ(logLines(), QStringList{"Configuration was not saved - not a regular file"});
    }
}

INSTANTIATE_TEST_SUITE_P(LeadingTo, SaveName, ::testing::ValuesIn(kEveryNameKind), nameKindTestName);

// A save whose bytes do not fit is a failed save: the box names the file and
// the system's reason, the log line ends with that reason, and the old file
// stays as it was, with no new file beside it.
class SaveWithoutRoom : public SaveRestoreTest, public ::testing::WithParamInterface<NoRoom> {};

TEST_P(SaveWithoutRoom, FailsAndKeepsTheOldFile)
{
    FolderWithoutRoom full(GetParam(), folder);
    if (!full.notMade().isEmpty())
        GTEST_SKIP() << full.notMade().toStdString();
    const QByteArray old = "the old configuration\r\n";
    const QString path = write("kept.V7Config", old);

    full.whileFull([&] { save(path); });

    EXPECT_EQ(prompts.messages, QStringList{"Cannot write the file \"" + path + "\": " + full.reason()});
    EXPECT_EQ(logLines().last(), "Configuration was not saved - " + full.reason());
    EXPECT_EQ(read(path), old);
    EXPECT_EQ(full.entries(), QStringList{"kept.V7Config"}) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(NoRoom, SaveWithoutRoom, ::testing::ValuesIn(kEveryNoRoom),
                         ::testing::PrintToStringParamName());

// A FIFO that takes the free name while the file is being written stays:
// the name is looked at again just before the new file is put in place.
TEST_F(SaveRestoreTest, ANodeThatAppearsDuringTheSaveIsNotReplaced)
{
    const QString path = folder + "late.V7Config";
    std::unique_ptr<NodeUnderName> node;
    clock.afterMs(20, [&] { node = std::make_unique<NodeUnderName>(NameLeadsTo::Fifo, path); });
    save(path);
    ASSERT_NE(node, nullptr) << "the save took no time";
    ASSERT_TRUE(node->notMade().isEmpty());
    EXPECT_TRUE(node->leftAsItWas());
    EXPECT_EQ(prompts.messages, QStringList{"Cannot write the file \"" + path + "\": not a regular file"});
    EXPECT_EQ(logLines().last(), "Configuration was not saved - not a regular file");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"late.V7Config"})
        << "no temporary file left";
}

TEST_F(SaveRestoreTest, ADeviceThatVanishesEndsTheSaveAndNamesThePort)
{
    // 480 bytes are forty requests of 12 bytes. With 32 bytes a block and eight blocks a page, the
    // fortieth is block 39 = 4 * 8 + 7, at offset 7 * 32 = 224, hence address 004.224 below.
    port->unplugAfterBytes(12 * 40);
    save(folder + "gone.V7Config");
    EXPECT_EQ(logLines(), (QStringList{"Saving V7 Configuration",
                                       "The serial port /dev/ttyV7sim is no longer available.",
                                       "Configuration was not saved - Error reading EEPROM Data."}));
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to read EEPROM address 004.224"});
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(SaveRestoreTest, CancelledDialogsDoNothing)
{
    // A non-zero start proves that the CRC is reset although both dialogs are cancelled.
    Globals.m_dwCrc32 = 1234;
    save("");
    restore("");
    EXPECT_EQ(Globals.m_dwCrc32, 0u);
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(Globals.m_ConfigFolderPath, folder);
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
}

TEST_F(SaveRestoreTest, RestoreChecksTheFileThenWritesItBack)
{
    const QByteArray memory = device.configMemory();
    const QString path = write("saved.V7Config", configFile(memory));
    // Overwrites the memory with one repeated byte, so a match afterwards can only come from the
    // file. The expected bytes were taken before this.
    device.config().configMemory.fill('\x55');
    bool pagesEnabled = true;
    clock.afterMs(500, [&] { pagesEnabled = window->TabPanel1->isEnabled(); });
    const qint64 pausedBefore = clock.pausedMs();
    restore(path);
    EXPECT_EQ(device.configMemory(), memory);
    // 128 blocks of 32 bytes make up the 4096 bytes of memory, each written once, followed by a
    // single restart.
    EXPECT_EQ(device.configWrites().size(), 128);
    EXPECT_EQ(device.commandCount("#RST;"), 1);
    // The restore waits 20 seconds for the restart, measured here on the simulated clock.
    EXPECT_GE(clock.pausedMs() - pausedBefore, 20000);
    EXPECT_EQ(logLines(), (QStringList{"Restoring configuration", "Configuration was restored"}));
    ASSERT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(prompts.fileDialogs[0].kind, "open");
    EXPECT_EQ(prompts.fileDialogs[0].title, "Select V7Config file");
    EXPECT_EQ(prompts.fileDialogs[0].startFolder, folder);
    EXPECT_EQ(prompts.fileDialogs[0].filterOrName, FileTypes1.dialogFilter());
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_FALSE(pagesEnabled);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
}

TEST_F(SaveRestoreTest, AFileWithLfLineEndsRestoresToo)
{
    const QByteArray memory = device.configMemory();
    // The CRC line is left as computed for the file with CR LF, so acceptance shows that the kind
    // of line end doesn't affect the checksum. The lower-case ending is accepted as well.
    const QString path = write("unix.v7config", configFile(memory).replace("\r\n", "\n"));
    device.config().configMemory.fill('\0');
    restore(path);
    EXPECT_EQ(device.configMemory(), memory);
    EXPECT_EQ(logLines().last(), "Configuration was restored");
}

// Gives hand-written data lines a matching CRC line, so that a refusal must come from the lines
// themselves and not from the checksum.
QByteArray signedFile(const QStringList& dataLines)
{
    QStringList lines{"*hand made"};
    lines += dataLines;
    // The CRC covers the lines collected so far and must be computed before its own line is added.
    lines.append(crcLineFor(lines));
    return joinLines(lines);
}

// A file that must never reach the radio, and what the user is told.
struct BadFile {
    const char* name;
    const char* fileName;
    // Turns the bytes of a good file into the bad one. It is empty for the 50 MB case, and calling
    // an empty std::function throws, so the test handles that case by name first.
    std::function<QByteArray(const QByteArray&)> make;
    QStringList messages; // a message starting with "~" is matched by its start
    bool logged = true;   // "Configuration was not restored" in the main log
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Failures then show the case name instead of raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class RestoreRefuses : public SaveRestoreTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RestoreRefuses, BeforeAnythingIsWritten)
{
    const BadFile& c = GetParam();
    const QByteArray good = configFile(device.configMemory());
    const QString path = folder + c.fileName;
    if (std::string(c.name) == "FiftyMegabytes") {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the size matters, so the file is stretched instead of being built in memory and
        // written.
        ASSERT_TRUE(file.resize(50 * 1024 * 1024));
    } else {
        write(c.fileName, c.make(good));
    }
    restore(path);
    EXPECT_EQ(writesToDevice(), 0);
    // Must stop the test on a mismatch, because the loop below indexes the prompts by the expected
    // count.
    ASSERT_EQ(prompts.messages.size(), c.messages.size()) << prompts.messages.join(" | ").toStdString();
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
        // Removes the "~" and compares only the start, as the checksum values that follow depend
        // on the data.
        if (c.messages[i].startsWith('~'))
            EXPECT_TRUE(prompts.messages[i].startsWith(c.messages[i].mid(1))) << prompts.messages[i].toStdString();
        else
            EXPECT_EQ(prompts.messages[i], c.messages[i]);
    }
    // A file with the wrong ending is refused without a line in the main log, unlike the other
    // cases.
    EXPECT_EQ(logLines(), c.logged ? QStringList{"Configuration was not restored"} : QStringList{});
    EXPECT_EQ(Globals.m_ConfigFolderPath, folder);
    EXPECT_TRUE(window->TabPanel1->isEnabled());
}

const QString kCompare = "~CRC compare failure, expected 0x";
// 64 hex digits are 32 bytes, matching the length field 20 (hexadecimal) in the data lines.
const QString kBlock(64, '1');

// The CRC line comes last and ends in CR LF, so size - 4 is where its final two digits start and
// size - 3 is its last digit: the first case alters the value, the third makes it too short. The
// two signedFile cases carry a correct CRC and fail on their data: "XY" is not hexadecimal, and
// page 00 starts at offset 20 instead of 00. With bare carriage returns no CRC line is recognised,
// so that file counts as incomplete.
INSTANTIATE_TEST_SUITE_P(
    Files, RestoreRefuses,
    ::testing::Values(
        BadFile{"CrcMismatch", "a.V7Config",
                [](const QByteArray& f) { return QByteArray(f).replace(f.size() - 4, 2, "00"); },
                {kCompare, kModifiedAtCrc}},
        BadFile{"NoCrcLine", "a.V7Config", [](const QByteArray& f) { return f.left(f.indexOf("CRC32")); },
                {kIncomplete}},
        BadFile{"MalformedCrcLine", "a.V7Config", [](const QByteArray& f) { return QByteArray(f).remove(f.size() - 3, 1); },
                {kIncompleteAtCrc}},
        BadFile{"ChangedDataCharacter", "a.V7Config",
                [](const QByteArray& f) { return QByteArray(f).replace("MEM2 05 40 20 ", "MEM2 05 40 20 0"); },
                {kCompare, kModifiedAtCrc}},
        BadFile{"RefusedDataLine", "a.V7Config",
                [](const QByteArray&) { return signedFile({"MEM2 00 00 20 " + kBlock, "MEM2 00 20 20 " + kBlock.left(62) + "XY"}); },
                {kModified}},
        BadFile{"PageNotFromOffsetZero", "a.V7Config",
                [](const QByteArray&) { return signedFile({"MEM2 00 20 20 " + kBlock}); }, {kModified}},
        BadFile{"DataLineAfterCrcLine", "a.V7Config",
                [](const QByteArray& f) { return f + "MEM2 00 00 20 " + kBlock.toLatin1() + "\r\n"; }, {kModified}},
        BadFile{"Truncated", "a.V7Config", [](const QByteArray& f) { return f.left(f.size() / 2); }, {kIncomplete}},
        BadFile{"Empty", "a.V7Config", [](const QByteArray&) { return QByteArray(); }, {kIncomplete}},
        BadFile{"Binary", "a.V7Config",
                [](const QByteArray&) {
                    QByteArray bytes(8192, '\0');
                    // A fixed seed gives the same bytes in every run, so a failure can be
                    // repeated.
                    QRandomGenerator random(7);
                    for (char& b : bytes)
                        b = char(random.bounded(256));
                    return bytes;
                },
                {kIncomplete}},
        BadFile{"FiftyMegabytes", "big.V7Config", nullptr, {kNotValid}},
        BadFile{"WrongEnding", "notes.txt", [](const QByteArray& f) { return f; }, {kNotValid}, false},
        BadFile{"CrOnlyLineEnds", "a.V7Config", [](const QByteArray& f) { return QByteArray(f).replace("\r\n", "\r"); },
                {kIncomplete}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveRestoreTest, RestoreInABootLoaderOrOfAFileThatDoesNotOpenSendsNothing)
{
    const QString path = write("saved.V7Config", configFile(device.configMemory()));
    Globals.m_FirmwareStatus = "Unknown";
    restore(path);
    // Back to a status that permits restoring, so the second attempt can fail only because of its
    // file.
    Globals.m_FirmwareStatus = "Main";
    // The link has a valid ending but its target doesn't exist, so opening it fails.
    ASSERT_TRUE(QFile::link(folder + "missing", folder + "dangling.V7Config"));
    restore(folder + "dangling.V7Config");
    EXPECT_EQ(writesToDevice(), 0);
    // One line for each attempt; neither shows the user a message.
    EXPECT_EQ(logLines(), QStringList(2, "Configuration was not restored"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(SaveRestoreTest, AFileRefusedBeforeItIsReadEndsLikeAnyRefusedFile)
{
    // With verbose logging the ending leaves its close hint in a window of its own.
    Globals.m_Verbose = true;
    // A FIFO feeds a good file to whoever waits in its open.
    TestFifo fifo(folder + "fifo.V7Config", configFile(device.configMemory()));
    // Links check that the target's kind is judged, not that of the link.
    ASSERT_TRUE(QFile::link(folder + "fifo.V7Config", folder + "to-fifo.V7Config"));
    ASSERT_TRUE(QDir().mkpath(folder + "folder.V7Config"));
    ASSERT_TRUE(QFile::link("/dev/null", folder + "null.V7Config"));
    QFile big(folder + "big.V7Config");
    // One byte above the limit tests the boundary itself, where the 50 MB case is far beyond it.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(kMaxConfigFileBytes + 1));
    big.close();

    struct Case {
        const char* what;
        QString name;
        QStringList messages;
    };
    for (const Case& c : {Case{"FIFO", "fifo.V7Config", {}}, Case{"link to a FIFO", "to-fifo.V7Config", {}},
                          Case{"folder", "folder.V7Config", {}}, Case{"device node", "null.V7Config", {}},
                          Case{"one byte too large", "big.V7Config", {kNotValid}}}) {
        SCOPED_TRACE(c.what);
        prompts.messages.clear();
        // The main log grows from case to case, so only lines added after this count are compared.
        const qsizetype lines = logLines().size();
        restore(folder + c.name);
        EXPECT_EQ(prompts.messages, c.messages);
        EXPECT_EQ(logLines().mid(lines), QStringList{"Configuration was not restored"});
        EXPECT_EQ(progressLog(), QStringList{"Click \"Close\" to close this window"});
        EXPECT_EQ(Globals.m_ConfigFolderPath, folder);
        EXPECT_TRUE(window->TabPanel1->isEnabled());
        // A window left open would be reused, and its log would then hold the hint of this case as
        // well as the next one's.
        if (ProgressWindow* w = ProgressWindow::existingInstance()) {
            w->CloseIt->click();
            QCoreApplication::processEvents();
        }
    }
    EXPECT_EQ(writesToDevice(), 0);
}

TEST_F(SaveRestoreTest, AWriteThatFailsStopsBeforeTheRestart)
{
    const QString path = write("saved.V7Config", configFile(device.configMemory()));
    // Six error replies outlast the attempts at page 9. The restart must then be left out, so that
    // the device doesn't start on a half-written configuration.
    device.config().configWriteFaults[V7Device::configBlock(9, 0)] = QList<V7Device::ConfigFault>(6, V7Device::ConfigFault::ErrorReply);
    restore(path);
    EXPECT_EQ(device.commandCount("#RST;"), 0);
    EXPECT_EQ(prompts.messages, QStringList{"*Unable to write EEPROM address 009.000"});
    EXPECT_EQ(logLines().last(), "Configuration was not restored");

    // 228 bytes are three write commands of 76 bytes, so the port disappears long before page 9
    // and its faults are reached.
    port->unplugAfterBytes(76 * 3);
    prompts.messages.clear();
    restore(path);
    // Only the last two lines belong to this attempt; the log still holds those of the first.
    EXPECT_EQ(logLines().mid(logLines().size() - 2),
              (QStringList{"The serial port /dev/ttyV7sim is no longer available.", "Configuration was not restored"}));
    EXPECT_EQ(device.commandCount("#RST;"), 0);
}

// A termination signal during a restore. In the write pass, the pass goes
// on to its end and "#RST;" follows, so the device is not left half-written;
// then, as when the signal comes in the restart wait, the wait ends at the
// request, nothing more is written and the program ends.
struct RestoreMoment {
    const char* name;
    // The signal comes delayMs after the first write that starts so.
    const char* write;
    int delayMs;
};

void PrintTo(const RestoreMoment& moment, std::ostream* os) { *os << moment.name; }

class TerminationDuringARestore : public SaveRestoreTest, public ::testing::WithParamInterface<RestoreMoment> {};

TEST_P(TerminationDuringARestore, EndsTheRestartWaitAtTheRequest)
{
    // Well under the restart wait's 20 s.
    constexpr qint64 kEndsWithinUs = 1'000'000;
    const RestoreMoment& moment = GetParam();
    const QByteArray memory = device.configMemory();
    const QString path = write("saved.V7Config", configFile(memory));
    device.config().configMemory.fill('\x55');
    TerminationSignal signal(clock, device, moment.write, moment.delayMs);

    restore(path);
    ASSERT_TRUE(signal.raised());
    EXPECT_EQ(device.configMemory(), memory) << "the write pass went on to its end";
    ASSERT_EQ(device.commandCount("#RST;"), 1);
    const QStringList after = signal.writesAfter();
    EXPECT_TRUE(after.isEmpty() || after.last() == "38400:#RST;") << "written after the restart command";
    const auto restart = std::find_if(device.wire().begin(), device.wire().end(),
                                      [](const V7Device::WireChunk& chunk) { return chunk.bytes == "#RST;"; });
    EXPECT_LT(clock.microseconds() - qMax(signal.atUs(), restart->timeUs), kEndsWithinUs);
    EXPECT_TRUE(signal.requestRuns());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminationDuringARestore,
                         ::testing::Values(RestoreMoment{"inTheWritePass", "38400:#EW05", 0},
                                           RestoreMoment{"inTheRestartWait", "38400:#RST;", 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveRestoreTest, WithVerboseLoggingTheWindowStaysForClose)
{
    Globals.m_Verbose = true;
    save(folder + "v.V7Config");
    ProgressWindow* w = ProgressWindow::existingInstance();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->CloseIt->isEnabled());
    EXPECT_EQ(w->ProgressBar1->maximum(), 100);
    EXPECT_EQ(w->ProgressBar1->value(), 100);
    QStringList lines = progressLog();
    EXPECT_EQ(lines.first(), "Saving V7 Configuration");
    EXPECT_EQ(lines.last(), "Click \"Close\" to close this window");
    EXPECT_EQ(lines.filter(QRegularExpression("^Send \"#ER")).size(), 128);
    // One title line, two lines for each of the 128 requests and the closing hint: 258 in all.
    EXPECT_EQ(lines.size(), 1 + 2 * 128 + 1);

    // A window left open is reused: its log goes on, "Close" stays enabled.
    restore(folder + "v.V7Config");
    EXPECT_EQ(ProgressWindow::existingInstance(), w);
    lines = progressLog();
    // Index 258 is the first line after those of the save, so the restore appended to the log
    // without clearing it.
    EXPECT_EQ(lines[1 + 2 * 128 + 1], "Verifying configuration file");
    EXPECT_TRUE(lines.contains("Restoring configuration"));
    EXPECT_TRUE(lines.contains("Waiting 20 seconds while Resetting MCU"));
    EXPECT_EQ(w->windowTitle(), "Restoring Configuration");
    // The verifying line reaches the main log here because logging is verbose; the plain restore
    // test doesn't have it.
    EXPECT_EQ(logLines(), (QStringList{"Saving V7 Configuration", "Configuration was saved",
                                       "Verifying configuration file", "Restoring configuration",
                                       "Configuration was restored"}));

    // Closed so that the refused save below can't reuse it. That save logs no steps, and its
    // window holds the hint alone.
    w->CloseIt->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(ProgressWindow::existingInstance(), nullptr);
    Globals.m_FirmwareStatus = "Unknown";
    save(folder + "w.V7Config");
    EXPECT_EQ(progressLog(), QStringList{"Click \"Close\" to close this window"}) << "a fresh window for the ending";
}

TEST_F(SaveRestoreTest, AnotherDeviceActionDuringAnOperationIsRefused)
{
    // The actions are called directly because the pages are disabled during an operation, and a
    // disabled button ignores click().
    clock.afterMs(20, [&] {
        window->configurationPage()->RestoreConfigButton_Action();
        window->configurationPage()->SaveConfigButton_Action();
    });
    save(folder + "one.V7Config");
    EXPECT_EQ(prompts.beeps, 2);
    // The one dialog is that of the outer save; both refused actions beep before asking for a
    // file.
    EXPECT_EQ(prompts.fileDialogs.size(), 1);
    EXPECT_EQ(logLines().last(), "Configuration was saved");
}

} // namespace
