#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/SerialPortList.h"
#include "core/TermiosSerialPort.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real clock, adding up the waiting the code asks of it: what a wait
// may take, whatever the machine's load makes of it.
class CountingClock : public RealClock {
public:
    void sleepMs(int ms) override
    {
        askedMs += qMax(0, ms);
        RealClock::sleepMs(ms);
    }
    void pauseProcessingEvents(int ms) override
    {
        askedMs += qMax(0, ms);
        RealClock::pauseProcessingEvents(ms);
    }
    void waitForInput(SerialPort& port, int ms, bool processingEvents, const std::function<bool()>& ready) override
    {
        askedMs += qMax(0, ms);
        RealClock::waitForInput(port, ms, processingEvents, ready);
    }

    qint64 askedMs = 0;
};

// The device link over a real pseudo-terminal through the real serial layer,
// in real time.
class SerialPtyTest : public ::testing::Test {
protected:
    // Leaves the port closed, because its path is known only once a test has started its
    // simulator.
    void SetUp() override
    {
        resetModules();
        Platform::setClock(&clock);
        Platform::setPrompts(&prompts);
        Platform::setSerial(&port);
        Globals.statusSink = &sink;
        Globals.m_FirmwareStatus = "Unknown";
    }
    void TearDown() override
    {
        // Closed while the clock, the prompts and the sink are still registered; they are taken
        // out afterwards.
        port.close();
        Platform::setSerial(nullptr);
        Platform::setPrompts(nullptr);
        Platform::setClock(nullptr);
        Globals.statusSink = nullptr;
    }

    // False both when the simulator did not start and when its terminal could not be opened, so
    // callers assert on it.
    bool start(SimProcess& sim)
    {
        if (!sim.started())
            return false;
        return port.open(sim.ptyPath());
    }

    CountingClock clock;
    ScriptedPrompts prompts;
    RecordingSink sink;
    TermiosSerialPort port;
};

TEST_F(SerialPtyTest, SpeedSearchFindsASlowerDevice)
{
    SimProcess sim({"--baud", "19200"});
    ASSERT_TRUE(start(sim));
    EXPECT_TRUE(RadioState.SenseStatus(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals.m_dwBaudRate, 19200);
    EXPECT_EQ(port.baudRate(), 19200);
    sim.stop();
    EXPECT_EQ(sim.record(), (QStringList{"38400:;=", "19200:;="}));
}

TEST_F(SerialPtyTest, BootLoaderIsRecognised)
{
    SimProcess sim({"--bootloader"});
    ASSERT_TRUE(start(sim));
    EXPECT_TRUE(RadioState.SenseStatus(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "BootLoader");
}

TEST_F(SerialPtyTest, RevisionsAreReadAfterRetries)
{
    // Five error replies and then a proper one make six writes of "#RVM;". The SVGA value 99.99
    // means absent, so the FPGA revisions become "N/A" without being read.
    SimProcess sim({"--errors", "5", "--value", "#RVM;=01.36", "--value", "#RVS;=99.99"});
    ASSERT_TRUE(start(sim));
    EXPECT_TRUE(RadioState.Refresh(0));
    EXPECT_EQ(Globals.m_strMcuVersion, "01.36");
    EXPECT_EQ(Globals.m_strSVGAVersion, "N/A");
    EXPECT_EQ(Globals.m_strFPGA0Version, "N/A");
    sim.stop();
    EXPECT_EQ(sim.record().count("38400:#RVM;"), 6);
}

TEST_F(SerialPtyTest, SilentDeviceLeavesTheLinkUnknown)
{
    SimProcess sim({"--silent"});
    ASSERT_TRUE(start(sim));
    EXPECT_FALSE(RadioState.SenseStatus(1));
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    // The search ends at its lowest speed and the port is left there.
    EXPECT_EQ(port.baudRate(), 4800);
}

TEST_F(SerialPtyTest, DeviceThatVanishesLeavesAClosedPort)
{
    SimProcess sim({});
    ASSERT_TRUE(start(sim));
    EXPECT_TRUE(RadioState.SenseStatus(1));
    QStringList wentAway;
    QObject::connect(&port, &SerialPort::wentAway, [&](const QString& path) { wentAway << path; });
    sim.vanish();
    // Ten refresh retries would wait for seconds; on a port that is gone none
    // run, and the waiting asked for stays below one second.
    constexpr qint64 kSecondMs = 1000;
    clock.askedMs = 0;
    EXPECT_FALSE(RadioState.Refresh(10));
    EXPECT_LT(clock.askedMs, kSecondMs) << "milliseconds of waiting asked for";
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.gone());
    EXPECT_EQ(wentAway, QStringList{sim.ptyPath()});
    EXPECT_EQ(Globals.m_FirmwareStatus, "Unknown");
    EXPECT_TRUE(port.readAll().isEmpty());
}

TEST_F(SerialPtyTest, DataAvailableComesFromTheEventLoop)
{
    SimProcess sim({});
    ASSERT_TRUE(start(sim));
    int notices = 0;
    QObject::connect(&port, &SerialPort::dataAvailable, [&] { ++notices; });
    port.write(";=");
    // Long enough for the answer to arrive but short enough to process no events, so the bytes are
    // waiting and no notice has been given.
    clock.sleepMs(100);
    EXPECT_EQ(notices, 0) << "nothing is delivered inside a blocking wait";
    QElapsedTimer timer;
    timer.start();
    // Pauses let the event loop run. The 2 s bound keeps a notice that does not come from hanging
    // the test.
    while (notices == 0 && timer.elapsed() < 2000)
        clock.pauseProcessingEvents(10);
    EXPECT_GE(notices, 1);
    EXPECT_EQ(port.readAll(), "V7") << "the handler left the bytes for the reader";
}

// Bytes that arrive while no handler takes them are kept only up to a
// bound, the newest of them; a reader that takes them as they come loses
// none, nor does one that takes a small portion per notice: what it leaves
// is announced again, and the notices stop once all is read.
TEST_F(SerialPtyTest, BytesNobodyTakesAreKeptOnlyUpToTheBound)
{
    constexpr int kPortion = 1000;
    constexpr int kFlood = 300'000;
    SimProcess sim({"--flood", QString("#F;=%1").arg(kFlood)});
    ASSERT_TRUE(start(sim));
    QByteArray flood(kFlood, Qt::Uninitialized);
    for (int i = 0; i < kFlood; ++i)
        flood[i] = char(i & 0xFF);

    // Whether the notices came to rest.
    const auto arrivals = [&](const std::function<void()>& onData) {
        int notices = 0;
        const QMetaObject::Connection c = QObject::connect(&port, &SerialPort::dataAvailable, [&] {
            ++notices;
            onData();
        });
        port.write("#F;");
        // Until the device has been quiet for a while.
        int seen = -1;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && (notices == 0 || notices != seen)) {
            seen = notices;
            clock.pauseProcessingEvents(300);
        }
        QObject::disconnect(c);
        return notices == seen;
    };

    EXPECT_TRUE(arrivals([] {}));
    EXPECT_EQ(port.bytesAvailable(), SerialPort::kUnreadLimit);
    EXPECT_TRUE(port.readAll() == flood.right(SerialPort::kUnreadLimit)) << "the newest bytes are kept";

    QByteArray taken;
    EXPECT_TRUE(arrivals([&] { taken += port.readAll(); }));
    EXPECT_TRUE(taken == flood) << taken.size() << " bytes taken";

    QByteArray portions;
    EXPECT_TRUE(arrivals([&] { portions += port.read(kPortion); }));
    EXPECT_TRUE(portions == flood) << portions.size() << " bytes taken";
}

