#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// Runs program on the display; returns its standard output as it is.
QString runOnDisplay(const QString& display, const QString& program, const QStringList& args);
// Runs xdotool on the display; returns its output without the line end.
QString runXdotool(const QString& display, const QStringList& args);
// Polls condition every 100 ms until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);
// Does action, and again every few seconds, until done() holds: a click that
// comes while an operation is still ending is refused with a beep, and one
// on a button that has just changed its meaning does the old thing. False
// when the time is up first.
bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& done, int timeoutMs);
// Clicks the main window at a design place of its content, below the menu
// bar (the design height of the content is 580).
::testing::AssertionResult clickMainWindow(const QString& display, int designX, int designY);

// A private X server for the real program's windows. The display number
// the server reports counts only once a client has connected to it and found
// its screen; otherwise the server is started again.
class XServer {
public:
    // program and its leading arguments stand in for Xvfb in the fixture's own test.
    explicit XServer(const QString& program = QStringLiteral("Xvfb"), const QStringList& leadingArguments = {});
    ~XServer();
    bool running() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    bool startOnce(const QString& program, const QStringList& leadingArguments);
    void stop();

    QProcess m_process;
    QString m_display;
};

// A window manager (openbox) on the display, as a desktop has one: windows
// are mapped and exposed through it, later than on a bare server.
class WindowManager {
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    // Whether it runs and has taken the display.
    bool running() const { return m_ready; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

// The number of colours in a window's content as the X server holds it
// (what the screen shows there); 0 when it cannot be read.
int windowColours(const QString& display, const QString& window);

// The real v7utility executable with its own home folders.
class AppProcess {
public:
    AppProcess();
    ~AppProcess();

    QString configFolder() const { return m_home.path() + QStringLiteral("/config/"); }
    QString dataFolder() const { return m_home.path() + QStringLiteral("/data/"); }
    QString prefsPath() const { return configFolder() + QStringLiteral("V7UtilPrefs"); }
    // Writes the settings file as name and value lines.
    void writePrefs(const QStringList& lines);
    QStringList prefsLines() const;

    // Runs a copy of the program that has no carried files beside it.
    void useCopyWithoutResources();
    // Starts the program on the given X server.
    bool start(const XServer& x);
    // Presses Return in the focused window until the program ends; returns its exit code.
    int pressReturnUntilExit(int timeoutMs);
    // The title of the program's main window, empty when none is shown.
    QString mainWindowTitle() const;
    bool waitForTitle(const QString& pattern, int timeoutMs) const;
    // Runs xdotool on the program's display; returns its first line of output.
    QString xdotool(const QStringList& arguments) const;
    // The id of the visible main window, empty when none is shown.
    QString mainWindow() const;
    // The ids of the program's visible windows, menus and boxes included.
    QStringList windows() const;
    // The ids of the visible windows without a title of their own (message
    // boxes, the start-up notice), which the desktop names after the program.
    QStringList untitledWindows() const;
    // Gives a window the keyboard focus and presses Return in it.
    void pressReturnIn(const QString& window) const;
    // Presses Return in each untitled window (message boxes, the notice)
    // about twice a second until done() holds: a key can miss a window
    // that has only just appeared. False when the time is up first.
    bool pressReturnInBoxesUntil(const std::function<bool()>& done, int timeoutMs) const;
    // Clicks at a point of the main window given in its design coordinates,
    // which start below the menu bar.
    void clickInMainWindow(int x, int y) const;
    // Presses the left button at one such point and lets it go at another,
    // as a drag that selects text.
    void dragInMainWindow(int fromX, int fromY, int toX, int toY) const;
    // The id of the visible window whose title matches pattern, empty when
    // none appears in time.
    QString waitForWindow(const QString& pattern, int timeoutMs) const;
    // Whether no visible window matches pattern within the time.
    bool waitForNoWindow(const QString& pattern, int timeoutMs) const;
    // Asks the program to end as a session logout would; returns its exit code.
    int terminate(int timeoutMs = 20000);
    int waitForExit(int timeoutMs);
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // The most memory the program has held at once so far (VmHWM), in KiB;
    // -1 when it cannot be read.
    qint64 peakMemoryKiB() const;
    // Whether that peak is below limitKiB; under AddressSanitizer, whose
    // shadow memory and quarantine come on top, only whether it can be read.
    ::testing::AssertionResult peakMemoryBelow(qint64 limitKiB) const;

private:
    // How far the content lies below the window's top.
    int menuHeight(const QString& window) const;

    QTemporaryDir m_home;
    QProcess m_process;
    QString m_display;
    QString m_executable = QStringLiteral(V7UTILITY_PATH);
};

// A terminal held as this program holds its port (exclusive and locked), as
// another program would hold it, until release() or the end.
class HeldPort {
public:
    explicit HeldPort(const QString& path);
    ~HeldPort() { release(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

// The real program against the simulator on a pseudo-terminal linked into
// /dev, under a private X server; skipped where either is not possible.
class EndToEndFixture : public ::testing::Test {
protected:
    explicit EndToEndFixture(const char* linkStem) : m_linkStem(linkStem) {}
    void SetUp() override;
    // Starts app with the agreement accepted, the linked port and the given
    // name and value lines as its settings; true once it has read the device.
    bool startOnLink(AppProcess& app, const QStringList& settings);

    XServer x;
    QString link;

private:
    const char* m_linkStem;
};
