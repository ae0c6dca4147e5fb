// Block transfer of a 64 KB MCU image and a 256 KB FPGA image through the
// real serial layer over a pseudo-terminal into v7sim with wire-time
// emulation at 38400 bit/s, for a device time of 0, 2 and 5 ms a block, in
// normal and in verbose logging. Prints a table: each transfer's time against
// the sum of its line time and the device's time, the fixed pauses and
// handshakes of each load apart, the program's CPU time during the load and
// its peak memory. The log lines go to a shown, painted activity log and the
// progress bar is drawn as in the loading window.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_firmwareload
//       [--block-time-us N] [--logging normal|verbose] [--print-log]
//
// Without --block-time-us or --logging every combination is run.

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/TermiosSerialPort.h"
#include "core/VersionedFilename.h"
#include "loader/BlockExchange.h"
#include "loader/FPGALoader.h"
#include "loader/LoadView.h"
#include "loader/LoadWindow.h"
#include "loader/MCULoader.h"
#include "tests/sim/FirmwareFiles.h"
#include "ui/AnimationRate.h"

#include "ui/LogTextArea.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The ideal time in run() counts on this rate, and Globals.m_dwBaudRate is set to it as well, so
// the line time reported and the speed the loaders are told can't drift apart.
constexpr int kBaud = 38400;
// A byte takes ten bit times on the line, its start bit, eight data bits and stop bit: 10 / 38400
// s, about 260.4 µs.
constexpr double kByteUs = 10.0 * 1'000'000 / kBaud;

// The steady clock doesn't jump when the system time is set, so the difference between two of
// these values is a true duration. The starting point is arbitrary.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User and system time of this process alone, over its threads; the simulator is a child process
// and isn't counted in it.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The real port, noting when the first block was written and when the
// final block's acceptance was read, and what went over the line between.
class TimingPort : public TermiosSerialPort {
public:
    void startImage(int blockLength, const QByteArray& finalHeader)
    {
        m_blockLength = blockLength;
        m_finalHeader = finalHeader;
        firstBlockUs = finalWrittenUs = acceptedUs = -1;
        blockWrites = 0;
        hostUs = 0;
        lastReplyUs = -1;
        bytesOut = 0;
        bytesIn = 0;
    }
    void write(const QByteArray& bytes) override
    {
        if (bytes.size() == m_blockLength) {
            if (firstBlockUs < 0) {
                firstBlockUs = nowUs();
                firstBlockCpuS = cpuSeconds();
            }
            if (bytes.startsWith(m_finalHeader) && finalWrittenUs < 0)
                finalWrittenUs = nowUs();
            ++blockWrites;
            bytesOut += bytes.size();
            if (lastReplyUs >= 0 && acceptedUs < 0)
                hostUs += nowUs() - lastReplyUs;
        }
        TermiosSerialPort::write(bytes);
    }
    // The reply waits read in bounded pieces, the rest of the program reads
    // all: both are seen.
    QByteArray readAll() override { return noted(TermiosSerialPort::readAll()); }
    QByteArray read(int maxBytes) override { return noted(TermiosSerialPort::read(maxBytes)); }
    QByteArray noted(const QByteArray& bytes)
    {
        if (firstBlockUs >= 0 && acceptedUs < 0) {
            bytesIn += bytes.size();
            if (!bytes.isEmpty())
                lastReplyUs = nowUs();
            if (finalWrittenUs >= 0 && bytes.contains('B')) {
                acceptedUs = nowUs();
                acceptedCpuS = cpuSeconds();
            }
        }
        return bytes;
    }

    qint64 firstBlockUs = -1, finalWrittenUs = -1, acceptedUs = -1;
    double firstBlockCpuS = 0, acceptedCpuS = 0;
    int blockWrites = 0;
    // The program's own time between a block's answer and the next block.
    qint64 hostUs = 0, lastReplyUs = -1;
    qint64 bytesOut = 0, bytesIn = 0;

private:
    int m_blockLength = 0;
    QByteArray m_finalHeader;
};

// The loading window's log and progress bar, shown and painted.
class BenchView : public SilentLoadView {
public:
    BenchView()
    {
        // The layout belongs to the window and makes it the parent of both widgets, so they are
        // deleted with the window and need no delete here.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(log);
        layout->addWidget(bar);
        bar->setTextVisible(false);
        limitAnimationRate(bar, kProgressFrameMs);
        window.resize(500, 240);
        window.show();
    }
    void clearActivityLog() override { log->clear(); }
    void appendActivityLog(const QString& text) override { log->appendLine(text); }
    void redrawLoadWindow() override { window.repaint(); }
    void setProgressMaximum(qint64 maximum) override
    {
        bar->setMaximum(int(maximum));
        bar->repaint();
    }
    void setProgressValue(qint64 value) override
    {
        // QProgressBar ignores a value above its maximum, so a larger one is held to the maximum
        // and the bar still fills. This also keeps the value within int.
        setProgressValueAtRate(bar, int(qMin<qint64>(value, bar->maximum())), kProgressFrameMs);
    }
    QString availableText(FirmwareImage image) override { return image == FirmwareImage::MCU ? "01.36" : "01.05"; }
    bool imageChecked(FirmwareImage) override { return true; }
    bool newAvailable(FirmwareImage) override { return true; }