TEST_F(SerialPtyTest, LinkedTerminalIsListedAndOpenedByItsPath)
{
    const QString link = SimProcess::devLinkName("ttyV7test");
    if (link.isEmpty())
        GTEST_SKIP() << "/dev is not writable here";
    SimProcess sim({}, link);
    ASSERT_TRUE(sim.started());
    const QList<SerialPortEntry> ports = SerialPortList::ports();
    const auto it = std::find_if(ports.begin(), ports.end(),
                                 [&](const SerialPortEntry& e) { return e.path == link; });
    ASSERT_NE(it, ports.end());
    // The listed name is the path without its first five characters, "/dev/".
    EXPECT_EQ(it->name, link.mid(5));
    ASSERT_TRUE(port.open(link));
    EXPECT_TRUE(RadioState.SenseStatus(1));
}

// Of the six links only the one to /dev/tty may be listed. ttyD reaches the multiplexer through
// ttyC, so a link has to be followed to its end, and a dangling link is left out.
TEST(SerialPortListTest, OnlyLinksToTerminalsAreListed)
{
    QTemporaryDir dir;
    // The pseudo-terminal multiplexer is not a terminal line, under either
    // of its names and however it is reached.
    const struct {
        const char* name;
        QString target;
    } links[] = {
        {"notATerminal", "/dev/null"},
        {"ttyB", "/dev/tty"},
        {"ttyA", "/dev/ptmx"},
        {"ttyC", "/dev/pts/ptmx"},
        {"ttyD", dir.filePath("ttyC")},
        {"dangling", dir.filePath("gone")},
    };
    for (const auto& link : links)
        ASSERT_TRUE(QFile::link(link.target, dir.filePath(link.name))) << link.name;
    QStringList names;
    for (const SerialPortEntry& e : SerialPortList::ports(dir.path())) {
        // Entries from outside the temporary directory are ignored, since they depend on the
        // machine.
        if (e.path.startsWith(dir.path()))
            names.append(e.name);
    }
    EXPECT_EQ(names, QStringList{"ttyB"});
}

