#include "tests/ui/WindowFixture.h"

#include "app/Termination.h"
#include "config/SaveRestoreV7Config.h"
#include "core/Resources.h"
#include "core/SaveName.h"
#include "firmware/FirmwarePage.h"
#include "loader/LoaderSupport.h"
#include "tester/CommandMacroWin.h"
#include "tester/CommandTesterPage.h"
#include "ui/LicenseAgreement.h"
#include "ui/MyMsgBoxWin.h"
#include "ui/QtPrompts.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

// How long a prompt may wait before the test answers it as a person would.
constexpr int kPersonMs = 3000;

// A prompt of the program, how it is asked, and how it ends when a
// termination answers it.
struct Prompt {
    const char* name;
    // Asks and returns the answer as it shows in the program.
    std::function<QString(Window1&)> ask;
    QString answer;
    // Something a person would have done in the prompt by the time the
    // termination came, run as its window shows.
    std::function<void()> edit = {};
};

void PrintTo(const Prompt& prompt, std::ostream* os) { *os << prompt.name; }

enum class Moment { WhileItIsOpen, BeforeItOpens };

void PrintTo(Moment moment, std::ostream* os) { *os << (moment == Moment::WhileItIsOpen ? "while open" : "opened later"); }

// The macro table that the editor shows.
QStringList captions()
{
    QStringList out;
    for (int i = 1; i <= CommandMacroWin::kMacros; ++i)
        out << QStringLiteral("Macro %1").arg(i);
    return out;
}

const Prompt kPrompts[] = {
    {"messageBox",
     [](Window1&) {
         Platform::prompts().messageBox(QStringLiteral("Logon to Tarvonix FTP server failed"));
         return QStringLiteral("closed");
     },
     "closed"},
    {"loadCancelQuestion", [](Window1&) { return QString(userConfirmsCancel() ? "Yes" : "No"); }, "No"},
    {"replaceQuestion",
     [](Window1&) {
         QTemporaryDir folder;
         const QString existing = folder.filePath(QStringLiteral("a.V7Config"));
         QFile(existing).open(QIODevice::WriteOnly);
         return QString(confirmReplace(existing) ? "Replace" : "Cancel");
     },
     "Cancel"},
    {"openFileDialog",
     [](Window1&) {
         return Platform::prompts().openFileDialog(QStringLiteral("Select V7Config file"), QDir::tempPath(),
                                                   QString());
     },
     ""},
    {"saveFileDialog",
     [](Window1&) { return QString(SaveRestoreV7Config.Save() ? "saved" : "not saved"); },
     "not saved"},
    {"folderDialog",
     [](Window1&) { return Platform::prompts().folderDialog(QStringLiteral("Select"), QDir::tempPath()); },
     ""},
    {"browseFolderDialog",
     [](Window1& w) {
         const QString kept = QDir::tempPath() + u'/';
         Globals.m_FolderPath = kept;
         w.firmwarePage()->BrowseButton_Action();
         return QString(Globals.m_FolderPath == kept ? "kept" : "changed");
     },
     "kept"},
    {"folderQuestion",
     [](Window1& w) {
         w.firmwarePage()->FolderPath->setText(QDir::tempPath() + QStringLiteral("/v7-not-there/deeper"));
         w.firmwarePage()->CheckFolderPath();
         return QString(w.m_MyYesWindowResponse ? "Yes" : "Cancel");
     },
     "Cancel"},
    {"macroEditor",
     [](Window1& w) {
         w.mCommandMacroButtonText = captions();
         w.mCommandMacroCommandText = QStringList(CommandMacroWin::kMacros, QString());
         w.commandTesterPage()->EditMacrosButton_Action();
         return w.mCommandMacroButtonText.value(0);
     },
     "Macro 1",
     [] {
         if (CommandMacroWin* editor = CommandMacroWin::existingInstance())
             editor->MacroField[0]->setText(QStringLiteral("edited"));
     }},
    {"licenceAgreement",
     [](Window1& w) {
         Globals.appHelpFolder = applicationHelpFolder();
         LicenseAgreement::instance()->exec();
         return QString(w.m_Agree ? "accepted" : "declined");
     },
     "declined"},
    {"messageWindow",
     [](Window1& w) {
         w.MyMsgBox(QStringLiteral("Test Communications Failed"));
         const bool closed = QTest::qWaitFor([] { return !MyMsgBoxWin::existingInstance(); }, kPersonMs * 2);
         return QString(closed ? "closed" : "open");
     },
     "closed"},
    {"popupMenu",
     [](Window1& w) {
         QMenu menu(&w);
         menu.addAction(QStringLiteral("Copy"));
         return QString(menu.exec(QPoint(10, 10)) ? "chosen" : "dismissed");
     },
     "dismissed"},
};

