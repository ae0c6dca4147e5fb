#include "tests/loader/LoaderFixture.h"

#include "core/Globals.h"
#include "core/RadioState.h"
#include "firmware/VersionedFilename.h"
#include "loader/FPGALoader.h"
#include "loader/MCULoader.h"

#include <QFile>
#include <QtEndian>

void FakeLoadView::setProgressValue(qint64 value)
{
    progressValue = value;
    ++progressUpdates;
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

QByteArray hexRecord(int type, quint16 address, const QByteArray& data)
{
    QByteArray bytes;
    bytes += char(data.size());
    bytes += char(address >> 8);
    bytes += char(address & 0xFF);
    bytes += char(type);
    bytes += data;
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    bytes += char(quint8(0 - sum));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

QByteArray hexImage(const QMap<quint32, QByteArray>& runs)
{
    QByteArray out;
    qint64 upper = -1;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        for (qsizetype i = 0; i < it.value().size(); i += 16) {
            const quint32 address = it.key() + quint32(i);
            if (qint64(address >> 16) != upper) {
                upper = address >> 16;
                QByteArray word(2, '\0');
                qToBigEndian<quint16>(quint16(upper), word.data());
                out += hexRecord(4, 0, word);
            }
            out += hexRecord(0, quint16(address & 0xFFFF), it.value().mid(i, 16));
        }
    }
    return out + hexRecord(1, 0, {});
}

QByteArray pattern(int n, int seed)
{
    QByteArray out(n, '\0');
    for (int i = 0; i < n; ++i)
        out[i] = char((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return out;
}

QByteArray fpgaImageFile(int length, int index)
{
    QByteArray file = pattern(length, 100 + index);
    qToLittleEndian<quint32>(quint32(length - 528), file.data());
    qToLittleEndian<quint32>(quint32(index), file.data() + 352);
    return file;
}

QMap<quint32, quint8> memoryOf(const QMap<quint32, QByteArray>& runs)
{
    QMap<quint32, quint8> out;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        for (qsizetype i = 0; i < it.value().size(); ++i)
            out[it.key() + quint32(i)] = quint8(it.value()[i]);
    }
    return out;
}
