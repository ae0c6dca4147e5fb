// The screen capture and floods of received bytes on the command tester,
// with the real main window and serial layer over a pseudo-terminal into
// v7sim. The capture runs with wire-time emulation at 38400 bit/s; a flood
// of 1 MB comes as fast as the pseudo-terminal carries it (large pieces),
// and a second one at line speed (a few bytes a time). Prints the capture's
// time against the line time of its 131,638 bytes, the CPU time the program
// spent meanwhile, the longest stall of the event loop, the terminal's
// largest size and the process's peak memory.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_capture [--flood-bytes N]
//       [--line-flood-bytes N] [--skip-capture]

#include "core/Platform.h"
#include "core/SerialPort.h"
#include "tester/ImagePage.h"
#include "tester/TerminalText.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr int kBaud = 38400;
constexpr double kByteS = 10.0 / kBaud;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Notes the longest gap between the event loop's turns, seen by a 5 ms timer.
class StallProbe : public QObject {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            longestMs = qMax(longestMs, (now - m_last) / 1e6);
            m_last = now;
        });
    }
    void start()
    {
        longestMs = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

QString startSim(QProcess& sim, const QStringList& options)
{
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(V7SIM_PATH), options);
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
        return {};
    return QString::fromLocal8Bit(sim.readLine()).trimmed().mid(4);
}

// Runs the event loop, as the program's own does, until done() holds or
// timeoutS has passed; done() is looked at every 10 ms.
bool runUntil(const std::function<bool()>& done, double timeoutS)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    bool met = done();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || timer.elapsed() > timeoutS * 1000)
            loop.quit();
    });
    if (!met) {
        check.start();
        loop.exec();
    }
    return met;
}

Window1* openWindow(const QString& pty)
{
    Window1::setOpenOnCreate(false);
    Window1* window = Window1::instance();
    window->mStartup = false;
    Globals.m_FirmwareStatus = QStringLiteral("Main");
    Globals.m_dwBaudRate = kBaud;
    window->Serial1->setBaudRate(kBaud);
    if (!window->Serial1->open(pty))
        return nullptr;
    window->show();
    return window;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"flood-bytes", "Bytes of the flood.", "N", "1048576"},
                       {"line-flood-bytes", "Bytes of a second flood at line speed.", "N", "65536"},
                       {"skip-capture", "Only the floods."}});
    parser.process(app);
    const qint64 floodBytes = parser.value("flood-bytes").toLongLong();
    const qint64 lineFloodBytes = parser.value("line-flood-bytes").toLongLong();
    StallProbe probe;
    int failures = 0;

    // The capture at line speed.
    if (!parser.isSet("skip-capture")) {
        QProcess sim;
        const QString pty = startSim(sim, {"--wire-time", "--latency-us", "0"});
        Window1* window = pty.isEmpty() ? nullptr : openWindow(pty);
        if (!window) {
            std::fprintf(stderr, "no simulator or port\n");
            return 1;
        }
        window->TabPanel1->setCurrentIndex(4);
        runUntil([] { return false; }, 0.3);

        const double lineS = (ImagePageModule::kReplyBytes + 5) * kByteS;
        probe.start();
        const double cpu0 = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        window->captureImagePage()->CaptureImageButton_Action();
        const bool ok = runUntil([] { return ImagePage.m_imageAvailable; }, lineS * 2);
        const double captureS = timer.nsecsElapsed() / 1e9;
        const double cpuS = cpuSeconds() - cpu0;
        probe.stop();
        std::printf("Capture at %d bit/s: %.3f s, line time %.3f s, ratio %.3f %s\n", kBaud, captureS, lineS,
                    captureS / lineS, captureS / lineS <= 1.05 ? "(<= 1.05)" : "(> 1.05!)");
        std::printf("  CPU %.3f s = %.1f %% of the capture %s; longest event-loop stall %.1f ms %s%s\n", cpuS,
                    100 * cpuS / captureS, cpuS <= captureS / 4 ? "(<= 25 %)" : "(> 25 %!)", probe.longestMs,
                    probe.longestMs <= 50 ? "(<= 50 ms)" : "(> 50 ms!)", ok ? "" : "  CAPTURE FAILED");
        std::fflush(stdout);
        failures += !ok;
        Window1::destroyInstance();
        sim.terminate();
        if (!sim.waitForFinished(3000))
            sim.kill();
        sim.waitForFinished(1000);
    }

    // The floods on the command tester's page: as fast as the terminal
    // carries them, and at line speed, a few bytes at a time.
    const auto flood = [&](qint64 floodBytes, bool lineSpeed) {
        QStringList options{"--latency-us", "0", "--flood", QStringLiteral("#FLD;=%1").arg(floodBytes)};
        if (lineSpeed)
            options << "--wire-time";
        QProcess sim;
        const QString pty = startSim(sim, options);
        Window1* window = pty.isEmpty() ? nullptr : openWindow(pty);
        if (!window) {
            std::fprintf(stderr, "no simulator or port\n");
            ++failures;
            return;
        }
        window->TabPanel1->setCurrentIndex(3);
        runUntil([] { return false; }, 0.3);

        int largest = 0;
        LogTextArea* terminal = window->commandTesterPage()->TesterTermField;
        QObject::connect(window->Serial1, &SerialPort::dataAvailable, window, [&] {
            largest = qMax(largest, terminal->document()->characterCount() - 1);
        });
        const auto type = [window](const QString& command) {
            window->commandTesterPage()->TesterField->setText(command);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(window->commandTesterPage()->TesterField, &enter);
        };
        probe.start();
        const double cpu0 = cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        // The device answers in order: the revision comes behind the whole flood.
        type(QStringLiteral("#FLD;"));
        type(QStringLiteral("#RVM;"));
        const bool ok = runUntil([&] { return terminal->toPlainText().endsWith(QStringLiteral("#RVM01.35;")); },
                                 lineSpeed ? 30 + floodBytes * kByteS * 1.5 : 120);
        const double floodS = timer.nsecsElapsed() / 1e9;
        const double cpuS = cpuSeconds() - cpu0;
        probe.stop();
        largest = qMax(largest, terminal->document()->characterCount() - 1);
        std::printf("Flood of %lld bytes %s on the tester: %.3f s, CPU %.3f s; terminal at most %d characters %s; "
                    "longest event-loop stall %.1f ms %s%s\n",
                    static_cast<long long>(floodBytes), lineSpeed ? "at line speed" : "at full speed", floodS, cpuS, largest,
                    largest <= TerminalText::kLimit ? "(within its bound)" : "(beyond its bound!)", probe.longestMs,
                    probe.longestMs <= 100 ? "(<= 100 ms)" : "(> 100 ms!)", ok ? "" : "  FLOOD NOT SHOWN WHOLE");
        failures += !ok;
        Window1::destroyInstance();
        sim.terminate();
        if (!sim.waitForFinished(3000))
            sim.kill();
        sim.waitForFinished(1000);
        };
    flood(floodBytes, false);
    if (lineFloodBytes > 0)
        flood(lineFloodBytes, true);
    std::printf("Peak memory %ld KB\n", peakKilobytes());
    return failures ? 2 : 0;
}
