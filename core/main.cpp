#include "core/Clock.h"
#include "core/Platform.h"
#include "ui/QtPrompts.h"
#include "ui/Window1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("V7 Utility"));
    QApplication::setApplicationVersion(QStringLiteral(V7_VERSION));

    RealClock clock;
    QtPrompts prompts;
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);

    Window1* window = Window1::instance();
    window->show();
    return app.exec();
}