    QWidget window;
    LogTextArea* log = new LogTextArea;
    QProgressBar* bar = new QProgressBar;
};

// Status lines go to the shown log, as while the loading window is open.
class LogSink : public StatusSink {
public:
    explicit LogSink(LogTextArea* log) : m_log(log) {}
    bool print = false;
    void UpdateTimeStamp() override {}
    void SetStatus() override
    {
        // SetStatus() takes no text; the line to show is whatever Globals.m_StatusMsg holds at the
        // call.
        m_log->appendLine(Globals.m_StatusMsg);
        if (print)
            std::fprintf(stderr, "  %s\n", qPrintable(Globals.m_StatusMsg));
    }

private:
    // Not owned: the log belongs to the BenchView, which must outlive this sink.
    LogTextArea* m_log;
};

// 64 KB of code from 0x4000 on, crossing a 64 KB boundary.
QByteArray mcuImage() { return hexImage({{0x4000, pattern(0x10000, 1)}}); }

// The highest resident size since the program started. It never falls, so a later row of the table
// includes the peaks of the rows before it.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The figures of one load. Names ending in S are seconds; transferS, idealS and blockCpuS cover
// the block phase, cpuS the whole load.
struct Result {
    double transferS;
    double idealS;
    double pausesS;
    double cpuS;
    double blockCpuS;
    double hostMsPerBlock;
    long peakKb;
    bool ok;
};

// Times one load from outside and takes the block phase from the marks the port left, so the
// loaders need no timing code of their own.
Result run(TimingPort& port, int blockLength, const QByteArray& finalHeader, qint64 blockTimeUs,
           const std::function<bool()>& load)
{
    port.startImage(blockLength, finalHeader);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer total;
    total.start();
    const bool ok = load();
    const double totalS = total.nsecsElapsed() / 1e9;
    Result r{};
    r.cpuS = cpuSeconds() - cpuBefore;
    r.blockCpuS = port.acceptedCpuS - port.firstBlockCpuS;
    // The load's own success isn't enough: without an acceptance seen by the port, transferS has
    // no end point.
    r.ok = ok && port.acceptedUs > 0;
    r.transferS = (port.acceptedUs - port.firstBlockUs) / 1e6;
    // Each block on the line, the device's time for it and its one-byte answer.
    r.idealS = (double(port.bytesOut) * kByteUs + port.blockWrites * (blockTimeUs + kByteUs)) / 1e6;
    r.pausesS = totalS - r.transferS;
    // Divided by the number of gaps, not of blocks; with fewer than two blocks there is no gap to
    // average.
    r.hostMsPerBlock = port.blockWrites > 1 ? port.hostUs / 1000.0 / (port.blockWrites - 1) : 0;
    r.peakKb = peakKilobytes();
    return r;
}

// Prints one table row. A ratio above the limit for the logging mode is marked (!) but doesn't
// fail the run; the exit code follows r.ok alone.
void report(const char* image, qint64 blockTimeUs, bool verbose, const Result& r)
{
    const double ratio = r.transferS / r.idealS;
    const double limit = verbose ? 1.05 : 1.03;
    std::printf("| %-4s | %4.1f ms | %-7s | %8.3f s | %8.3f s | %.3f %s | %5.2f ms | %6.1f s | %5.2f s | %5.2f s | %6ld KB |%s\n",
                image, blockTimeUs / 1000.0, verbose ? "verbose" : "normal", r.transferS, r.idealS, ratio,
                ratio <= limit ? "   " : "(!)", r.hostMsPerBlock, r.pausesS, r.blockCpuS, r.cpuS, r.peakKb,
                r.ok ? "" : " LOAD FAILED");
    // Each load takes many seconds, so the row is pushed out at once, also when the output goes to
    // a file or pipe.
    std::fflush(stdout);
}

