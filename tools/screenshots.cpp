// Takes a PNG of each page of the main window, and of the small windows,
// into the folder given on the command line. Run it under a display server
// (tools/screenshots.sh uses Xvfb).
#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Resources.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/LicenseAgreement.h"
#include "ui/LicenseView.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/MyYesWindow.h"
#include "ui/QtPrompts.h"
#include "ui/UniHelpEngine.h"
#include "ui/Window1.h"
#include "ui/initWin.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {
// Delivers pending events, grabs the window's contents into name.png inside folder and returns
// false if the file cannot be written. The window must not be null, so callers that may hold a
// null pointer test it first.
bool save(QWidget* window, const QString& folder, const QString& name)
{
    // Showing a window or switching a page only queues layout and paint work. It is handled here,
    // and the wait keeps the event loop running for 100 ms so that follow-up events are done
    // before the grab.
    QApplication::processEvents();
    QTest::qWait(100);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
} // namespace

// Exits with 2 for a wrong argument count, 1 if the folder or at least one picture could not be
// made, and 0 otherwise.
int main(int argc, char* argv[])
{
    // Built before the count is checked because QApplication removes the options it recognises
    // from argc and argv. With "-platform offscreen FOLDER", argc is 2 by the time it is tested.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath also succeeds when the folder already exists, so a repeated run can use the same one.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    // Platform is given the addresses of these two locals, so they have to stay alive while
    // windows may still use them.
    RealClock clock;
    QtPrompts prompts;
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);
    Globals.appHelpFolder = applicationHelpFolder();

    // The window as it is built, without the start-up.
    Window1::setOpenOnCreate(false);
    Window1* window = Window1::instance();
    window->show();
    bool ok = true;
    const char* pages[5] = {"1-port", "2-firmware", "3-configuration", "4-command-tester", "5-capture-image"};
    for (int page = 0; page < 5; ++page) {
        window->TabPanel1->setCurrentIndex(page);
        // Unlike &&, the &= operator still evaluates its right side when ok is already false, so
        // one failed picture does not keep the later ones from being taken.
        ok &= save(window, folder, QString::fromLatin1(pages[page]));
    }

    initWin* notice = initWin::instance();
    notice->show();
    ok &= save(notice, folder, QStringLiteral("6-initwin"));
    notice->close();

    MyYesWindow* question = MyYesWindow::instance();
    question->LabelText->setText(QStringLiteral("Folder does not exist. Create it?"));
    question->LabelText2->setText(QStringLiteral("/home/user/.local/share/Tarvonix/V7 Firmware/"));
    question->show();
    ok &= save(question, folder, QStringLiteral("7-myyeswindow"));
    question->close();

    window->MyMsgBox(QStringLiteral("V7 MCU Revision 01.35. \nttyUSB0 RS232 speed 38400 bit/s."));
    ok &= save(MyMsgBoxWin::existingInstance(), folder, QStringLiteral("8-mymsgboxwin"));
    MyMsgBoxWin::existingInstance()->close();

    LicenseAgreement* agreement = LicenseAgreement::instance();
    // Stopped before save() runs the event loop, so that a timeout cannot change the window while
    // its picture is taken.
    agreement->Timer1->stop();
    agreement->show();
    ok &= save(agreement, folder, QStringLiteral("9-licenseagreement"));
    agreement->close();

    // The help window on its start page, then a search with its hits marked.
    UniHelpGlobals.UniHelp = new UniHelpEngine;
    window->_HelpV7UtilHelp_Action();
    HelpWindow* help = HelpWindow::existingInstance();
    // A null help window counts as a failure, and && keeps save() from being called with it.
    ok &= help && save(help, folder, QStringLiteral("10-help"));
    if (help) {
        // Tab indexes start at 0, so this is the third tab.
        help->navigation->setCurrentIndex(2);
        help->runSearch(QStringLiteral("Refresh Port List"));
        help->searchResults->setCurrentRow(0);
        help->showPage(QStringLiteral("PortPage.htm"));
        ok &= save(help, folder, QStringLiteral("11-help-search"));
        help->close();
    }

    window->_HelpAboutV7Util_Action();
    ok &= save(AboutWindow::existingInstance(), folder, QStringLiteral("12-about"));
    // Runs the button's handler directly, as a click would. It leaves no viewer if the licence
    // could not be opened, hence the null test below.
    AboutWindow::existingInstance()->PushButton1_Action();
    LicenseView* viewer = LicenseView::existingInstance();
    ok &= viewer && save(viewer, folder, QStringLiteral("13-licenseview"));

    // Done by hand while the application object, clock and prompts still exist, since they go away
    // when main returns.
    Window1::destroyInstance();
    return ok ? 0 : 1;
}
