#include "ui/AboutWindow.h"

#include "core/ApplicationPictures.h"
#include "core/Globals.h"
#include "core/ProgramInfo.h"
#include "ui/ImageCanvas.h"
#include "ui/LicenseView.h"
#include "ui/MainWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace {
constexpr QSize kDesignSize(398, 213);

// Labels: one line, black, plain, centred, not selectable.
QLabel* makeLabel(QWidget* parent, const QWidget* window, const QString& name, const QRect& rect, const QString& text,
                  int pixelSize = 0)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Fixed to plain text so that QLabel does not guess the format and interpret markup in the
    // string.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The default of 0 keeps the font the label starts with.
    if (pixelSize > 0) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    // rect is in window coordinates, but a child's geometry is relative to its parent. With the
    // group box at (20, 20), a label designed at (127, 34) is placed at (107, 14). The parent must
    // therefore lie inside window and already have its position.
    label->setGeometry(QRect(parent->mapFrom(window, rect.topLeft()), rect.size()));
    return label;
}

// Takes rect relative to parent without mapping it. Both callers pass the window itself, so the
// numbers are window coordinates as well.
QPushButton* makeButton(QWidget* parent, const QString& name, const QRect& rect, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Neither the default nor the cancel button.
    button->setAutoDefault(false);
    button->setGeometry(rect);
    return button;
}
} // namespace

// The constructor is private, so the creating lambda is written inside this member, where it has
// access.
AboutWindow* AboutWindow::instance()
{
    return sharedInstance([] { return new AboutWindow(mainWindowWidget()); }, [](AboutWindow* about) { about->show(); });
}

// Qt::Window keeps this a separate window although it has a parent, which still owns it.
// CustomizeWindowHint drops the default decorations, leaving just the title and close box named
// here.
AboutWindow::AboutWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Closing destroys the object, so a pointer from instance() must not be kept past that. Qt
    // defers the deletion to the event loop, which lets a handler that called close() finish.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("AboutWindow"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(kDesignSize);
    // Centres the window on its parent. For a parent at (100, 100) sized 800 by 600, the centre is
    // (499, 399), and taking off (199, 106) gives (300, 293).
    if (parent)
        move(parent->geometry().center() - QPoint(kDesignSize.width() / 2, kDesignSize.height() / 2));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(20, 20, 358, 141);

    Canvas1 = new ImageCanvas(GroupBox1);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(QRect(GroupBox1->mapFrom(this, QPoint(37, 34)), QSize(51, 51)));
    Canvas1->setBackdrop(icon48());

    StaticText1 = makeLabel(GroupBox1, this, QStringLiteral("StaticText1"), {127, 34, 144, 20},
                            QStringLiteral("Tarvonix V7 Utility"));
    StaticText2 = makeLabel(GroupBox1, this, QStringLiteral("StaticText2"), {127, 54, 144, 20}, QString(), 12);
    // Fills in the label created empty just above, so it cannot be called earlier.
    StaticText2_Open();
    StaticText4 = makeLabel(GroupBox1, this, QStringLiteral("StaticText4"), {68, 74, 262, 20},
                            QStringLiteral("Copyright \u00a9 2026 Tarvonix"), 12);
    StaticText3 = makeLabel(GroupBox1, this, QStringLiteral("StaticText3"), {92, 94, 214, 20},
                            QStringLiteral("All rights reserved."), 12);
    StaticText5 = makeLabel(GroupBox1, this, QStringLiteral("StaticText5"), {102, 114, 194, 20},
                            QStringLiteral("Linux edition"), 12);
    StaticText5_Open();
    StaticText6 = makeLabel(GroupBox1, this, QStringLiteral("StaticText6"), {40, 133, 319, 20},
                            QStringLiteral("Built on Qt 6 (LGPLv3) and libcurl (curl licence)"), 12);

    PushButton1 = makeButton(this, QStringLiteral("PushButton1"), {20, 176, 182, 20},
                             QStringLiteral("View License Agreement"));
    PushButton2 = makeButton(this, QStringLiteral("PushButton2"), {292, 176, 86, 20}, QStringLiteral("Ok"));
    connect(PushButton1, &QPushButton::clicked, this, &AboutWindow::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &AboutWindow::PushButton2_Action);
}

void AboutWindow::StaticText2_Open() { StaticText2->setText(QStringLiteral("Version ") + programRevision()); }

void AboutWindow::StaticText5_Open() {}

void AboutWindow::PushButton1_Action()
{
    // The viewer reads the name while it is created.
    Globals.fileToDisplay = QStringLiteral("License.rtf");
    LicenseView* view = LicenseView::instance();
    if (!view)
        return; // it reported the missing file and closed itself
    // Set on each call, since instance() may hand back a viewer that is already open. Raising and
    // activating then bring that one to the front.
    view->setWindowTitle(QStringLiteral("V7 Utility License Agreement"));
    view->show();
    view->raise();
    view->activateWindow();
}

void AboutWindow::PushButton2_Action() { close(); }

// Returns true to say the press was handled, which makes mousePressEvent accept it.
bool AboutWindow::Event_MouseDown(const QPoint&)
{
    m_pressed = true;
    return true;
}

// Closes only when the press also began on this window, so a stray release does nothing. The
// position is not looked at. Clearing the flag after close() is valid because the deletion is
// deferred.
void AboutWindow::Event_MouseUp(const QPoint&)
{
    if (m_pressed)
        close();
    m_pressed = false;
}

// Presses on the buttons stay with the buttons; the window's surface, its
// frame, picture and labels reach these.
void AboutWindow::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons get the default QWidget handling and never set m_pressed.
    if (event->button() == Qt::LeftButton && Event_MouseDown(event->position().toPoint()))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void AboutWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Event_MouseUp(event->position().toPoint());
    else
        QWidget::mouseReleaseEvent(event);
}
