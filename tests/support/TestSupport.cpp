#include "tests/support/TestSupport.h"

#include "app/Termination.h"
#include "config/ConfigProgressView.h"
#include "config/SaveRestoreV7Config.h"
#include "core/DeviceOperation.h"
#include "core/EasyPrefs.h"
#include "core/Platform.h"
#include "core/RadioState.h"
#include "core/ReplyWait.h"
#include "core/SerialPortList.h"
#include "core/VersionedFilename.h"
#include "firmware/FTP.h"
#include "loader/FPGALoader.h"
#include "loader/LoadView.h"
#include "loader/MCULoader.h"
#include "loader/SVGALoader.h"
#include "tester/ImagePage.h"
#include "ui/UniHelpEngine.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

void ScriptedPrompts::messageBox(const QString& text)
{
    // Recorded before the callback runs, so the callback already finds this message in the list.
    messages.append(text);
    if (onMessageBox)
        onMessageBox(text);
}

MessageDialogButton ScriptedPrompts::cautionDialog(const QString& message, const QString&,
                                                   const QString& actionCaption, const QString& cancelCaption,
                                                   EscapeAnswer)
{
    cautionMessages.append(message);
    bool cancel = false;
    if (!cautionAnswers.empty()) {
        cancel = cautionAnswers.front();
        cautionAnswers.pop_front();
    }
    return {cancel ? cancelCaption : actionCaption, cancel};
}

bool ScriptedPrompts::openDocument(const QString& path, std::function<void()> notOpened)
{
    openedDocuments.append(path);
    // The callback runs at once, before the caller gets the false result.
    if (!desktopOpens && notOpened)
        notOpened();
    return desktopOpens;
}

bool ScriptedPrompts::openUrl(const QUrl& url, std::function<void()> notOpened)
{
    openedUrls.append(url);
    if (!desktopOpens && notOpened)
        notOpened();
    return desktopOpens;
}