bool runCombination(qint64 blockTimeUs, bool verbose, bool printLog)
{
    QProcess sim;
    // The simulator's error output goes straight to ours, while its standard output stays readable
    // for the port name below.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The block time given here is the one run() adds to the ideal time, so both must come from
    // blockTimeUs. The revisions after a load match those of BenchView::availableText().
    sim.start(QStringLiteral(V7SIM_PATH),
              {"--wire-time", "--latency-us", "0", "--block-time-us", QString::number(blockTimeUs), "--after-load",
               "#RVM;=01.36", "--after-load", "#RVF00;=01.05", "--restart-ms", "2000", "--pass-through-ms", "3000"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "v7sim did not start\n");
        return false;
    }
    // The path of the pseudo-terminal follows the first four characters of the simulator's first
    // line. Trimming removes the line end, which would otherwise become part of the path.
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed().mid(4);

    TimingPort port;
    if (!port.open(pty)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(pty));
        return false;
    }
    Platform::setSerial(&port);
    BenchView view;
    setLoadView(&view);
    LogSink sink(view.log);
    sink.print = printLog;
    Globals.statusSink = &sink;

    QTemporaryDir folder;
    // File names are appended directly to the folder path here, so it needs its closing slash.
    Globals.m_FolderPath = folder.path() + u'/';
    QFile mcu(Globals.m_FolderPath + "v7m0136.hex");
    mcu.open(QIODevice::WriteOnly);
    mcu.write(mcuImage());
    // Closing writes out what QFile still buffers, so the loader finds the whole image.
    mcu.close();
    QFile fpga(Globals.m_FolderPath + "v7f00_0105.bin");
    fpga.open(QIODevice::WriteOnly);
    fpga.write(fpgaImageFile(256 * 1024, 0));
    fpga.close();
    VersionedFilename.m_mstrPath = "v7m0136.hex";
    VersionedFilename.m_0strpath = "v7f00_0105.bin";
    Globals.m_FirmwareStatus = "Main";
    Globals.m_dwBaudRate = kBaud;
    Globals.m_dwMcuVersion = 135;
    Globals.m_strMcuVersion = "01.35";
    Globals.m_loadingfirmware = true;
    Globals.m_Verbose = verbose;

    // The header bytes tell the final block from the others of the same length. The MCU load comes
    // first, and the FPGA load follows on the same port and simulator.
    const Result m = run(port, kMcuBlockLength, QByteArray::fromHex("FFFFFFF5"), blockTimeUs,
                         [] { return MCULoader.Load(); });
    report("MCU", blockTimeUs, verbose, m);
    Globals.m_FPGA_ix = 0;
    const Result f = run(port, kFpgaBlockLength, QByteArray::fromHex("FFFF"), blockTimeUs,
                         [] { return FPGALoader.Load(); });
    report("FPGA", blockTimeUs, verbose, f);

    // The globals point at locals of this function, so they are cleared before those go out of
    // scope.
    Globals.statusSink = nullptr;
    setLoadView(nullptr);
    Platform::setSerial(nullptr);
    port.close();
    sim.terminate();
    sim.waitForFinished(3000);
    return m.ok && f.ok;
}
} // namespace

int main(int argc, char* argv[])
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept, so the window can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"block-time-us", "The device's time for each block (default: 0, 2000 and 5000).", "N"},
                       {"logging", "normal or verbose (default: both).", "MODE"},
                       {"print-log", "Print the load's log lines."}});
    parser.process(app);

    QList<qint64> blockTimes{0, 2000, 5000};
    // Text that isn't a number becomes 0, a run without device time.
    if (parser.isSet("block-time-us"))
        blockTimes = {parser.value("block-time-us").toLongLong()};
    QList<bool> modes{false, true};
    // Any mode other than "verbose" means normal.
    if (parser.isSet("logging"))
        modes = {parser.value("logging") == QLatin1String("verbose")};

    // Lives in main() so that it outlasts every run that uses it through Platform.
    RealClock clock;
    Platform::setClock(&clock);

    std::printf("Firmware load at %d bit/s over a pseudo-terminal with wire-time emulation.\n"
                "Ratio = block phase / (line time + device time); targets: normal <= 1.03, verbose <= 1.05.\n"
                "Pauses = the rest of the load (handshake, fixed pauses, restart waits, revision reads).\n"
                "Host/block = the program's own time from a block's answer to the next block.\n"
                "CPU = the program's CPU time in the block phase and for the whole load.\n\n",
                kBaud);
    std::printf("| image | device | logging | block phase | line+device | ratio | host/block | pauses | CPU blocks | CPU load | peak memory |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    bool ok = true;
    for (qint64 blockTimeUs : blockTimes) {
        // The call stands before "&& ok" so that the remaining combinations still run after a
        // failure. By default there are six, with two rows each.
        for (bool verbose : modes)
            ok = runCombination(blockTimeUs, verbose, parser.isSet("print-log")) && ok;
    }
    return ok ? 0 : 2;
}
