#include "core/Platform.h"

#include "core/BufferedSerialPort.h"
#include "core/Clock.h"
#include "core/Prompts.h"
#include "core/TermiosSerialPort.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {
// Nothing ever arrives at it.
class ClosedSerialPort : public BufferedSerialPort {
public:
    bool open(const QString&) override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
    QString path() const override { return {}; }
    // Kept although the port is closed, so baudRate() gives back the speed last set.
    void setBaudRate(int b) override { m_baud = b; }
    int baudRate() const override { return m_baud; }
    void setRTS(bool) override {}
    void setDTR(bool) override {}
    void write(const QByteArray&) override {}
    void flush() override {}
    void reset() override {}

private:
    void fetchInput(qsizetype) override {}

    int m_baud = 38400;
};

class SilentPrompts : public Prompts {
public:
    void messageBox(const QString&) override {}
    MessageDialogButton cautionDialog(const QString&, const QString&, const QString& action, const QString&,
                                      EscapeAnswer) override
    {
        return {action, false};
    }
    void beep() override {}
    bool openDocument(const QString&, std::function<void()>) override { return false; }
    bool openUrl(const QUrl&, std::function<void()>) override { return false; }
};

Clock* g_clock = nullptr;
Prompts* g_prompts = nullptr;
SerialPort* g_serial = nullptr;
std::function<SerialPort*(QObject*)> g_portFactory;
std::function<int(const QString&)> g_folderMaker;
std::function<void()> g_quit;
bool g_quitRequested = false;
} // namespace

Clock& Platform::clock()
{
    static RealClock fallback;
    return g_clock ? *g_clock : fallback;
}

void Platform::setClock(Clock* clock) { g_clock = clock; }

Prompts& Platform::prompts()
{
    static SilentPrompts fallback;
    return g_prompts ? *g_prompts : fallback;
}

void Platform::setPrompts(Prompts* prompts) { g_prompts = prompts; }

SerialPort& Platform::serial()
{
    static ClosedSerialPort fallback;
    return g_serial ? *g_serial : fallback;
}

void Platform::setSerial(SerialPort* port) { g_serial = port; }

// The result is not installed here: serial() goes on returning the earlier port until setSerial()
// is called.
SerialPort* Platform::makeSerialPort(QObject* parent)
{
    if (g_portFactory)
        return g_portFactory(parent);
    return new TermiosSerialPort(parent);
}

void Platform::setSerialPortFactory(std::function<SerialPort*(QObject*)> factory)
{
    g_portFactory = std::move(factory);
}

int Platform::makeFolder(const QString& path)
{
    if (g_folderMaker)
        return g_folderMaker(path);
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0 ? 0 : errno;
}

void Platform::setFolderMaker(std::function<int(const QString&)> maker) { g_folderMaker = std::move(maker); }

void Platform::quit()
{
    // Set before the handler runs, so a handler that asks quitRequested() already gets true.
    g_quitRequested = true;
    if (g_quit)
        g_quit();
    else
        QCoreApplication::exit(0);
}

void Platform::setQuitHandler(std::function<void()> handler)
{
    g_quit = std::move(handler);
    // A request made under the earlier handler does not carry over to the new one.
    g_quitRequested = false;
}

bool Platform::quitRequested() { return g_quitRequested; }

void Platform::reset()
{
    g_clock = nullptr;
    g_prompts = nullptr;
    g_serial = nullptr;
    g_portFactory = nullptr;
    g_folderMaker = nullptr;
    g_quit = nullptr;
    g_quitRequested = false;
}