namespace {
// The open, save and folder dialogs draw from one queue, so answers must be queued in the order
// the dialogs come up. An empty queue gives a null string.
QString nextAnswer(std::deque<QString>& answers)
{
    if (answers.empty())
        return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

QString ScriptedPrompts::openFileDialog(const QString& title, const QString& startFolder, const QString& filter)
{
    fileDialogs.append({QStringLiteral("open"), title, startFolder, filter});
    return nextAnswer(fileDialogAnswers);
}

QString ScriptedPrompts::saveFileDialog(const QString& title, const QString& startFolder,
                                        const QString& suggestedName, const QString&)
{
    fileDialogs.append({QStringLiteral("save"), title, startFolder, suggestedName});
    return nextAnswer(fileDialogAnswers);
}

QString ScriptedPrompts::folderDialog(const QString& title, const QString& startFolder)
{
    fileDialogs.append({QStringLiteral("folder"), title, startFolder, QString()});
    return nextAnswer(fileDialogAnswers);
}

void RecordingSink::UpdateTimeStamp()
{
    // Eight characters of time and one space make the nine that messages() cuts off again.
    Globals.mTIMESTAMP = Platform::clock().localDateTime().toString(QStringLiteral("HH:mm:ss")) + u' ';
}

void RecordingSink::SetStatus()
{
    UpdateTimeStamp();
    // Outside a firmware load the status goes to mainLog alone. During a load it goes to
    // loadingLog, and to mainLog too if m_UpdateStatusField is set.
    if (!Globals.m_loadingfirmware || Globals.m_UpdateStatusField)
        mainLog.append(Globals.mTIMESTAMP + Globals.m_StatusMsg);
    if (Globals.m_loadingfirmware)
        loadingLog.append(Globals.m_StatusMsg);
}

QStringList RecordingSink::messages() const
{
    QStringList out;
    for (const QString& line : mainLog)
        out.append(line.mid(9));
    return out;
}

void resetModules()
{
    Globals = GlobalsModule{};
    RadioState = RadioStateModule{};
    EasyPrefs = EasyPrefsModule{};
    VersionedFilename = VersionedFilenameModule{};
    MCULoader = MCULoaderModule{};
    SVGALoader = SVGALoaderModule{};
    FPGALoader = FPGALoaderModule{};
    FTP = FTPModule();
    ImagePage = ImagePageModule{};
    SaveRestoreV7Config = SaveRestoreV7ConfigModule{};
    UniHelpGlobals = UniHelpGlobalsModule{};
    DeviceOperation::reset();
    ReplyWait::reset();
    Termination::reset();
    Platform::reset();
    SerialPortList::setSystemPortsProvider(nullptr);
    setLoadView(nullptr);
    setConfigProgress(nullptr);
}

void DeviceTest::SetUp()
{
    // Must come first: it replaces Globals, which would drop the sink set below, and resets
    // Platform.
    resetModules();
    device = std::make_unique<V7Device>();
    port = std::make_unique<SimulatedPort>(*device, clock);
    Platform::setClock(&clock);
    Platform::setPrompts(&prompts);
    Platform::setSerial(port.get());
    Globals.statusSink = &sink;
}

void DeviceTest::TearDown()
{
    // Platform and Globals outlive the fixture, so they must not keep pointers to its members.
    Platform::setSerial(nullptr);
    Platform::setPrompts(nullptr);
    Platform::setClock(nullptr);
    Globals.statusSink = nullptr;
}

void DeviceTest::openPort() { ASSERT_TRUE(port->open(QStringLiteral("/dev/ttyV7sim"))); }

namespace {
QString wireEntry(const V7Device::WireChunk& chunk)
{
    return QStringLiteral("%1:%2").arg(chunk.baud).arg(QString::fromLatin1(chunk.bytes));
}
} // namespace

QStringList DeviceTest::wireLog() const
{
    QStringList out;
    for (const V7Device::WireChunk& chunk : device->wire())
        out.append(wireEntry(chunk));
    return out;
}

TerminationSignal::TerminationSignal(VirtualClock& clock, const V7Device& device, const QString& write, int delayMs)
    : m_clock(clock), m_device(device)
{
    Termination::watchSignals(*QCoreApplication::instance());
    clock.setOnAdvance([this, write, delayMs] {
        if (raised())
            return;
        const QList<V7Device::WireChunk>& wire = m_device.wire();
        const auto first = std::find_if(wire.begin(), wire.end(), [&](const V7Device::WireChunk& chunk) {
            return wireEntry(chunk).startsWith(write);
        });
        if (first == wire.end() || m_clock.microseconds() < first->timeUs + qint64(delayMs) * 1000)
            return;
        m_writesBefore = wire.size();
        m_atUs = m_clock.microseconds();
        ::raise(SIGTERM);
    });
}

TerminationSignal::~TerminationSignal()
{
    m_clock.setOnAdvance(nullptr);
    if (raised())
        requestRuns();
}

QStringList TerminationSignal::writesAfter() const
{
    QStringList out;
    const QList<V7Device::WireChunk>& wire = m_device.wire();
    for (qsizetype i = qMax<qsizetype>(m_writesBefore, 0); i < wire.size(); ++i)
        out.append(wireEntry(wire[i]));
    return out;
}

bool TerminationSignal::requestRuns()
{
    constexpr int kEventLoopMs = 5000;
    return QTest::qWaitFor([] { return Termination::requested(); }, kEventLoopMs);
}

TemporaryHome::TemporaryHome()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldData(qgetenv("XDG_DATA_HOME"))
{
    QDir().mkpath(config());
    QDir().mkpath(data());
    // The initializer list has read the old values by now; from here on the whole process sees the
    // temporary folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/data")));
}

TemporaryHome::~TemporaryHome()
{
    // A variable that was unset before comes back empty, which the XDG base directory rules treat
    // alike.
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_DATA_HOME", m_oldData);
}

TestFifo::TestFifo(const QString& path, const QByteArray& bytes) : m_path(QFile::encodeName(path)), m_bytes(bytes)
{
    EXPECT_EQ(::mkfifo(m_path.constData(), 0644), 0) << path.toStdString();
    m_feeder = std::thread([this] {
        // A reader that gives up early must not end the test with SIGPIPE.
        sigset_t pipe;
        // With the signal blocked in this thread, write() fails with EPIPE instead, and that ends
        // the inner loop.
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // A non-blocking open for writing fails at once while nobody reads, so the loop keeps
        // checking m_stop instead of hanging in open().
        while (!m_stop) {
            // Opens only while a reader holds the other end.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            struct stat st {};
            // Something else in the FIFO's place is left as it is.
            if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
                ::close(fd);
            } else if (fd >= 0) {
                qsizetype written = 0;
                while (written < m_bytes.size() && !m_stop) {
                    const ssize_t n = ::write(fd, m_bytes.constData() + written, size_t(m_bytes.size() - written));
                    // A write may take just part of the bytes, and a full pipe gives EAGAIN, which
                    // is tried again after 5 ms. Other errors end this round.
                    if (n > 0)
                        written += n;
                    else if (n < 0 && errno != EAGAIN)
                        break;
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                ::close(fd);
            }
            // Gives the reader time to see the end of file and close; reopening at once could hand
            // it the bytes a second time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

TestFifo::~TestFifo()
{
    // Set before the join, as the feeder loops until it sees this flag.
    m_stop = true;
    m_feeder.join();
    ::unlink(m_path.constData());
}

int makeFolderAsAUser(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0)
        return EEXIST;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) == 0 && !(st.st_mode & S_IWUSR))
        return EACCES;
    return ::mkdir(name.constData(), 0777) == 0 ? 0 : errno;
}

void PrintTo(NameLeadsTo kind, std::ostream* os)
{
    switch (kind) {
    case NameLeadsTo::LinkToFifo: *os << "LinkToAFifo"; break;
    case NameLeadsTo::LinkToDevice: *os << "LinkToADeviceNode"; break;
    case NameLeadsTo::Fifo: *os << "AFifo"; break;
    case NameLeadsTo::Folder: *os << "AFolder"; break;
    case NameLeadsTo::LinkToRegularFile: *os << "LinkToARegularFile"; break;
    }
}

std::string nameKindTestName(const ::testing::TestParamInfo<NameLeadsTo>& info)
{
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
}

namespace {
const QByteArray kEarlierContent = "earlier content\n";
}

NodeUnderName::NodeUnderName(NameLeadsTo kind, const QString& path) : m_kind(kind), m_path(path)
{
    const bool linked = kind == NameLeadsTo::LinkToFifo || kind == NameLeadsTo::LinkToDevice
        || kind == NameLeadsTo::LinkToRegularFile;
    m_target = linked ? m_elsewhere.filePath(QStringLiteral("target")) : path;
    const QByteArray target = QFile::encodeName(m_target);
    switch (kind) {
    case NameLeadsTo::LinkToFifo:
    case NameLeadsTo::Fifo:
        if (::mkfifo(target.constData(), 0644) != 0)
            m_notMade = QStringLiteral("mkfifo: ") + QString::fromLocal8Bit(std::strerror(errno));
        else
            m_reader = ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        break;
    case NameLeadsTo::LinkToDevice: {
        struct stat null {};
        if (::geteuid() != 0)
            m_notMade = QStringLiteral("only root makes device nodes");
        else if (::stat("/dev/null", &null) != 0 || ::mknod(target.constData(), S_IFCHR | 0666, null.st_rdev) != 0)
            m_notMade = QStringLiteral("mknod: ") + QString::fromLocal8Bit(std::strerror(errno));
        break;
    }
    case NameLeadsTo::Folder:
        if (!QDir().mkpath(m_target))
            m_notMade = QStringLiteral("the folder was not made");
        break;
    case NameLeadsTo::LinkToRegularFile: {
        QFile file(m_target);
        if (!file.open(QIODevice::WriteOnly) || file.write(kEarlierContent) != kEarlierContent.size())
            m_notMade = file.errorString();
        break;
    }
    }
    if (m_notMade.isEmpty() && linked && !QFile::link(m_target, path))
        m_notMade = QStringLiteral("the link was not made");
    struct stat st {};
    if (m_notMade.isEmpty() && ::lstat(target.constData(), &st) == 0) {
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_type = st.st_mode & S_IFMT;
    }
}

NodeUnderName::~NodeUnderName()
{
    if (m_reader >= 0)
        ::close(m_reader);
    // Whatever is under the name now goes, so that the next case finds it free.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            QDir(m_path).removeRecursively();
        else
            ::unlink(name.constData());
    }
}

::testing::AssertionResult NodeUnderName::leftAsItWas() const
{
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st {};
    if (m_target != m_path) {
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return ::testing::AssertionFailure() << "the name is no longer a link";
        if (QFileInfo(m_path).symLinkTarget() != m_target)
            return ::testing::AssertionFailure() << "the link leads elsewhere";
    }
    if (::lstat(QFile::encodeName(m_target).constData(), &st) != 0)
        return ::testing::AssertionFailure() << "the node is gone";
    if ((st.st_mode & S_IFMT) != m_type || st.st_ino != m_inode || st.st_dev != m_device)
        return ::testing::AssertionFailure() << "another file took the node's place (mode "
                                             << QString::number(st.st_mode, 8).toStdString() << ")";
    if (m_reader >= 0) {
        char byte = 0;
        if (::read(m_reader, &byte, 1) > 0)
            return ::testing::AssertionFailure() << "something was written into the FIFO";
    }
    if (m_kind == NameLeadsTo::Folder && !QDir(m_path).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        return ::testing::AssertionFailure() << "something was made in the folder";
    return ::testing::AssertionSuccess();
}

QByteArray NodeUnderName::writtenThrough() const
{
    struct stat st {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) != 0 || !S_ISLNK(st.st_mode)
        || QFileInfo(m_path).symLinkTarget() != m_target)
        return QByteArrayLiteral("<the link was replaced>");
    QFile file(m_target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

void PrintTo(NoRoom kind, std::ostream* os)
{
    switch (kind) {
    case NoRoom::FullFileSystem: *os << "AFullFileSystem"; break;
    case NoRoom::FileSizeLimit: *os << "AFileSizeLimit"; break;
    }
}

namespace {
// Room for the old files the tests put there before it is filled up.
constexpr qint64 kFileSystemBytes = 256 * 1024;
constexpr qsizetype kFillerChunkBytes = 4096;
// Under the limit a file takes these bytes and then no more, as on a file
// system that is nearly full.
constexpr rlim_t kBytesThatFit = 8;
} // namespace

FolderWithoutRoom::FolderWithoutRoom(NoRoom kind, const QString& path) : m_kind(kind), m_path(path)
{
    if (!QDir().mkpath(path)) {
        m_notMade = QStringLiteral("the folder was not made");
        return;
    }
    if (kind != NoRoom::FullFileSystem)
        return;
    const QByteArray options = "size=" + QByteArray::number(kFileSystemBytes);
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                options.constData())
        != 0)
        m_notMade = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
    else
        m_mounted = true;
}

FolderWithoutRoom::~FolderWithoutRoom()
{
    const QByteArray name = QFile::encodeName(m_path);
    if (m_mounted && ::umount2(name.constData(), 0) != 0)
        ::umount2(name.constData(), MNT_DETACH);
}

QString FolderWithoutRoom::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_kind == NoRoom::FullFileSystem ? ENOSPC : EFBIG));
}