class TerminationAnswersPrompts : public WindowTest, public ::testing::WithParamInterface<std::tuple<Prompt, Moment>> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        Platform::setPrompts(&qtPrompts);
        // A person's answer for a prompt that is left waiting: its window goes.
        person.setInterval(kPersonMs);
        QObject::connect(&person, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || top == window)
                    continue;
                ++answeredByAPerson;
                if (auto* dialog = qobject_cast<QDialog*>(top))
                    dialog->done(QDialog::Rejected);
                else
                    top->close();
            }
        });
        person.start();
    }

    TemporaryHome home;
    QtPrompts qtPrompts;
    QTimer person;
    int answeredByAPerson = 0;
};

// Calls edit whenever a window shows, before anything else can act on it.
class OnShow : public QObject {
public:
    explicit OnShow(std::function<void()> edit) : m_edit(std::move(edit)) { qApp->installEventFilter(this); }
    ~OnShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_edit && event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow())
            m_edit();
        return false;
    }

private:
    std::function<void()> m_edit;
};

// A termination answers each prompt as Escape would ("Cancel", "No", "OK"
// for a box that only informs; the agreement, which takes no Escape, is
// declined; a pop-up menu is dismissed), whether the prompt was open when
// it came or opened afterwards, and what asked goes on with that answer.
TEST_P(TerminationAnswersPrompts, AsEscapeWould)
{
    const auto& [prompt, moment] = GetParam();
    window->mStartup = false;
    QTemporaryDir dir;
    Globals.m_ConfigFolderPath = dir.path() + "/";
    const OnShow edit(prompt.edit);
    if (moment == Moment::BeforeItOpens)
        Termination::request();
    else
        QTimer::singleShot(0, [] { Termination::request(); });

    EXPECT_EQ(prompt.ask(*window), prompt.answer);
    EXPECT_EQ(answeredByAPerson, 0) << "a person had to answer";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "nothing was saved";
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/v7-not-there")) << "no folder was made";
}

INSTANTIATE_TEST_SUITE_P(Prompts, TerminationAnswersPrompts,
                         ::testing::Combine(::testing::ValuesIn(kPrompts),
                                            ::testing::Values(Moment::WhileItIsOpen, Moment::BeforeItOpens)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == Moment::WhileItIsOpen ? "_whileOpen"
                                                                                     : "_openedLater");
                         });

// Ends the process with a message when it is not disarmed in time: a signal
// handler that blocks would otherwise hold the test for good.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              if (!m_disarmed.wait_for(lock, limit, [this] { return m_done; })) {
                  std::fputs("the signal handler blocked\n", stderr);
                  ::_exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_disarmed.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_disarmed;
    bool m_done = false;
    std::thread m_thread;
};

// Thousands of termination signals (SIGTERM, SIGINT and SIGHUP) that come
// while the event loop does not run, as inside a wait that runs no events:
// the handler never blocks and keeps errno, the process goes on, and the
// event loop sees one request.
TEST(TerminationSignalsTest, ABurstWhileNoEventsRunMakesOneRequest)
{
    constexpr int kSignals = 3000;
    int requests = 0;
    Platform::setQuitHandler([&] { ++requests; });
    Termination::watchSignals(*QCoreApplication::instance());
    {
        const Watchdog watchdog(std::chrono::seconds(30));
        const int kinds[] = {SIGTERM, SIGINT, SIGHUP};
        for (int i = 0; i < kSignals; ++i) {
            errno = EDOM;
            // Delivered to this thread before raise returns.
            ASSERT_EQ(::raise(kinds[i % 3]), 0);
            ASSERT_EQ(errno, EDOM) << "the handler changed errno at signal " << i;
        }
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(Termination::requested());
    Termination::reset();
    Platform::reset();
}

} // namespace
