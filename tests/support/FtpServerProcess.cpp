#include "tests/support/FtpServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>

namespace {
constexpr int kStartTimeoutMs = 10000;
// The server ends itself after this long in any case.
constexpr int kLifetimeSeconds = 120;
} // namespace

FtpServerProcess::FtpServerProcess() { QDir().mkpath(firmwareDir()); }

FtpServerProcess::~FtpServerProcess() { stop(); }

void FtpServerProcess::addFile(const QString& name, const QByteArray& content)
{
    QFile f(firmwareDir() + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

bool FtpServerProcess::start(const QStringList& options)
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments(QStringList{QStringLiteral(FTPSERVER_SCRIPT), "--root", m_root.path(), "--lifetime",
                                       QString::number(kLifetimeSeconds), "--record",
                                       m_root.path() + QStringLiteral("/commands.txt"), "--record-ends",
                                       m_root.path() + QStringLiteral("/ends.txt")}
                           + options);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    while (timer.elapsed() < kStartTimeoutMs && !line.endsWith('\n')) {
        if (!m_process.waitForReadyRead(int(kStartTimeoutMs - timer.elapsed())))
            break;
        line += m_process.readLine();
    }
    if (!line.startsWith("PORT "))
        return false;
    m_port = line.mid(5).trimmed().toInt();
    return m_port > 0;
}

void FtpServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(5000)) {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(2000);
    }
}

QStringList FtpServerProcess::commands() const
{
    QFile f(m_root.path() + QStringLiteral("/commands.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FtpServerProcess::passwords() const
{
    QStringList out;
    for (const QString& line : commands()) {
        if (line.startsWith(QLatin1String("PASS ")))
            out.append(line.mid(5));
    }
    return out;
}

int FtpServerProcess::connectionsEnded() const
{
    QFile f(m_root.path() + QStringLiteral("/ends.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return int(f.readAll().count('\n'));
}
