// Cost of one painted activity-log line as the log grows, on the shown
// "Firmware" page of the real main window: each line goes through
// Globals.SetStatusText, which appends it, scrolls, and processes events so
// the log is painted before the next line. Timed after 1,000 and after
// 100,000 lines; the memory a line costs is the resident-set growth over
// the lines added between the two points.
//
//   QT_QPA_PLATFORM=offscreen build/tests/bench_activitylog [--lines N] [--samples N] [--wide]

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Counts the paints of the log's viewport, to show that every line was drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

long residentKilobytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

int g_line = 0;
QString g_tail;

void logLine()
{
    Globals.SetStatusText(QStringLiteral("Response \"#RVM01.35;\"   3 msec, line %1").arg(g_line++) + g_tail, false);
}

void fillTo(int lines)
{
    while (g_line < lines)
        logLine();
}

struct Sample {
    double meanMs;
    double medianMs;
    double paintsPerLine;
};

Sample timeLines(int samples, PaintCounter& counter)
{
    std::vector<double> ms;
    ms.reserve(samples);
    const int paintsBefore = counter.paints;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        logLine();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    Sample s{};
    for (double v : ms)
        s.meanMs += v;
    s.meanMs /= samples;
    std::sort(ms.begin(), ms.end());
    s.medianMs = ms[ms.size() / 2];
    s.paintsPerLine = double(counter.paints - paintsBefore) / samples;
    return s;
}

void report(int at, const Sample& s)
{
    std::printf("line at %7d lines: mean %.3f ms, median %.3f ms, %.2f paints a line\n", at, s.meanMs, s.medianMs,
                s.paintsPerLine);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"lines", "Size of the large log.", "N", "100000"},
                       {"samples", "Lines timed at each size.", "N", "500"},
                       {"wide", "Lines wider than the log, as a block dump in verbose logging."}});
    parser.process(app);
    const int large = parser.value("lines").toInt();
    const int samples = parser.value("samples").toInt();
    constexpr int kSmall = 1000;
    if (parser.isSet("wide"))
        g_tail = QStringLiteral(" ") + QString(266, u'F');

    RealClock clock;
    Platform::setClock(&clock);
    Window1::setOpenOnCreate(false);
    Window1* window = Window1::instance();
    window->show();
    window->TabPanel1->setCurrentIndex(1);
    LogTextArea* log = window->StatusField;
    PaintCounter counter;
    log->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    if (!log->isVisible()) {
        std::fprintf(stderr, "the activity log is not shown\n");
        return 1;
    }

    fillTo(kSmall);
    const Sample small = timeLines(samples, counter);
    const long rssSmall = residentKilobytes();
    const int linesSmall = g_line;
    fillTo(large);
    const long rssLarge = residentKilobytes();
    const int linesLarge = g_line;
    const Sample big = timeLines(samples, counter);

    report(kSmall, small);
    report(large, big);
    const double ratio = big.meanMs / small.meanMs;
    std::printf("ratio %.2f (target <= 1.5), each <= 0.5 ms: %s\n", ratio,
                small.meanMs <= 0.5 && big.meanMs <= 0.5 ? "yes" : "NO");
    std::printf("memory %.0f bytes a line (%ld KB over %d lines)\n",
                double(rssLarge - rssSmall) * 1024 / (linesLarge - linesSmall), rssLarge - rssSmall,
                linesLarge - linesSmall);
    return 0;
}
