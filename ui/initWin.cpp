/*
 * Shows a small fixed-size notice that the user can't dismiss by the window's close command or
 * Escape. A close() from the program does go through and also deletes the dialog, so pointers to
 * it must not be used afterwards.
 */
#include "ui/initWin.h"

#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

initWin* initWin::instance()
{
    return sharedInstance([] { return new initWin(mainWindowWidget()); });
}

initWin::initWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("V7 Utility"));
    setFixedSize(249, 64);
    // Over the parent window; the start-up then sets the left edge itself.
    if (parent) {
        const QRect frame = parent->geometry();
        // Centres the notice: a parent at x 100, 600 wide, gives 100 + 351 / 2 = 275.
        move(frame.x() + (frame.width() - width()) / 2, frame.y() + (frame.height() - height()) / 2);
    }

    StaticText1 = new QLabel(QStringLiteral("Initializing..."), this);
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setGeometry(10, 15, 219, 29);
}

void initWin::closeEvent(QCloseEvent* event)
{
    // Only the start-up closes the notice.
    if (event->spontaneous()) {
        // Spontaneous events come from the window system, not from close().
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void initWin::keyPressEvent(QKeyEvent* event)
{
    // QDialog would take Escape as reject() and hide the notice.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
