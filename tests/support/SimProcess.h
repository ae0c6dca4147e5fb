#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The device simulator running as its own process on a pseudo-terminal.
class SimProcess {
public:
    // Starts v7sim with the given options; link, when not empty, is created in /dev.
    explicit SimProcess(const QStringList& options, const QString& link = QString());
    ~SimProcess();

    bool started() const { return !m_ptyPath.isEmpty(); }
    QString ptyPath() const { return m_ptyPath; }
    // Closes the terminal as an unplugged adapter would.
    void vanish();
    // Inverts every byte of the device's configuration memory.
    void changeConfiguration();
    void stop();
    // The chunks the host wrote, as "baud:text" entries.
    QStringList record() const;
    // Everything the host wrote at the given speed.
    QByteArray receivedAt(int baud) const;

    // A /dev link name unique to this test process, or empty when /dev is not writable.
    static QString devLinkName(const QString& stem);

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    QString m_ptyPath;
};
