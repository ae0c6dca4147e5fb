/*
 * Sets up a load against a simulated device and gives the tests ways to look at the result. SetUp
 * resets the global loader modules, points the global view and status sink at the fixture's own
 * objects, opens the port and fills in the state of a connected radio; TearDown detaches the view
 * before it goes. Loader output reaches the fake view directly or through LoadingSink, and the
 * query helpers read back that log and the device's wire record.
 */
#include "tests/loader/LoaderFixture.h"

#include "core/Globals.h"
#include "core/RadioState.h"
#include "core/VersionedFilename.h"
#include "loader/FPGALoader.h"
#include "loader/MCULoader.h"

#include <QFile>
#include <QtEndian>

void FakeLoadView::setProgressValue(qint64 value)
{
    progressValue = value;
    ++progressUpdates;
    // The count is raised first, so the hook sees 1 on the first update.
    if (onProgress)
        onProgress(progressUpdates);
}

void LoadingSink::SetStatus()
{
    RecordingSink::SetStatus();
    if (Globals.m_loadingfirmware)
        m_view.log(Globals.m_StatusMsg);
}

void LoaderTest::SetUp()
{
    DeviceTest::SetUp();
    MCULoader = MCULoaderModule{};
    FPGALoader = FPGALoaderModule{};
    VersionedFilename = VersionedFilenameModule{};
    setLoadView(&view);
    Globals.statusSink = &loadingSink;
    openPort();
    ASSERT_TRUE(folder.isValid());
    // The trailing slash matters because file names are appended to this path as they are.
    Globals.m_FolderPath = folder.path() + u'/';
    Globals.m_FirmwareStatus = QStringLiteral("Main");
    Globals.m_dwBaudRate = 38400;
    Globals.m_dwMcuVersion = 135;
    Globals.m_strMcuVersion = QStringLiteral("01.35");
    Globals.m_SVGAinstalled = true;
    Globals.m_loadingfirmware = true;
}

void LoaderTest::TearDown()
{
    MCULoader.closeImage();
    setLoadView(nullptr);
    DeviceTest::TearDown();
}

void LoaderTest::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(Globals.m_FolderPath + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QList<QByteArray> LoaderTest::writesOfSize(int n) const
{
    QList<QByteArray> out;
    for (const V7Device::WireChunk& chunk : device->wire()) {
        if (chunk.bytes.size() == n)
            out.append(chunk.bytes);
    }
    return out;
}

QStringList LoaderTest::activityFrom(const QString& line) const
{
    const qsizetype i = view.activity.indexOf(line);
    return i < 0 ? QStringList() : view.activity.mid(i);
}

QMap<quint32, quint8> memoryOf(const QMap<quint32, QByteArray>& runs)
{
    QMap<quint32, quint8> out;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        // A run at 0x10 holding two bytes fills 0x10 and 0x11; where runs overlap, the one with
        // the higher start wins.
        for (qsizetype i = 0; i < it.value().size(); ++i)
            out[it.key() + quint32(i)] = quint8(it.value()[i]);
    }
    return out;
}
