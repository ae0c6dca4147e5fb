// A configuration save and restore through the real operations and serial
// layer over a pseudo-terminal into v7sim with wire-time emulation, at 38400
// and at 4800 bit/s. Prints each operation's time against the line time of
// every byte sent and received plus the device's time per command, the
// restore's prescribed 20 s restart wait apart, and the peak memory.
//
//   build/tests/bench_configuration [--latency-us N] [--speeds 38400,4800]
//
// The device's time defaults to 2 ms from the end of a command to its reply.

#include "config/SaveRestoreV7Config.h"
#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/TermiosSerialPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The steady clock never jumps when the system time is set, so differences between two calls are
// true durations.
qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The real port, counting what goes over the line and noting when the
// restart command was written.
class TimingPort : public TermiosSerialPort {
public:
    void start()
    {
        bytesOut = bytesIn = 0;
        commands = 0;
        restartUs = -1;
    }
    void write(const QByteArray& bytes) override
    {
        if (bytes == "#RST;")
            restartUs = nowUs();
        else
            ++commands;
        bytesOut += bytes.size();
        TermiosSerialPort::write(bytes);
    }
    // The reply wait reads in bounded pieces: both reads are counted.
    QByteArray readAll() override { return counted(TermiosSerialPort::readAll()); }
    QByteArray read(int maxBytes) override { return counted(TermiosSerialPort::read(maxBytes)); }
    QByteArray counted(const QByteArray& bytes)
    {
        bytesIn += bytes.size();
        return bytes;
    }

    qint64 bytesOut = 0, bytesIn = 0;
    int commands = 0;
    qint64 restartUs = -1;
};

// Answers the file dialogs with one path and prints any message box.
class BenchPrompts : public Prompts {
public:
    QString path;
    void messageBox(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    MessageDialogButton cautionDialog(const QString&, const QString&, const QString& action, const QString&,
                                      EscapeAnswer) override
    {
        return {action, false};
    }
    void beep() override {}
    bool openDocument(const QString&, std::function<void()>) override { return false; }
    bool openUrl(const QUrl&, std::function<void()>) override { return false; }
    QString openFileDialog(const QString&, const QString&, const QString&) override { return path; }
    QString saveFileDialog(const QString&, const QString&, const QString&, const QString&) override { return path; }
};

// The peak covers the whole process up to now, so a later report includes the earlier operations
// and never shows less.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// seconds runs up to the restart command, or to the end if there was none; restartWaitSeconds is
// the remainder, and the two add up to the whole operation.
struct Result {
    double seconds = 0;
    double idealSeconds = 0;
    double restartWaitSeconds = 0;
    bool ok = false;
};

Result measure(TimingPort& port, int baud, qint64 latencyUs, const std::function<bool()>& operation)
{
    port.start();
    const qint64 start = nowUs();
    Result r;
    r.ok = operation();
    const qint64 end = nowUs();
    // Without a restart the transfer ends with the operation, and the wait comes out as 0.
    const qint64 transferEnd = port.restartUs >= 0 ? port.restartUs : end;
    r.seconds = (transferEnd - start) / 1e6;
    r.restartWaitSeconds = (end - transferEnd) / 1e6;
    // A byte takes ten bits on the line, with its start and stop bits: about 260 us at 38400 bit/s
    // and 2083 us at 4800.
    const double byteUs = 10.0 * 1'000'000 / baud;
    // Both directions are added as if they never overlapped. At 38400 bit/s, 1000 bytes and 10
    // commands of 2000 us give 260417 + 20000 us, about 0.280 s.
    r.idealSeconds = (double(port.bytesOut + port.bytesIn) * byteUs + double(port.commands) * latencyUs) / 1e6;
    return r;
}

void report(const char* name, int baud, const Result& r)
{
    const double ratio = r.seconds / r.idealSeconds;
    // The 1.10 mark only changes the printed text; the exit code depends on whether the operations
    // succeeded.
    std::printf("%-7s %5d bit/s  %7.3f s  line+device %7.3f s  ratio %.3f %s", name, baud, r.seconds, r.idealSeconds,
                ratio, ratio <= 1.10 ? "(<= 1.10)" : "(> 1.10!)");
    if (r.restartWaitSeconds > 0.5)
        std::printf("  restart wait apart %.1f s", r.restartWaitSeconds);
    std::printf("  peak memory %ld KB%s\n", peakKilobytes(), r.ok ? "" : "  FAILED");
    std::fflush(stdout);
}

// Runs one save and one restore against a simulator of its own, so no device state carries over
// from one speed to the next.
bool runAt(int baud, qint64 latencyUs)
{
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(V7SIM_PATH), {"--wire-time", "--baud", QString::number(baud), "--latency-us",
                                           QString::number(latencyUs), "--restart-ms", "1000"});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "v7sim did not start\n");
        return false;
    }
    // The simulator's first line names the pseudo-terminal after four leading characters, which
    // are cut off here.
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed().mid(4);
    TimingPort port;
    port.setBaudRate(baud);
    if (!port.open(pty)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(pty));
        return false;
    }
    Platform::setSerial(&port);

    // The folder and the saved configuration in it are deleted when this object goes out of scope.
    QTemporaryDir folder;
    BenchPrompts prompts;
    prompts.path = folder.filePath("bench.V7Config");
    Platform::setPrompts(&prompts);
    Globals.m_ConfigFolderPath = folder.path() + u'/';

    const Result save = measure(port, baud, latencyUs, [] { return SaveRestoreV7Config.Save(); });
    report("save", baud, save);
    // Must follow the save, whose file it reads back. It runs even if the save failed, so both
    // lines are always reported.
    const Result restore = measure(port, baud, latencyUs, [] { return SaveRestoreV7Config.Restore(); });
    report("restore", baud, restore);

    // The prompts and the port are locals of this function, so Platform has to let go of them
    // before they are destroyed.
    Platform::setPrompts(nullptr);
    Platform::setSerial(nullptr);
    port.close();
    sim.terminate();
    sim.waitForFinished(3000);
    return save.ok && restore.ok;
}
} // namespace

int main(int argc, char* argv[])
{
    // Qt reads this variable while QApplication is constructed, so it has to be set before that. A
    // value from the caller's environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(V7_VERSION));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"latency-us", "The device's time from a command to its reply.", "N", "2000"},
                       {"speeds", "Link speeds to run at.", "LIST", "38400,4800"}});
    parser.process(app);
    const qint64 latencyUs = parser.value("latency-us").toLongLong();

    RealClock clock;
    Platform::setClock(&clock);
    Globals.m_FirmwareStatus = "Main";
    Globals.m_strMcuVersion = "01.35";

    std::printf("Configuration save and restore over a pseudo-terminal, device time %lld us a command\n",
                static_cast<long long>(latencyUs));
    bool ok = true;
    // runAt() stands to the left of &&, so a failure at one speed does not keep the remaining
    // speeds from running.
    for (const QString& speed : parser.value("speeds").split(u','))
        ok = runAt(speed.toInt(), latencyUs) && ok;
    Platform::setClock(nullptr);
    return ok ? 0 : 2;
}