// A port is opened for this program alone: a second open (another program,
// or a second copy of this one) is refused with its reason, and the port is
// free again once closed.
TEST_F(SerialPtyTest, PortHeldElsewhereIsRefusedWithItsReason)
{
    SimProcess sim({});
    ASSERT_TRUE(start(sim));
    EXPECT_TRUE(port.openError().isEmpty());
    TermiosSerialPort other;
    EXPECT_FALSE(other.open(sim.ptyPath()));
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(other.openError(), sim.ptyPath() + ": the port is in use by another program (Device or resource "
                                                 "busy). Close that program and try again.");
    // The caller's heading goes on a line of its own above the reason.
    EXPECT_EQ(other.openFailureText("Error opening serial port"),
              "Error opening serial port\n" + other.openError());

    // Later opens of the terminal are kept out too (root passes regardless).
    const int raw = ::open(QFile::encodeName(sim.ptyPath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // A process with enough privilege can open the terminal in spite of the exclusive mode, so the
    // flag itself is queried. For anyone else the open fails with EBUSY.
    if (raw >= 0) {
        int exclusive = 0;
        EXPECT_EQ(::ioctl(raw, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        ::close(raw);
    } else {
        EXPECT_EQ(errno, EBUSY);
    }

    // The first one still talks to the device; once it closes, the port is free.
    EXPECT_TRUE(RadioState.SenseStatus(1));
    port.close();
    // The same object that was refused before can now open the port, and its earlier error text is
    // gone.
    EXPECT_TRUE(other.open(sim.ptyPath()));
    EXPECT_TRUE(other.openError().isEmpty());
}

TEST_F(SerialPtyTest, OpenFailuresNameThePathTheReasonAndTheFix)
{
    EXPECT_FALSE(port.open("/dev/ttyNoSuchPort"));
    EXPECT_EQ(port.openError(), "/dev/ttyNoSuchPort: No such file or directory.");
    EXPECT_FALSE(port.open("/dev/null"));
    EXPECT_EQ(port.openError(), "/dev/null: this is not a serial port.");
}

// A refused open advises joining the device's group only where that helps:
// the group may read and write the device, and it is not root's. Otherwise
// the advice names the owner and the mode and points to the manual's rule.
struct PermissionCase {
    const char* name;
    mode_t mode;
    bool rootGroup;
    bool joinGroup; // the advice is to join the device's group
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class PermissionAdviceTest : public ::testing::TestWithParam<PermissionCase> {};

const char kUdevAdvice[] = "A udev rule with GROUP=\"dialout\", MODE=\"0660\" (see the help page \"Serial ports on "
                           "Linux\") gives it to the group \"dialout\"; add your user to that group, then log out "
                           "and back in.";

TEST_P(PermissionAdviceTest, NamesAFixThatWorks)
{
    const PermissionCase& c = GetParam();
    // A group other than root's that this process may give a file to.
    const struct group* dialout = ::getgrnam("dialout");
    const gid_t other = geteuid() == 0 && dialout ? dialout->gr_gid : getegid();
    const gid_t gid = c.rootGroup ? 0 : other;
    if (gid == 0 && !c.rootGroup)
        GTEST_SKIP() << "no group but root's to give the device to";
    QTemporaryDir dir;
    const QString path = dir.filePath("ttyUSB0");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray native = QFile::encodeName(path);
    if (::chown(native.constData(), uid_t(-1), gid) != 0)
        GTEST_SKIP() << "cannot give the file to group " << gid;
    ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
    const QString group = QString::fromLocal8Bit(::getgrgid(gid)->gr_name);

    const QString text = TermiosSerialPort::describeOpenFailure(path, EACCES);
    if (c.joinGroup) {
        EXPECT_EQ(text, path + ": Permission denied.\nTo use this port, add your user to the group \"" + group
                            + "\" that owns it (for example: sudo usermod -a -G " + group
                            + " $USER), then log out and back in.");
    } else {
        const QString owner = QString::fromLocal8Bit(::getpwuid(geteuid())->pw_name);
        EXPECT_EQ(text, path + ": Permission denied.\nIt belongs to the user \"" + owner + "\" and the group \"" + group
                            + "\" with mode " + QString::number(c.mode, 8).rightJustified(4, u'0')
                            + ", so joining that group is no fix. " + kUdevAdvice);
    }
    EXPECT_FALSE(text.contains("usermod -a -G root"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PermissionAdviceTest,
                         ::testing::Values(PermissionCase{"groupMayReadAndWrite", 0660, false, true},
                                           PermissionCase{"groupMayOnlyWrite", 0620, false, false},
                                           PermissionCase{"ownerAlone", 0600, false, false},
                                           PermissionCase{"ownerAloneInRootsGroup", 0600, true, false},
                                           PermissionCase{"rootsGroupMayReadAndWrite", 0660, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PermissionAdvice, ADeviceThatCannotBeExaminedGetsTheReadmesRule)
{
    EXPECT_EQ(TermiosSerialPort::describeOpenFailure("/dev/ttyGone", EACCES),
              QString("/dev/ttyGone: Permission denied.\n") + kUdevAdvice);
}

} // namespace
