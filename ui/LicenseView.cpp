#include "ui/LicenseView.h"

#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/RegularFile.h"
#include "ui/AnchorLayout.h"
#include "ui/MainWindow.h"
#include "ui/ReadingText.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

namespace {
constexpr QSize kDesignSize(680, 503);
} // namespace

LicenseView* LicenseView::instance()
{
    return sharedInstance(
        [] {
            // Over the window it is opened from, but not owned by it: the
            // viewer stays open when the About window closes.
            QWidget* over = QApplication::activeWindow();
            auto* view = new LicenseView(mainWindowWidget());
            // Centres the viewer by its design size: over a window centred at (800, 500) its top
            // left corner goes to (460, 249), as 680 / 2 = 340 and 503 / 2 = 251.
            if (over)
                view->move(over->geometry().center() - QPoint(kDesignSize.width() / 2, kDesignSize.height() / 2));
            return view;
        },
        [](LicenseView* view) {
            view->Event_Open();
            // close() on a WA_DeleteOnClose window leaves the deletion to the event loop, so the
            // flag can still be read here.
            if (view->m_closedItself)
                releaseInstance(view);
        });
}

LicenseView::LicenseView(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                          | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("LicenseView"));
    setMinimumSize(64, 64);
    resize(kDesignSize);
    m_anchors = new AnchorLayout(this, kDesignSize);

    TextArea1 = ReadingText::make(this);
    TextArea1->setObjectName(QStringLiteral("TextArea1"));
    TextArea1->setReadOnly(true);
    // Read-only text still lets the reader select and copy it.
    TextArea1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_anchors->place(TextArea1, {13, 14, 654, 438}, AnchorLayout::AllEdges());

    ProgressWheel1 = ReadingText::makeWheel(TextArea1);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    m_anchors->place(ProgressWheel1, {324, 217, 32, 32});

    PushButton1 = new QPushButton(QStringLiteral("Ok"), this);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setAutoDefault(false);
    m_anchors->place(PushButton1, {580, 464, 80, 20}, {AnchorLayout::Right, AnchorLayout::Bottom});

    setTabOrder(TextArea1, PushButton1);
    connect(PushButton1, &QPushButton::clicked, this, &LicenseView::PushButton1_Action);
}

void LicenseView::Event_Open()
{
    ProgressWheel1->show();
    show();
    setWindowTitle(QStringLiteral("V7 License Agreement"));

    const QString name = Globals.fileToDisplay;
    const QString path = Globals.appHelpFolder + name;
    const std::optional<QByteArray> text =
        Globals.appHelpFolder.isEmpty() || name.isEmpty() ? std::nullopt : readRegularFile(path);
    if (!text) {
        Platform::prompts().messageBox(QStringLiteral("ERROR: File not found! (") + name + u')');
        m_closedItself = true;
        close();
        return;
    }
    ReadingText::show(TextArea1, *text, ProgressWheel1);
}

void LicenseView::PushButton1_Action() { close(); }
