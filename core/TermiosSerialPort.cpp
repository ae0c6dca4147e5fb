#include "core/TermiosSerialPort.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// What one read() takes from the kernel at most.
constexpr qsizetype kReadChunkBytes = 4096;
// A line that takes no output for this long is gone.
constexpr int kWriteStallMs = 1000;

speed_t speedConstant(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B38400;
    }
}

// The fix where joining the device's group is none: the udev rule that the
// manual's page on serial ports shows, since the README is not installed.
const char kUdevAdvice[] = "A udev rule with GROUP=\"dialout\", MODE=\"0660\" (see the help page \"Serial ports on "
                           "Linux\") gives it to the group \"dialout\"; add your user to that group, then log out "
                           "and back in.";

QString userName(uid_t uid)
{
    const struct passwd* user = ::getpwuid(uid);
    return user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
}

// What lets this user open the device. Joining its group helps only when
// that group may read and write it, and joining root's group is never advised.
QString permissionAdvice(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QLatin1String(kUdevAdvice);
    const struct group* owner = ::getgrgid(st.st_gid);
    const QString group = owner && owner->gr_name ? QString::fromLocal8Bit(owner->gr_name) : QString::number(st.st_gid);
    const mode_t groupReadWrite = S_IRGRP | S_IWGRP;
    if ((st.st_mode & groupReadWrite) == groupReadWrite && st.st_gid != 0)
        return QStringLiteral("To use this port, add your user to the group \"%1\" that owns it "
                              "(for example: sudo usermod -a -G %1 $USER), then log out and back in.")
            .arg(group);
    return QStringLiteral("It belongs to the user \"%1\" and the group \"%2\" with mode %3, so joining that group "
                          "is no fix. ")
               .arg(userName(st.st_uid), group, QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')))
           + QLatin1String(kUdevAdvice);
}
} // namespace

TermiosSerialPort::TermiosSerialPort(QObject* parent) : BufferedSerialPort(parent) {}

TermiosSerialPort::~TermiosSerialPort() { close(); }

QString TermiosSerialPort::describeOpenFailure(const QString& path, int error)
{
    QString text = path + QStringLiteral(": ");
    switch (error) {
    case EBUSY:
    case EWOULDBLOCK:
        // The lock's own reason ("Resource temporarily unavailable") says nothing.
        return text + QStringLiteral("the port is in use by another program (")
               + QString::fromLocal8Bit(std::strerror(EBUSY))
               + QStringLiteral("). Close that program and try again.");
    case ENOTTY:
        return text + QStringLiteral("this is not a serial port.");
    case EACCES:
    case EPERM:
        return text + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(".\n") + permissionAdvice(path);
    default:
        return text + QString::fromLocal8Bit(std::strerror(error)) + u'.';
    }
}

bool TermiosSerialPort::open(const QString& path)
{
    close();
    m_openError.clear();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_openError = describeOpenFailure(path, errno);
        return false;
    }
    // The advisory lock refuses a port that another program (or another
    // copy of this one) holds; TIOCEXCL keeps later opens out.
    int error = 0;
    if (!isatty(fd))
        error = ENOTTY;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        m_openError = describeOpenFailure(path, error);
        return false;
    }
    m_fd = fd;
    m_path = path;
    clearGone();
    clearInput();
    applyLineSettings();
    applyModemLines();
    // Bytes move into our own buffer so the notifier does not fire again for
    // data that a handler chose to leave unread. A fast sender is taken in
    // portions; the notifier fires again for the rest.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TermiosSerialPort::deliverInput);
    return true;
}

void TermiosSerialPort::close()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    clearInput();
}

void TermiosSerialPort::lose()
{
    // The device went away (unplugged adapter, closed pseudo-terminal).
    close();
    setGone(m_path);
}

void TermiosSerialPort::applyLineSettings()
{
    if (m_fd < 0)
        return;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 1 a non-blocking read tells "nothing yet" (EAGAIN) apart from
    // a hung-up line (0).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speedConstant(m_baud));
    cfsetospeed(&tio, speedConstant(m_baud));
    tcsetattr(m_fd, TCSANOW, &tio);
}

void TermiosSerialPort::applyModemLines()
{
    if (m_fd < 0)
        return;
    int lines = TIOCM_RTS;
    ioctl(m_fd, m_rts ? TIOCMBIS : TIOCMBIC, &lines);
    lines = TIOCM_DTR;
    ioctl(m_fd, m_dtr ? TIOCMBIS : TIOCMBIC, &lines);
}

void TermiosSerialPort::setBaudRate(int bitsPerSecond)
{
    m_baud = bitsPerSecond;
    if (m_fd >= 0) {
        tcdrain(m_fd);
        applyLineSettings();
    }
}

void TermiosSerialPort::setRTS(bool on)
{
    m_rts = on;
    applyModemLines();
}

void TermiosSerialPort::setDTR(bool on)
{
    m_dtr = on;
    applyModemLines();
}

void TermiosSerialPort::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, kWriteStallMs) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                lose();
                return;
            }
            continue;
        }
        lose();
        return;
    }
    if (m_fd >= 0)
        tcdrain(m_fd);
}

void TermiosSerialPort::flush()
{
    if (m_fd < 0)
        return;
    tcdrain(m_fd);
    tcflush(m_fd, TCIFLUSH);
    clearInput();
}

void TermiosSerialPort::reset()
{
    if (m_fd < 0)
        return;
    tcflush(m_fd, TCIOFLUSH);
    clearInput();
}

void TermiosSerialPort::fetchInput(qsizetype limit)
{
    char buffer[kReadChunkBytes];
    for (qsizetype moved = 0; m_fd >= 0 && moved < limit;) {
        const ssize_t n = ::read(m_fd, buffer, size_t(qMin(kReadChunkBytes, limit - moved)));
        if (n > 0) {
            appendInput(buffer, n);
            moved += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file or an error such as EIO: the other side has gone.
        lose();
        return;
    }
}

bool TermiosSerialPort::waitForInput(int ms)
{
    if (m_fd < 0)
        return SerialPort::waitForInput(ms);
    pollfd p{m_fd, POLLIN, 0};
    int n;
    do
        n = ::poll(&p, 1, qMax(0, ms));
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    // A hang-up reads as end of file, which closes the port. A flood is
    // taken a portion at a time, and what the wait has not read yet is kept
    // only up to the newest kUnreadLimit bytes, as the wait itself keeps.
    const bool came = takeInput(kUnreadLimit);
    dropOldestInput();
    return came;
}
