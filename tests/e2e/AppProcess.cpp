#include "tests/e2e/AppProcess.h"

#include "tests/support/SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kServerStarts = 2;
constexpr int kConnectWaitMs = 3000;
const QString kScreen = QStringLiteral("1280x1024x24");
// The main window's content below its menu bar, as designed.
constexpr int kDesignHeight = 580;
// An action that brought nothing is repeated after this long: long enough
// for the program to answer one that it took.
constexpr int kRepeatMs = 3000;

// Under AddressSanitizer the program's memory is no measure of its own: the
// shadow memory and the quarantine of freed blocks come on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsTheProgramsOwn = false;
#else
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif
#else
constexpr bool kMemoryIsTheProgramsOwn = true;
#endif

// Asks process to end, and kills it when it does not.
void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// Whether a client reaches the display and finds the screen we asked for.
bool screenReachable(const QString& display)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStringLiteral("xdotool"), {"getdisplaygeometry"});
    if (!xdotool.waitForFinished(2000) || xdotool.exitCode() != 0)
        return false;
    return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed() == QStringLiteral("1280 1024");
}
} // namespace

XServer::XServer(const QString& program, const QStringList& leadingArguments)
{
    for (int attempt = 0; attempt < kServerStarts && m_display.isEmpty(); ++attempt)
        startOnce(program, leadingArguments);
}

