#include "core/RegularFile.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kNotRegularFile = QStringLiteral("not a regular file");

// Whether a new file may take the name: it leads to a regular file or to
// nothing. A name that cannot be looked at is left to the write, which
// reports its own reason.
bool mayTakeName(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode);
}
} // namespace

std::unique_ptr<QFile> openRegularFile(const QString& path)
{
    // Checked before the open as well: merely opening a device node can act
    // on the device (a serial port raises its lines).
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes)
{
    const std::unique_ptr<QFile> file = openRegularFile(path);
    if (!file)
        return std::nullopt;
    QByteArray bytes = maxBytes < 0 ? file->readAll() : file->read(maxBytes);
    if (file->error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool RegularFileWriter::open(QIODevice::OpenMode mode)
{
    m_refusal.clear();
    if (!mayTakeName(m_file.fileName())) {
        m_refusal = kNotRegularFile;
        return false;
    }
    return m_file.open(mode);
}

bool RegularFileWriter::commit()
{
    if (m_file.isOpen() && !mayTakeName(m_file.fileName())) {
        m_refusal = kNotRegularFile;
        // A cancelled file is removed by its commit.
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return m_file.commit();
}
