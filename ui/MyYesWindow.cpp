#include "ui/MyYesWindow.h"

#include "core/ApplicationPictures.h"
#include "ui/AnchorLayout.h"
#include "ui/ImageCanvas.h"
#include "ui/MainWindow.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* textLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Lines often carry a typed path: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
} // namespace

MyYesWindow* MyYesWindow::instance()
{
    return sharedInstance([] { return new MyYesWindow(mainWindowWidget()); },
                          [](MyYesWindow* question) { question->Event_Open(); });
}

MyYesWindow::MyYesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    // exec() deletes a dialog with this attribute before it returns, so the answer has to be kept
    // outside this object.
    setAttribute(Qt::WA_DeleteOnClose);
    // A sheet: it blocks its own window, not the whole program.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    resize(509, 185);
    m_anchors = new AnchorLayout(this, QSize(509, 185));

    GroupBox1 = new QGroupBox(this);
    m_anchors->place(GroupBox1, {7, 24, 495, 121});
    LabelText2 = textLine(GroupBox1);
    // The numbers fit the group box when read from the window's corner: the line ends at 89 + 48 =
    // 137, above the box's lower edge at 24 + 121 = 145.
    m_anchors->place(LabelText2, {80, 89, 410, 48});
    LabelText = textLine(GroupBox1);
    QFont question = LabelText->font();
    question.setBold(true);
    question.setPixelSize(14);
    LabelText->setFont(question);
    m_anchors->place(LabelText, {80, 39, 410, 48});
    Canvas1 = new ImageCanvas(GroupBox1);
    Canvas1->setBackdrop(icon48());
    m_anchors->place(Canvas1, {14, 39, 48, 48});

    const AnchorLayout::Edges leftBottom{AnchorLayout::Left, AnchorLayout::Bottom};
    // Neither button is a default button, so Return answers nothing.
    YesButton = new QPushButton(QStringLiteral("Yes"), this);
    YesButton->setAutoDefault(false);
    m_anchors->place(YesButton, {318, 157, 80, 20}, leftBottom);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    m_anchors->place(CancelButton, {410, 157, 80, 20}, leftBottom);
    // Tab goes from "Cancel" to "Yes", against the order of creation.
    setTabOrder(CancelButton, YesButton);

    connect(YesButton, &QPushButton::clicked, this, &MyYesWindow::YesButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &MyYesWindow::CancelButton_Action);
}

void MyYesWindow::Event_Open()
{
    // Clears the answer of an earlier question; without a main window there is nowhere to keep
    // one.
    if (MainWindow* main = mainWindow())
        main->m_MyYesWindowResponse = false;
}

// Runs at each activation, so coming back from another window moves the focus to "Cancel" again.
void MyYesWindow::Event_Activate() { CancelButton->setFocus(); }

void MyYesWindow::YesButton_Action()
{
    // Stored before close(), because the asker reads it once exec() has returned.
    if (MainWindow* main = mainWindow())
        main->m_MyYesWindowResponse = true;
    close();
}

void MyYesWindow::CancelButton_Action() { close(); }

bool MyYesWindow::event(QEvent* event)
{
    // Notes the activation without consuming it; QDialog still gets the event.
    if (event->type() == QEvent::WindowActivate)
        Event_Activate();
    return QDialog::event(event);
}

void MyYesWindow::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape takes the path of a click on "Cancel".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