bool XServer::startOnce(const QString& program, const QStringList& leadingArguments)
{
    // -displayfd 1 prints the display number it chose. Without -noreset the
    // server resets whenever its last client leaves, such as the check
    // below, and refuses the program that connects at that moment.
    m_process.start(program, leadingArguments
                                 + QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", kScreen});
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Waits for a whole line, so a number still arriving in pieces is not read too early. The
    // state check ends the wait when the server exits.
    while (!m_process.canReadLine() && timer.elapsed() < 10000 && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(200);
    const QString number = QString::fromLatin1(m_process.readLine()).trimmed();
    if (!number.isEmpty()) {
        const QString display = u':' + number;
        timer.restart();
        // The clock is read between probes only: one begun just before 3 s may take 2 s more, so
        // the loop can last about 5 s.
        while (m_process.state() == QProcess::Running && timer.elapsed() < kConnectWaitMs) {
            if (screenReachable(display)) {
                m_display = display;
                return true;
            }
            QThread::msleep(100);
        }
    }
    // QProcess refuses to start while its last process still runs, so the next attempt needs this
    // server gone.
    stop();
    return false;
}

void XServer::stop() { endProcess(m_process); }

XServer::~XServer() { stop(); }

WindowManager::WindowManager(const QString& display)
{
    // openbox runs its start-up command once it manages the display.
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("openbox"), {"--sm-disable", "--startup", "touch " + ready});
    if (!m_process.waitForStarted(5000))
        return;
    m_ready = waitUntil([&] { return QFile::exists(ready); }, 10000);
}

WindowManager::~WindowManager() { endProcess(m_process); }

int windowColours(const QString& display, const QString& window)
{
    QProcess xwd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xwd.setProcessEnvironment(env);
    xwd.start(QStringLiteral("xwd"), {"-silent", "-id", window});
    if (!xwd.waitForFinished(5000) || xwd.exitCode() != 0)
        return 0;
    // An X window dump: a header of big-endian 32-bit fields, the colour
    // map (12 bytes an entry), then the pixels row by row.
    const QByteArray dump = xwd.readAllStandardOutput();
    constexpr int kHeaderFields = 25;
    if (dump.size() < kHeaderFields * 4)
        return 0;
    const auto field = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                  bytesPerLine = field(12), colourMapEntries = field(19);
    if (bitsPerPixel != 32 || bytesPerLine < width * 4)
        return 0;
    const qint64 start = qint64(headerSize) + qint64(colourMapEntries) * 12;
    if (start + qint64(height) * bytesPerLine > dump.size())
        return 0;
    QSet<quint32> colours;
    for (quint32 y = 0; y < height; ++y) {
        const char* row = dump.constData() + start + qint64(y) * bytesPerLine;
        for (quint32 x = 0; x < width; ++x)
            colours.insert(qFromUnaligned<quint32>(row + 4 * x) & 0xffffff);
    }
    return int(colours.size());
}

AppProcess::AppProcess()
{
    QDir().mkpath(configFolder());
    QDir().mkpath(dataFolder());
    QDir().mkpath(m_home.path() + QStringLiteral("/runtime"));
    // The XDG base directory specification demands a runtime folder that only its owner can enter
    // (mode 0700).
    QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

AppProcess::~AppProcess()
{
    // The program has to be gone before m_home is destroyed, because that removes the folders it
    // is using.
    if (running()) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void AppProcess::writePrefs(const QStringList& lines)
{
    QFile f(prefsPath());
    if (f.open(QIODevice::WriteOnly))
        f.write((lines.join(u'\n') + u'\n').toUtf8());
}

QStringList AppProcess::prefsLines() const
{
    QFile f(prefsPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // The closing line feed leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". An
    // empty file splits into one empty piece and so gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool AppProcess::start(const XServer& x)
{
    m_display = x.display();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These paths repeat configFolder(), dataFolder() and the runtime folder made in the
    // constructor; a change to one needs the other.
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_DATA_HOME", m_home.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", m_home.path() + "/runtime");
    env.insert("HOME", m_home.path());
    env.insert("DISPLAY", m_display);
    // Keeps Qt on X11 even when the tester's own session selects Wayland; otherwise the windows
    // would not appear on the private display.
    env.insert("QT_QPA_PLATFORM", "xcb");
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_executable, {});
    return m_process.waitForStarted(5000);
}

QString AppProcess::mainWindowTitle() const
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    xdotool.setProcessEnvironment(env);
    // getwindowname %@ names every window the search found, one per line, and the first line is
    // kept. Without a match the output is empty.
    xdotool.start(QStringLiteral("xdotool"),
                  {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility", "getwindowname", "%@"});
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n').value(0).trimmed();
}

bool AppProcess::waitForTitle(const QString& pattern, int timeoutMs) const
{
    const QRegularExpression re(pattern);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (re.match(mainWindowTitle()).hasMatch())
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString AppProcess::xdotool(const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(5000);
    // Only the first line is kept, so a search with several matches gives one id; untitledWindows
    // uses runXdotool to get them all.
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n').value(0).trimmed();
}

QString AppProcess::mainWindow() const
{
    return xdotool({"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"});
}

QStringList AppProcess::windows() const
{
    return runXdotool(m_display, {"search", "--onlyvisible", "--pid", QString::number(pid())})
        .split(u'\n', Qt::SkipEmptyParts);
}

QStringList AppProcess::untitledWindows() const
{
    QStringList untitled;
    const QString visible = runXdotool(m_display, {"search", "--onlyvisible", "--name", ""});
    for (const QString& id : visible.split(u'\n', Qt::SkipEmptyParts)) {
        if (xdotool({"getwindowname", id}) == QLatin1String("V7 Utility"))
            untitled.append(id);
    }
    return untitled;
}

void AppProcess::pressReturnIn(const QString& window) const
{
    // Without a window manager a new window need not get the focus by itself.
    xdotool({"windowfocus", "--sync", window});
    // Without --window xdotool types through the XTEST extension into the focused window, like a
    // real keyboard; with it, it would send synthetic events that many programs ignore.
    xdotool({"key", "Return"});
}

bool AppProcess::pressReturnInBoxesUntil(const std::function<bool()>& done, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        for (const QString& window : untitledWindows())
            pressReturnIn(window);
        QThread::msleep(500);
    }
    return true;
}

int AppProcess::menuHeight(const QString& window) const
{
    const QString shell = runXdotool(m_display, {"getwindowgeometry", "--shell", window});
    return shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt() - kDesignHeight;
}

void AppProcess::clickInMainWindow(int x, int y) const
{
    const QString window = mainWindow();
    xdotool({"mousemove", "--window", window, QString::number(x), QString::number(menuHeight(window) + y), "click", "1"});
}

void AppProcess::dragInMainWindow(int fromX, int fromY, int toX, int toY) const
{
    const QString window = mainWindow();
    const int top = menuHeight(window);
    xdotool({"mousemove", "--window", window, QString::number(fromX), QString::number(top + fromY), "mousedown", "1",
             "mousemove", "--window", window, QString::number(toX), QString::number(top + toY), "mouseup", "1"});
}

QString AppProcess::waitForWindow(const QString& pattern, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const QString id = xdotool({"search", "--onlyvisible", "--name", pattern});
        if (!id.isEmpty())
            return id;
        QThread::msleep(100);
    }
    return {};
}

bool AppProcess::waitForNoWindow(const QString& pattern, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (xdotool({"search", "--onlyvisible", "--name", pattern}).isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

int AppProcess::terminate(int timeoutMs)
{
    if (running())
        m_process.terminate();
    return waitForExit(timeoutMs);
}

int AppProcess::waitForExit(int timeoutMs)
{
    // waitForFinished returns false for a process that has already ended, so running() is asked
    // first; otherwise a finished program would be reported as -1, the value for a kill or a
    // crash.
    if (running() && !m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(3000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

qint64 AppProcess::peakMemoryKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
    if (!running() || !status.open(QIODevice::ReadOnly))
        return -1;
    // "VmHWM:     42000 kB"
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

::testing::AssertionResult AppProcess::peakMemoryBelow(qint64 limitKiB) const
{
    const qint64 peakKiB = peakMemoryKiB();
    if (peakKiB <= 0)
        return ::testing::AssertionFailure() << "the peak memory cannot be read";
    if (kMemoryIsTheProgramsOwn && peakKiB >= limitKiB)
        return ::testing::AssertionFailure() << "peak " << peakKiB / 1024 << " MiB";
    return ::testing::AssertionSuccess();
}

void AppProcess::useCopyWithoutResources()
{
    const QString bin = m_home.path() + QStringLiteral("/bare/bin/");
    QDir().mkpath(bin);
    QDir().mkpath(m_home.path() + QStringLiteral("/bare/share/v7utility"));
    // start runs whatever m_executable names, so this function has to be called before it.
    // QFile::copy carries the execute permission over.
    m_executable = bin + QStringLiteral("v7utility");
    QFile::copy(QStringLiteral(V7UTILITY_PATH), m_executable);
}

int AppProcess::pressReturnUntilExit(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    while (running() && timer.elapsed() < timeoutMs) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), {"key", "Return"});
        xdotool.waitForFinished(3000);
        // Paces the keys at about three a second and, with no event loop running here, also lets
        // QProcess notice the exit.
        m_process.waitForFinished(300);
    }
    return waitForExit(1000);
}

void EndToEndFixture::SetUp()
{
    // x is a member and has made its start attempts before SetUp runs. GTEST_SKIP returns from
    // SetUp, and the test body does not run.
    if (!x.running())
        GTEST_SKIP() << "no X server (Xvfb) here";
    link = SimProcess::devLinkName(QString::fromLatin1(m_linkStem));
    if (link.isEmpty())
        GTEST_SKIP() << "/dev is not writable here";
}

bool EndToEndFixture::startOnLink(AppProcess& app, const QStringList& settings)
{
    // Drops "/dev/": "/dev/ttyX" becomes "ttyX".
    const QString portName = link.mid(5);
    app.writePrefs(QStringList{QStringLiteral("First"), QStringLiteral("1"), QStringLiteral("PortName"), portName}
                   + settings);
    return app.start(x) && app.waitForTitle(QStringLiteral("on %1 at 38400 bit/s$").arg(portName), 30000);
}

QString runOnDisplay(const QString& display, const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString runXdotool(const QString& display, const QStringList& args)
{
    return runOnDisplay(display, QStringLiteral("xdotool"), args).trimmed();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The clock is read between calls only, so a slow condition can overrun the limit by its own
    // duration.
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return false;
}

::testing::AssertionResult clickMainWindow(const QString& display, int designX, int designY)
{
    // A search can come back empty while another window is going away (a
    // dialog that has just been answered): look again.
    QString window;
    const bool found = waitUntil(
        [&] {
            window = runXdotool(display, {"search", "--onlyvisible", "--name", "^Tarvonix V7 Utility"})
                         .split(u'\n').value(0);
            return !window.isEmpty();
        },
        5000);
    if (!found)
        return ::testing::AssertionFailure() << "no main window";
    const QString shell = runXdotool(display, {"getwindowgeometry", "--shell", window});
    const int menuHeight = shell.section("HEIGHT=", 1).section(u'\n', 0, 0).toInt() - 580;
    if (menuHeight <= 0)
        return ::testing::AssertionFailure() << "no menu bar above the content: " << shell.toStdString();
    runXdotool(display, {"mousemove", "--window", window, QString::number(designX), QString::number(menuHeight + designY),
                         "click", "1"});
    return ::testing::AssertionSuccess();
}

bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        action();
        if (waitUntil(done, int(qMin<qint64>(kRepeatMs, timeoutMs - timer.elapsed()))))
            return true;
    }
    return done();
}

HeldPort::HeldPort(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

void HeldPort::release()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}
