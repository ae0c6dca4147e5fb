#include "app/App.h"
#include "app/Termination.h"
#include "core/Clock.h"
#include "core/Platform.h"
#include "ui/QtPrompts.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("V7 Utility"));
    QApplication::setApplicationVersion(QStringLiteral(V7_VERSION));
    // The start-up decides when closing the last window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    RealClock clock;
    QtPrompts prompts;
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);
    Termination::watchSignals(app);

    App v7app;
    QTimer::singleShot(0, &v7app, &App::Event_Open);
    return app.exec();
}
