// Block transfer of a 64 KB MCU image and a 256 KB FPGA image through the
// real serial layer over a pseudo-terminal into v7sim with wire-time
// emulation at 38400 bit/s. Prints each transfer's time against the sum of
// its line time and the device's per-block time, the fixed pauses of each
// load apart, and the process's peak memory.
//
//   build/tests/bench_firmwareload [--block-time-us N] [--verbose]
//
// The device's time for a block defaults to 5 ms, a flash page write. The
// replies are polled every 5 ms, so a block costs up to one poll period more
// than its line and device time, depending on where its reply falls between
// two polls: up to about 14 % of a 35 ms MCU block, 4 % of an FPGA block.

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/TermiosSerialPort.h"
#include "firmware/VersionedFilename.h"
#include "loader/FPGALoader.h"
#include "loader/LoadView.h"
#include "loader/MCULoader.h"
#include "tests/sim/FirmwareFiles.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kBaud = 38400;
constexpr double kByteUs = 10.0 * 1'000'000 / kBaud;

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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
        bytesOut = 0;
        bytesIn = 0;
    }
    void write(const QByteArray& bytes) override
    {
        if (bytes.size() == m_blockLength) {
            if (firstBlockUs < 0)
                firstBlockUs = nowUs();
            if (bytes.startsWith(m_finalHeader) && finalWrittenUs < 0)
                finalWrittenUs = nowUs();
            ++blockWrites;
            bytesOut += bytes.size();
        }
        TermiosSerialPort::write(bytes);
    }
    QByteArray readAll() override
    {
        const QByteArray bytes = TermiosSerialPort::readAll();
        if (firstBlockUs >= 0 && acceptedUs < 0) {
            bytesIn += bytes.size();
            if (finalWrittenUs >= 0 && bytes.contains('B'))
                acceptedUs = nowUs();
        }
        return bytes;
    }

    qint64 firstBlockUs = -1, finalWrittenUs = -1, acceptedUs = -1;
    int blockWrites = 0;
    qint64 bytesOut = 0, bytesIn = 0;

private:
    int m_blockLength = 0;
    QByteArray m_finalHeader;
};

class BenchView : public SilentLoadView {
public:
    QString availableText(FirmwareImage image) override { return image == FirmwareImage::MCU ? "01.36" : "01.05"; }
    bool imageChecked(FirmwareImage) override { return true; }
    bool newAvailable(FirmwareImage) override { return true; }
};

// Lines of the load, shown when asked for.
class PrintingSink : public StatusSink {
public:
    bool print = false;
    QStringList lines;
    void UpdateTimeStamp() override {}
    void SetStatus() override
    {
        lines.append(Globals.m_StatusMsg);
        if (print)
            std::fprintf(stderr, "  %s\n", qPrintable(Globals.m_StatusMsg));
    }
};

// 64 KB of code from 0x4000 on, crossing a 64 KB boundary.
QByteArray mcuImage() { return hexImage({{0x4000, pattern(0x10000, 1)}}); }

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Result {
    double transferS;
    double idealS;
    double pausesS;
    long peakKb;
    bool ok;
};

Result run(TimingPort& port, int blockLength, const QByteArray& finalHeader, qint64 blockTimeUs,
           const std::function<bool()>& load)
{
    port.startImage(blockLength, finalHeader);
    QElapsedTimer total;
    total.start();
    const bool ok = load();
    const double totalS = total.nsecsElapsed() / 1e9;
    Result r{};
    r.ok = ok && port.acceptedUs > 0;
    r.transferS = (port.acceptedUs - port.firstBlockUs) / 1e6;
    // Each block on the line, the device's time for it and its one-byte answer.
    r.idealS = (double(port.bytesOut) * kByteUs + port.blockWrites * (blockTimeUs + kByteUs)) / 1e6;
    r.pausesS = totalS - r.transferS;
    r.peakKb = peakKilobytes();
    return r;
}

void report(const char* name, const Result& r)
{
    std::printf("%-5s transfer %8.3f s  line+device %8.3f s  ratio %.3f %s  fixed pauses and handshake %6.1f s  "
                "peak memory %ld KB%s\n",
                name, r.transferS, r.idealS, r.transferS / r.idealS, r.transferS / r.idealS <= 1.10 ? "(<= 1.10)" : "(> 1.10!)",
                r.pausesS, r.peakKb, r.ok ? "" : "  LOAD FAILED");
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"block-time-us", "The device's time for each block.", "N", "5000"},
                       {"verbose", "Print the load's log lines."}});
    parser.process(app);
    const qint64 blockTimeUs = parser.value("block-time-us").toLongLong();

    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(V7SIM_PATH),
              {"--wire-time", "--latency-us", "0", "--block-time-us", QString::number(blockTimeUs), "--after-load",
               "#RVM;=01.36", "--after-load", "#RVF00;=01.05", "--restart-ms", "2000", "--pass-through-ms", "3000"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "v7sim did not start\n");
        return 1;
    }
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed().mid(4);

    RealClock clock;
    Platform::setClock(&clock);
    TimingPort port;
    if (!port.open(pty)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(pty));
        return 1;
    }
    Platform::setSerial(&port);
    BenchView view;
    setLoadView(&view);
    PrintingSink sink;
    sink.print = parser.isSet("verbose");
    Globals.statusSink = &sink;

    QTemporaryDir folder;
    Globals.m_FolderPath = folder.path() + u'/';
    QFile mcu(Globals.m_FolderPath + "v7m0136.hex");
    mcu.open(QIODevice::WriteOnly);
    mcu.write(mcuImage());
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

    std::printf("Firmware load at %d bit/s, device time %lld us a block\n", kBaud, static_cast<long long>(blockTimeUs));
    std::fflush(stdout);
    const Result m = run(port, 133, QByteArray::fromHex("FFFFFFF5"), blockTimeUs, [] { return MCULoader.Load(); });
    report("MCU", m);
    std::fflush(stdout);
    Globals.m_FPGA_ix = 0;
    const Result f = run(port, 531, QByteArray::fromHex("FFFF"), blockTimeUs, [] { return FPGALoader.Load(); });
    report("FPGA", f);

    Globals.statusSink = nullptr;
    setLoadView(nullptr);
    Platform::setSerial(nullptr);
    port.close();
    sim.terminate();
    sim.waitForFinished(3000);
    return m.ok && f.ok ? 0 : 2;
}
