// Cost of one activity-log line as the log grows: the line after 1,000 and
// after 100,000 existing lines. Run with QT_QPA_PLATFORM=offscreen.

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/LogTextArea.h"
#include "core/Platform.h"
#include "ui/Window1.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void fill(int lines)
{
    LogTextArea* log = Window1::instance()->StatusField;
    log->clear();
    for (int i = 0; i < lines; ++i)
        Globals.SetStatusText(QStringLiteral("Send \"#RVM;\" filler line %1").arg(i), false);
}

void appendAfter(benchmark::State& state)
{
    const int existing = int(state.range(0));
    fill(existing);
    int n = 0;
    for (auto _ : state) {
        Globals.SetStatusText(QStringLiteral("Response \"#RVM01.35;\"   3 msec %1").arg(n++), false);
        state.PauseTiming();
        // Keep the log at its size: drop the line just added.
        QTextCursor cursor(Window1::instance()->StatusField->document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        state.ResumeTiming();
    }
}

BENCHMARK(appendAfter)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RealClock clock;
    Platform::setClock(&clock);
    Window1::setOpenOnCreate(false);
    Window1::instance()->show();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
