#pragma once

#include "core/Globals.h"
#include "core/Prompts.h"
#include "tests/sim/V7Device.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/VirtualClock.h"

#include <QStringList>

class QAbstractScrollArea;
class QPlainTextEdit;
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

// Answers dialogs from a script and records what was shown.
class ScriptedPrompts : public Prompts {
public:
    void messageBox(const QString& text) override;
    MessageDialogButton cautionDialog(const QString& message, const QString& explanation,
                                      const QString& actionCaption, const QString& cancelCaption,
                                      EscapeAnswer escape) override;
    void beep() override { ++beeps; }
    bool openDocument(const QString& path, std::function<void()> notOpened) override;
    bool openUrl(const QUrl& url, std::function<void()> notOpened) override;
    QString openFileDialog(const QString& title, const QString& startFolder, const QString& filter) override;
    QString saveFileDialog(const QString& title, const QString& startFolder, const QString& suggestedName,
                           const QString& filter) override;
    QString folderDialog(const QString& title, const QString& startFolder) override;

    // A file dialog as it was shown: "open", "save" or "folder", its title,
    // start folder, and filter (open) or suggested name (save).
    struct FileDialog {
        QString kind, title, startFolder, filterOrName;
    };
    QList<FileDialog> fileDialogs;
    // The paths the file dialogs return in turn; empty text, or none left, cancels.
    std::deque<QString> fileDialogAnswers;

    QStringList messages;        // message boxes, in order
    QStringList cautionMessages; // caution dialogs, in order
    std::deque<bool> cautionAnswers; // true presses the cancel button; default: the action button
    std::function<void(const QString&)> onMessageBox;
    QStringList openedDocuments;
    QList<QUrl> openedUrls;
    // Whether the desktop opens the documents and pages handed to it.
    bool desktopOpens = true;
    int beeps = 0;
};

// Receives the activity log as the main window would, with the same routing.
class RecordingSink : public StatusSink {
public:
    void UpdateTimeStamp() override;
    void SetStatus() override;

    QStringList mainLog;    // lines with their time stamp
    QStringList loadingLog; // lines while loading, without time
    QStringList messages() const; // main log lines without the stamp
};

// Fresh shared state, a virtual clock, the device model and a port wired to it.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the simulated port the way the main window would.
    void openPort();
    // The host's writes that the device could understand, in one piece.
    QByteArray wireAtDeviceSpeed() const { return device->receivedAtDeviceSpeed(); }
    // Every write, as "baud:bytes" entries.
    QStringList wireLog() const;

    VirtualClock clock;
    std::unique_ptr<V7Device> device;
    std::unique_ptr<SimulatedPort> port;
    ScriptedPrompts prompts;
    RecordingSink sink;
};

// Every module of the program afresh: the shared state, the loaders, the
// download, the capture and configuration modules, the device operation
// guard, the reply wait, the termination flag and the platform seams.
void resetModules();

// Points the XDG folders at a temporary folder for the lifetime of the object.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    QString config() const { return m_dir.path() + QStringLiteral("/config/"); }
    QString data() const { return m_dir.path() + QStringLiteral("/data/"); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData;
};

// A FIFO at path for the lifetime of the object. Whoever opens it for reading
// and waits there is fed bytes and the end of the file, so a reader that
// blocks in its open shows as one that read them, never as a hung test.
class TestFifo {
public:
    TestFifo(const QString& path, const QByteArray& bytes);
    ~TestFifo();
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

private:
    QByteArray m_path;
    QByteArray m_bytes;
    std::atomic<bool> m_stop{false};
    std::thread m_feeder;
};

// What a writer may find under the name it is to write: things it must leave
// as they are, and a link to a regular file, which it writes through.
enum class NameLeadsTo { LinkToFifo, LinkToDevice, Fifo, Folder, LinkToRegularFile };
inline constexpr NameLeadsTo kEveryNameKind[] = {NameLeadsTo::LinkToFifo, NameLeadsTo::LinkToDevice,
                                                 NameLeadsTo::Fifo, NameLeadsTo::Folder,
                                                 NameLeadsTo::LinkToRegularFile};
void PrintTo(NameLeadsTo kind, std::ostream* os);
std::string nameKindTestName(const ::testing::TestParamInfo<NameLeadsTo>& info);

