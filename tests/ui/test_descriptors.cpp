#include "app/Termination.h"
#include "core/TermiosSerialPort.h"
#include "firmware/FTPSession.h"
#include "tests/sim/FirmwareFiles.h"
#include "tests/support/FtpServerProcess.h"
#include "ui/QtPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

class QuietStatus : public FTPStatusClass {
public:
    void Error_FTP(const QString&) override {}
    void Progress_FTP(qint64 count) override { received = count; }
    void Successful_FTP(FTPOutcome, const QString&) override { ++successes; }
    void Response_FTP(const QString&) override {}
    void Status_FTP(FTPStep, const QString&) override {}

    int successes = 0;
    qint64 received = 0;
};

// A pseudo-terminal's master for the port to open the slave of.
class Terminal {
public:
    Terminal() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Terminal()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString slave() const { return m_slave; }

private:
    int m_master;
    QString m_slave;
};

// The descriptors that this process was handed without close-on-exec by
// whoever started it (the test runner): they are not the program's.
QSet<int> handedDown()
{
    QSet<int> numbers;
    for (const QString& name : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        const int flags = ::fcntl(fd, F_GETFD);
        if (fd > STDERR_FILENO && flags >= 0 && !(flags & FD_CLOEXEC))
            numbers.insert(fd);
    }
    return numbers;
}

// The descriptors that the opener was handed, as "number -> target", less
// those in ignored.
QStringList inheritedDescriptors(const QString& record, const QSet<int>& ignored)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {"<no record>"};
    QStringList inherited;
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!ignored.contains(line.section(u' ', 0, 0).toInt()))
            inherited.append(line);
    }
    return inherited;
}

// While the program holds its port, the termination signal's socket and an
// FTP session with a transfer under way (its control and data connections
// and the file it writes), the desktop's opener that it starts holds none of
// them: only its standard channels.
TEST(OpenerDescriptorsTest, TheOpenerHoldsNoDescriptorOfTheProgram)
{
    const QSet<int> runners = handedDown();
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    const QString record = dir.filePath("descriptors.txt");
    const QString script = bin + "/xdg-open";
    {
        QFile opener(script);
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        // Lists what it was handed: the descriptors besides its standard
        // channels that are open without close-on-exec (Python opens its own
        // with it), and puts the list in place whole.
        opener.write(QString("#!/usr/bin/python3\n"
                             "import os\n"
                             "lines = []\n"
                             "for name in os.listdir('/proc/self/fd'):\n"
                             "    fd = int(name)\n"
                             "    try:\n"
                             "        if fd > 2 and os.get_inheritable(fd):\n"
                             "            lines.append('%d -> %s' % (fd, os.readlink('/proc/self/fd/' + name)))\n"
                             "    except OSError:\n"
                             "        pass\n"
                             "with open('%1.part', 'w') as out:\n"
                             "    out.write(''.join(line + '\\n' for line in lines))\n"
                             "os.rename('%1.part', '%1')\n")
                         .arg(record)
                         .toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString document = dir.filePath("notes.rtf");
    QFile(document).open(QIODevice::WriteOnly);

    Termination::watchSignals(*QCoreApplication::instance());

    Terminal terminal;
    ASSERT_FALSE(terminal.slave().isEmpty());
    TermiosSerialPort port;
    ASSERT_TRUE(port.open(terminal.slave()));

    FtpServerProcess server;
    server.addFile("v7f00_0101.bin", fpgaImageFile(40000, 0));
    ASSERT_TRUE(server.start({"--fault", "drip", "--fault-file", "v7f00_0101.bin"}));
    QuietStatus status;
    FTPSessionClass session(&status);
    session.SetLoginInfo(server.server(), "anonymous", "owner@example.org");
    session.SetStatusReporting(true);
    session.SetLocalDirectoryPathName(dir.path());
    session.Logon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.successes > 0; }, kWaitMs)) << "logged on";
    session.SetServerDirectoryPathName("/V7/firmware");
    session.ChangeDir();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.successes > 1; }, kWaitMs)) << "in the firmware directory";
    session.AddFileName("v7f00_0101.bin");
    session.GetSingleFile();
    // The first bytes have come over the data connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.received > 0; }, kWaitMs)) << "the transfer runs";

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    QtPrompts prompts;
    EXPECT_TRUE(prompts.openDocument(document, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, kWaitMs)) << "the opener ran";
    qputenv("PATH", path);
    session.Abort("done");

    EXPECT_EQ(inheritedDescriptors(record, runners), QStringList{});

    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

} // namespace
