#include "tests/startup/StartupFixture.h"

#include "app/Termination.h"
#include "core/EasyPrefs.h"
#include "core/Platform.h"
#include "core/Resources.h"
#include "core/VersionedFilename.h"
#include "ui/LogTextArea.h"
#include "ui/Window1.h"

#include <QDir>
#include <QFile>

void StartupTest::SetUp()
{
    resetModules();
    Termination::reset();
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);
    Platform::setQuitHandler([this] { ++quits; });
    // The parent owns the port and the fixture keeps a plain pointer, so port stays null until the
    // window asks for one. portHeldElsewhere is read at that moment.
    Platform::setSerialPortFactory([this](QObject* parent) {
        port = new SimulatedPort(device, clock);
        port->setParent(parent);
        port->holdElsewhere(portHeldElsewhere);
        return port;
    });
    SerialPortList::setSystemPortsProvider([this] { return ports; });
    Globals.appHelpFolder = applicationHelpFolder();
}

void StartupTest::TearDown()
{
    Window1::destroyInstance();
    Window1::setOpenOnCreate(true);
    SerialPortList::setSystemPortsProvider(nullptr);
    Platform::setSerialPortFactory(nullptr);
    Platform::setQuitHandler(nullptr);
    Platform::setSerial(nullptr);
    Platform::setPrompts(nullptr);
    Platform::setClock(nullptr);
}

void StartupTest::writePrefs(QStringList lines)
{
    bool hasFirst = false;
    // Names stand at even indexes, so a value that reads "First" is not taken for the name.
    for (qsizetype i = 0; i < lines.size(); i += 2)
        hasFirst = hasFirst || lines[i] == QLatin1String("First");
    if (!hasFirst)
        lines << "First" << "1";
    QFile f(home.config() + "V7UtilPrefs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join(u'\n') + u'\n').toUtf8());
}

QStringList StartupTest::prefsLines() const
{
    QFile f(home.config() + "V7UtilPrefs");
    // The marker tells a file that cannot be opened from an empty one, which gives an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {"<missing>"};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Window1* StartupTest::start()
{
    Window1::setOpenOnCreate(true);
    return Window1::instance();
}

Window1* StartupTest::build()
{
    Window1::setOpenOnCreate(false);
    Window1* window = Window1::instance();
    // The start-up's first steps that the checks rely on.
    Globals.m_FirmwareStatus = QStringLiteral("Unknown");
    window->mStartup = false;
    return window;
}

void StartupTest::addFirmwareFiles(const QString& folder, const QStringList& names)
{
    QDir().mkpath(folder);
    for (const QString& name : names) {
        // Nothing is put between the two parts, so folder has to end in a slash.
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
    }
}

QStringList StartupTest::logLines() const
{
    QStringList out;
    const Window1* window = Window1::existingInstance();
    if (!window)
        return out;
    QStringList lines = window->StatusField->toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The stamp takes nine characters with its space: "00:00:00 beta" becomes "beta".
    for (const QString& line : lines)
        out.append(line.mid(9));
    return out;
}

QStringList StartupTest::writesAt(int baud) const
{
    QStringList out;
    for (const V7Device::WireChunk& chunk : device.wire()) {
        if (chunk.baud == baud)
            out.append(QString::fromLatin1(chunk.bytes));
    }
    return out;
}