// Puts one of those under a name for the lifetime of the object; what a link
// leads to lies in a folder of its own. A FIFO is held open for reading, so
// that a writer that opened it would neither block nor go unseen. The device
// node is a new node of the system's null device, which only root may make.
class NodeUnderName {
public:
    NodeUnderName(NameLeadsTo kind, const QString& path);
    ~NodeUnderName();
    NodeUnderName(const NodeUnderName&) = delete;
    NodeUnderName& operator=(const NodeUnderName&) = delete;

    // Why the node could not be made here; empty when it was.
    QString notMade() const { return m_notMade; }
    // The name is the same link (or node) as before, what it leads to is the
    // same node of the same kind, and nothing was written into it.
    ::testing::AssertionResult leftAsItWas() const;
    // For a link to a regular file: the link is still that link, and these are
    // the bytes of the file it leads to.
    QByteArray writtenThrough() const;

private:
    NameLeadsTo m_kind;
    QString m_path;
    QTemporaryDir m_elsewhere;
    QString m_target; // the node itself: the name, or what the link leads to
    QString m_notMade;
    int m_reader = -1;
    quint64 m_device = 0, m_inode = 0;
    unsigned m_type = 0;
};

// How the bytes of a save can fail to fit: the file system is full, or the
// program may not make a file longer than a few bytes.
enum class NoRoom { FullFileSystem, FileSizeLimit };
inline constexpr NoRoom kEveryNoRoom[] = {NoRoom::FullFileSystem, NoRoom::FileSizeLimit};
void PrintTo(NoRoom kind, std::ostream* os);

// A folder, made at path, where a new file's bytes do not fit while
// whileFull() runs: a small file system of its own (tmpfs, only where mount
// is allowed), filled up with a filler file that is removed again, or a file
// size limit on this process with SIGXFSZ ignored. The limit holds for every
// file the process writes, the test's output too, so it lasts only as long
// as the action. The file system is unmounted at the end.
class FolderWithoutRoom {
public:
    FolderWithoutRoom(NoRoom kind, const QString& path);
    ~FolderWithoutRoom();
    FolderWithoutRoom(const FolderWithoutRoom&) = delete;
    FolderWithoutRoom& operator=(const FolderWithoutRoom&) = delete;

    // Why the folder could not be made here; empty when it was.
    QString notMade() const { return m_notMade; }
    // The system's reason for a write that does not fit.
    QString reason() const;
    void whileFull(const std::function<void()>& action);
    // What the folder holds (every kind of entry, hidden ones too).
    QStringList entries() const;

private:
    NoRoom m_kind;
    QString m_path;
    QString m_notMade;
    bool m_mounted = false;
};

// A termination signal (SIGTERM) through the program's own handler, raised
// once the host's first write that starts with write ("baud:bytes", as
// wireLog shows it) is delayMs old. That is looked at whenever virtual time
// moves, inside the waits that run no events too, as a logout's signal comes
// at any moment; the request follows at an event pass, as in the program.
class TerminationSignal {
public:
    TerminationSignal(VirtualClock& clock, const V7Device& device, const QString& write, int delayMs = 0);
    // Lets the request run if it has not yet, so that no signal outlives its test.
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    bool raised() const { return m_writesBefore >= 0; }
    qint64 atUs() const { return m_atUs; }
    // The host's writes from the signal on, as "baud:bytes" entries.
    QStringList writesAfter() const;
    // Runs the event passes that carry the request out; whether it ran.
    bool requestRuns();

private:
    VirtualClock& m_clock;
    const V7Device& m_device;
    qsizetype m_writesBefore = -1;
    qint64 m_atUs = -1;
};

// Makes a folder as the system does for a user other than root: a folder
// whose owner may not write it takes no new entry. Installed as the folder
// maker, a read-only folder refuses also where the tests run as root.
int makeFolderAsAUser(const QString& path);

// Selects the characters from..to of a text area.
void selectText(QPlainTextEdit* area, int from, int to);
// Sends a contextual click to the area, records the pop-up menu's items
// ("Copy (disabled)") and chooses the one named choose, or none; accepted
// tells whether the click was consumed.
QStringList contextMenuItems(QAbstractScrollArea* area, const QString& choose, bool* accepted = nullptr);

// Readable values in test failure messages.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QStringList& list, std::ostream* os);
void PrintTo(const QByteArray& bytes, std::ostream* os);
