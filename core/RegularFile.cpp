#include "core/RegularFile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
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

qint64 RegularFileWriter::File::writeData(const char* data, qint64 len)
{
    qint64 written = 0;
    while (written < len) {
        const qint64 n = QSaveFile::writeData(data + written, len - written);
        if (n <= 0) {
            // What was cut short (a flush of the buffer too) is tried once
            // more, which fails with the reason.
            flush();
            return -1;
        }
        written += n;
    }
    return written;
}

bool RegularFileWriter::open(QIODevice::OpenMode mode)
{
    m_reason.clear();
    if (!mayTakeName(m_file.fileName())) {
        m_reason = kNotRegularFile;
        return false;
    }
    return m_file.open(mode);
}

bool RegularFileWriter::commit()
{
    if (!m_file.isOpen())
        return m_file.commit();
    if (!mayTakeName(m_file.fileName()))
        return fail(kNotRegularFile);
    // QSaveFile's own commit renames even when its last flush or its sync
    // fails, and drops the reason of a failed write. A flush cut short (here
    // or in the image writer, which ignores it) tells why only when tried
    // again.
    if (m_file.error() != QFileDevice::NoError || !m_file.flush()) {
        m_file.flush();
        return fail(m_file.errorString());
    }
    int synced = 0;
    do {
        synced = ::fsync(m_file.handle());
    } while (synced != 0 && errno == EINTR);
    // Only a file system that cannot sync at all is let off.
    if (synced != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return m_file.commit();
}

void RegularFileWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    // A cancelled file is removed by its commit.
    m_file.cancelWriting();
    m_file.commit();
}

bool RegularFileWriter::fail(const QString& reason)
{
    m_reason = reason;
    cancel();
    return false;
}
