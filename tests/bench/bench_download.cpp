// The download run's transfer of eight 1 MB firmware files (MCU and SVGA as
// Intel HEX, checked after arrival; FPGA 0 to 5 as binary images) from the
// loopback FTP server, against the curl command fetching the same eight files
// in one session from the same server. Each round times both; the medians and
// their ratio are printed, with the program's peak memory during the runs.
//
//   build/tests/bench_download [--rounds N]

#include "core/FirmwareImage.h"
#include "core/Globals.h"
#include "firmware/FTP.h"
#include "loader/IntelHexReader.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr qsizetype kFileBytes = 1 << 20;

// About 1 MB of Intel HEX text: 16-byte records of 44 characters each.
QByteArray hexOfAboutOneMegabyte(int seed)
{
    QByteArray data = pattern(int(kFileBytes * 16 / 44), seed);
    return hexImage({{0, data}});
}

class CountingSink : public StatusSink {
public:
    void UpdateTimeStamp() override {}
    void SetStatus() override { ++lines; }
    int lines = 0;
};

// Steps 2 to 7 of the download run: log-on, folder, name list and the eight
// fetch steps, the HEX checks included. Returns the number of files in place.
int downloadRun(const QString& server, const QString& folder)
{
    FTP = FTPModule();
    FTP.FTPServer = server;
    FTP.localRevisions = {};
    FTP.filesCopied = 0;
    if (!FTP.FTPLogon() || !FTP.FTPChangeDir(QStringLiteral("/V7/firmware")))
        return -1;
    const std::optional<QStringList> names = FTP.FTPGetDirectory();
    if (!names)
        return -1;
    FTP.setLocalFolder(folder);
    int count = 0;
    for (int image = 0; image <= int(FirmwareImage::FPGA5); ++image) {
        const FirmwareImageInfo& info = imageInfo(image);
        if (QLatin1String(info.extension) == QLatin1String(".hex"))
            FTP.FTPGetNewHexVersion(*names, QLatin1String(info.prefix), count);
        else
            FTP.FTPGetNewVersion(*names, QLatin1String(info.prefix), QLatin1String(info.extension), count);
    }
    FTP.FTPLogoff();
    return FTP.filesCopied;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption roundsOption("rounds", "Rounds to time (default 5).", "N", "5");
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    FtpServerProcess server;
    QStringList names;
    for (int image = 0; image <= int(FirmwareImage::FPGA5); ++image) {
        const FirmwareImageInfo& info = imageInfo(image);
        const QString name = QLatin1String(info.prefix) + QStringLiteral("0199") + QLatin1String(info.extension);
        // The FPGA images carry the header fields that the download checks.
        const QByteArray content = QLatin1String(info.extension) == QLatin1String(".hex")
                                       ? hexOfAboutOneMegabyte(image)
                                       : fpgaImageFile(int(kFileBytes), image - kFirstFpgaImage);
        server.addFile(name, content);
        names.append(name);
    }
    if (!server.start()) {
        std::fprintf(stderr, "the loopback FTP server did not start\n");
        return 1;
    }

    CountingSink sink;
    Globals.statusSink = &sink;
    const long peakBefore = peakKilobytes();
    std::vector<double> ours, checks, theirs;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir ourFolder, curlFolder;
        QElapsedTimer timer;
        timer.start();
        const int copied = downloadRun(server.server(), ourFolder.path() + u'/');
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (copied != names.size()) {
            std::fprintf(stderr, "the run copied %d of %lld files\n", copied, qsizetype(names.size()) + 0LL);
            return 1;
        }
        // The run's Intel HEX checks, timed alone on the files it fetched.
        timer.restart();
        for (const QString& name : names) {
            if (name.endsWith(QLatin1String(".hex")))
                checkIntelHexFile(ourFolder.filePath(name));
        }
        checks.push_back(timer.nsecsElapsed() / 1e6);

        QStringList args{"--silent", "--show-error", "--disable-epsv"};
        for (const QString& name : names)
            args << "-o" << curlFolder.filePath(name)
                 << QStringLiteral("ftp://") + server.server() + QStringLiteral("/%2FV7/firmware/") + name;
        QProcess curl;
        timer.restart();
        curl.start(QStringLiteral("curl"), args);
        curl.waitForFinished(120000);
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        if (curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return 1;
        }
    }
    const long peakAfter = peakKilobytes();

    const double ourMs = median(ours);
    const double checkMs = median(checks);
    const double curlMs = median(theirs);
    std::printf("eight files of 1 MB, %d rounds (median)\n", rounds);
    std::printf("  download run:              %8.1f ms\n", ourMs);
    std::printf("    of which two HEX checks: %8.1f ms\n", checkMs);
    std::printf("    transfer:                %8.1f ms\n", ourMs - checkMs);
    std::printf("  curl command:              %8.1f ms\n", curlMs);
    std::printf("  ratio, transfer:           %8.2f\n", (ourMs - checkMs) / curlMs);
    std::printf("  ratio, whole run:          %8.2f\n", ourMs / curlMs);
    std::printf("peak memory of this program: %ld KB before the runs, %ld KB after\n", peakBefore, peakAfter);
    FTP = FTPModule();
    return 0;
}
