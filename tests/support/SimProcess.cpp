/*
 * Launches the simulator with a record file in a temporary directory and takes the terminal path
 * from the "PTY " line it prints first. Signals steer the running child: SIGUSR1 in vanish(),
 * SIGUSR2 in changeConfiguration(), a terminate and then a kill in stop(). record() decodes the
 * file anew on each call, and receivedAt() filters those entries by speed.
 */
#include "tests/support/SimProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

SimProcess::SimProcess(const QStringList& options, const QString& link)
{
    QStringList args = options;
    args << "--record" << m_dir.filePath("record.txt");
    if (!link.isEmpty())
        args << "--link" << link;
    m_process.start(QStringLiteral(V7SIM_PATH), args);
    if (!m_process.waitForStarted(5000))
        return;
    // Ends with a whole line or with the child's exit; without a "PTY " line the path stays empty
    // and started() is false.
    while (m_process.state() == QProcess::Running && !m_process.canReadLine())
        m_process.waitForReadyRead(100);
    const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (line.startsWith(QLatin1String("PTY ")))
        m_ptyPath = line.mid(4);
}

SimProcess::~SimProcess() { stop(); }

void SimProcess::vanish()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGUSR1);
    // Give it a moment to close the terminal.
    usleep(100000);
}

void SimProcess::changeConfiguration()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGUSR2);
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::Running) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
}

QStringList SimProcess::record() const
{
    QStringList out;
    QFile f(m_dir.filePath("record.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        // A line "38400 4142" becomes "38400:AB"; one without exactly two parts is skipped.
        const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
        if (parts.size() == 2)
            out.append(QString::fromLatin1(parts[0] + ':' + QByteArray::fromHex(parts[1])));
    }
    return out;
}

QByteArray SimProcess::receivedAt(int baud) const
{
    QByteArray all;
    // The colon keeps 3840 from matching entries of 38400.
    const QString prefix = QString::number(baud) + u':';
    for (const QString& entry : record()) {
        if (entry.startsWith(prefix))
            all += entry.mid(prefix.size()).toLatin1();
    }
    return all;
}

QString SimProcess::devLinkName(const QString& stem)
{
    if (::access("/dev", W_OK) != 0)
        return {};
    return QStringLiteral("/dev/%1-%2").arg(stem).arg(QCoreApplication::applicationPid());
}
