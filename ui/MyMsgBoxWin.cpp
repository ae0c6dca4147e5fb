#include "ui/MyMsgBoxWin.h"

#include "ui/Window1.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
QPointer<MyMsgBoxWin> g_box;
}

MyMsgBoxWin* MyMsgBoxWin::instance()
{
    if (!g_box)
        g_box = new MyMsgBoxWin(Window1::existingInstance());
    return g_box;
}

MyMsgBoxWin* MyMsgBoxWin::existingInstance() { return g_box; }

MyMsgBoxWin::MyMsgBoxWin(QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    resize(382, 137);
    MyMsgBoxText = new QLabel(this);
    MyMsgBoxText->setTextFormat(Qt::PlainText);
    MyMsgBoxText->setWordWrap(true);
    QFont bold = MyMsgBoxText->font();
    bold.setBold(true);
    MyMsgBoxText->setFont(bold);
    MyMsgBoxText->setGeometry(20, 14, 342, 80);
    PushButton1 = new QPushButton(QStringLiteral("OK"), this);
    PushButton1->setGeometry(292, 105, 70, 22);
    connect(PushButton1, &QPushButton::clicked, this, &MyMsgBoxWin::PushButton1_Action);
}

void MyMsgBoxWin::setMessage(const QString& text) { MyMsgBoxText->setText(text); }

QString MyMsgBoxWin::message() const { return MyMsgBoxText->text(); }

void MyMsgBoxWin::PushButton1_Action() { close(); }
