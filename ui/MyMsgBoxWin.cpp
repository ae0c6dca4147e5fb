#include "ui/MyMsgBoxWin.h"

#include "core/ApplicationPictures.h"
#include "ui/ImageCanvas.h"
#include "ui/MainWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

MyMsgBoxWin* MyMsgBoxWin::instance()
{
    return sharedInstance([] { return new MyMsgBoxWin(mainWindowWidget()); });
}

MyMsgBoxWin::MyMsgBoxWin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    // Closing deletes the window, so a pointer from instance() must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString());
    setMinimumSize(64, 64);
    resize(382, 137);

    // Every control keeps its place when the window is resized.
    Canvas1 = new ImageCanvas(this);
    Canvas1->setBackdrop(icon48());
    Canvas1->setGeometry(20, 41, 48, 48);

    MyMsgBoxText = new QLabel(this);
    // Messages quote device replies and port names: never read as markup.
    MyMsgBoxText->setTextFormat(Qt::PlainText);
    MyMsgBoxText->setWordWrap(true);
    MyMsgBoxText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bold = MyMsgBoxText->font();
    bold.setBold(true);
    MyMsgBoxText->setFont(bold);
    // The text ends at 88 + 266 = 354, level with the button's right edge at 274 + 80.
    MyMsgBoxText->setGeometry(88, 41, 266, 76);

    PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    // Not a default button: Return presses nothing, Escape presses "OK".
    PushButton1->setAutoDefault(false);
    PushButton1->setGeometry(274, 105, 80, 20);
    connect(PushButton1, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);
}

void MyMsgBoxWin::setMessage(const QString& text) { MyMsgBoxText->setText(text); }

QString MyMsgBoxWin::message() const { return MyMsgBoxText->text(); }

void MyMsgBoxWin::PushButton1_Action() { close(); }

void MyMsgBoxWin::keyPressEvent(QKeyEvent* event)
{
    // Plain Escape takes the same path as a click on the button, before QDialog would reject() the
    // dialog; with a modifier held, the key goes to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        PushButton1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
