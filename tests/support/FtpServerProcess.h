#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The loopback FTP server of tests/support/ftpserver.py in a process of its
// own, serving a temporary folder with "V7/firmware" in it.
class FtpServerProcess {
public:
    FtpServerProcess();
    ~FtpServerProcess();

    // The server's firmware directory (ends with "/"); fill it before start().
    QString firmwareDir() const { return m_root.path() + QStringLiteral("/V7/firmware/"); }
    QString root() const { return m_root.path(); }
    void addFile(const QString& name, const QByteArray& content);
    // Starts the server with the given options (such as "--fault", "cut");
    // false when it did not report its port.
    bool start(const QStringList& options = {});
    // "127.0.0.1:port".
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    // Ends the server by its pid.
    void stop();
    // The command lines that clients sent, in order.
    QStringList commands() const;
    // The passwords among them.
    QStringList passwords() const;
    // How many control connections have ended, on either side.
    int connectionsEnded() const;

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
};