void FolderWithoutRoom::whileFull(const std::function<void()>& action)
{
    if (m_kind == NoRoom::FullFileSystem) {
        const QByteArray filler = QFile::encodeName(m_path + QStringLiteral("/filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray chunk(kFillerChunkBytes, 'f');
        while (::write(fd, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const int error = errno;
        ::close(fd);
        EXPECT_EQ(error, ENOSPC) << std::strerror(error);
        action();
        ::unlink(filler.constData());
        return;
    }
    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previousAction);
    struct rlimit previousLimit {};
    ::getrlimit(RLIMIT_FSIZE, &previousLimit);
    struct rlimit limit = previousLimit;
    limit.rlim_cur = kBytesThatFit;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    action();
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);
}

QStringList FolderWithoutRoom::entries() const
{
    return QDir(m_path).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// GoogleTest picks up these PrintTo overloads to show Qt values readably in failure messages.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "");
        PrintTo(list[i], os);
    }
    *os << '}';
}

// The bytes 0x41 0x0D print as "hex 41 0d", so control characters stay visible.
void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "hex " << bytes.toHex(' ').toStdString(); }

void selectText(QPlainTextEdit* area, int from, int to)
{
    // textCursor() returns a copy, so the selection shows only after setTextCursor(). The anchor
    // is at from and the cursor at to.
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
}

QStringList contextMenuItems(QAbstractScrollArea* area, const QString& choose, bool* accepted)
{
    QStringList items;
    // Queued before the event is sent, because a menu shown with exec() holds sendEvent() in its
    // own event loop. This runs inside that loop, and closing the menu lets sendEvent() return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no contextual menu";
            return;
        }
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items.append(action->text() + (action->isEnabled() ? "" : " (disabled)"));
            if (action->text() == choose)
                chosen = action;
        }
        // Triggering a disabled action does nothing, and a choice that matches no item leaves
        // chosen null.
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), area->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(area->viewport(), &event);
    if (accepted)
        *accepted = event.isAccepted();
    return items;
}
