#include "tests/firmware/DownloadFixture.h"

#include "firmware/FTP.h"
#include "tests/sim/FirmwareFiles.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {
// Short enough for the time-out cases, long enough for a loaded machine.
constexpr int kTestStepTimeoutSeconds = 2;
// Longer than the step time-out, so that a transfer that brings nothing
// times out as a step before it counts as stalled.
constexpr int kTestStallSeconds = 4;
constexpr int kRunTimeoutMs = 20000;
} // namespace

QByteArray hexFile(int seed) { return hexImage({{0x4000, pattern(96, seed)}}); }

void DownloadTest::SetUp()
{
    StartupTest::SetUp();
    useStallSeconds(kTestStallSeconds);
    folder = home.path() + QStringLiteral("/firmware/");
    QDir().mkpath(folder);
}

void DownloadTest::TearDown()
{
    StartupTest::TearDown();
    FTP = FTPModule();
    server.stop();
}

void DownloadTest::useStallSeconds(int seconds) { FTP = FTPModule(kTestStepTimeoutSeconds, seconds); }

Window1* DownloadTest::startWith(const QString& ftpServer, QStringList prefs)
{
    prefs << "PortName" << "ttyV7sim" << "Tab" << "1" << "FolderPath" << folder << "FTPServer" << ftpServer;
    writePrefs(prefs);
    return start();
}

QStringList DownloadTest::download(Window1* w, const std::function<void()>& afterPress)
{
    const qsizetype before = logLines().size();
    w->firmwarePage()->CopyNewFilesButton->click();
    if (afterPress)
        afterPress();
    EXPECT_FALSE(w->firmwarePage()->CopyNewFilesButton->isEnabled()) << "disabled from the press to the end of the run";
    const bool ended = QTest::qWaitFor([&] { return logLines().mid(before).contains("Ready"); }, kRunTimeoutMs);
    EXPECT_TRUE(ended) << "the run ends";
    // The log-off's line may still be on its way.
    (void)QTest::qWaitFor([&] { return logLines().mid(before).contains("Logoff Complete."); }, 300);
    return logLines().mid(before);
}

QStringList DownloadTest::folderFiles() const
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray DownloadTest::folderFile(const QString& name) const
{
    QFile f(folder + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
