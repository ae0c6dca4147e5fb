#include "ui/Window1.h"

#include "core/Clock.h"
#include "core/LogTextArea.h"
#include "core/ProgramInfo.h"
#include "core/Platform.h"
#include "core/TermiosSerialPort.h"
#include "ui/MyMsgBoxWin.h"

#include <QPointer>

namespace {
QPointer<Window1> g_window1;
bool g_openOnCreate = true;
} // namespace

Window1* Window1::instance()
{
    if (!g_window1) {
        g_window1 = new Window1;
        if (g_openOnCreate)
            g_window1->Event_Open();
    }
    return g_window1;
}

void Window1::setOpenOnCreate(bool open) { g_openOnCreate = open; }

Window1* Window1::existingInstance() { return g_window1; }

void Window1::destroyInstance() { delete g_window1.data(); }

Window1::Window1(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tarvonix V7 Utility"));
    resize(600, 580);
    StatusField = new LogTextArea(this);
    setCentralWidget(StatusField);

    Serial1 = Platform::makeSerialPort(this);
    Serial1->setBaudRate(38400);
    Serial1->setDTR(false);
    Platform::setSerial(Serial1);
    Globals.statusSink = this;
}

Window1::~Window1()
{
    if (Globals.statusSink == this)
        Globals.statusSink = nullptr;
    if (&Platform::serial() == Serial1)
        Platform::setSerial(nullptr);
}

void Window1::UpdateTimeStamp()
{
    Globals.mTIMESTAMP = Platform::clock().localDateTime().toString(QStringLiteral("HH:mm:ss")) + u' ';
}

void Window1::SetStatus()
{
    UpdateTimeStamp();
    if (!Globals.m_loadingfirmware || Globals.m_UpdateStatusField)
        StatusField->appendLine(Globals.mTIMESTAMP + Globals.m_StatusMsg);
}

void Window1::MyMsgBox(const QString& text)
{
    MyMsgBoxWin* box = MyMsgBoxWin::instance();
    box->setMessage(text);
    box->show();
    box->raise();
}

void Window1::GetOSVersion() { logOSVersion(); }
