#include "tests/ui/HelpFixture.h"

#include "core/DeviceOperation.h"
#include "tester/ImagePage.h"
#include "ui/MenuBar1.h"
#include "ui/QtPrompts.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Cases that send keys or measure a popup call showWindow() themselves; the others trigger the
// actions directly.
class MenuTest : public WindowTest {
protected:
    MenuBar1* bar() const { return window->menuBar1; }
};

// A caption as shown, without its mnemonic mark.
QString shown(const QString& text)
{
    // Works on a copy, since replace() changes the string in place. "Save &As" becomes "Save As",
    // and "&&" becomes the single "&" that a menu draws.
    QString out = text;
    return out.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

TEST_F(MenuTest, MenusAndItemsAsDesigned)
{
    struct Item {
        const char* name;
        const char* text;
        QKeySequence shortcut;
        bool enabled;
        bool checkable;
        QAction::MenuRole role;
    };
    struct Menu {
        const char* name;
        const char* text;
        QList<Item> items;
    };
    const QList<Menu> menus{
        {"FileMenu", "File",
         {{"FileQuit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q), true, false, QAction::QuitRole},
          {"FileSaveAs", "Save As", QKeySequence(Qt::CTRL | Qt::Key_S), false, false, QAction::NoRole}}},
        {"ViewMenu", "View",
         {{"ViewAdvancedMode", "Advanced Mode", {}, true, true, QAction::NoRole},
          {"ViewTraceMenu", "Verbose Logging", {}, true, true, QAction::NoRole}}},
        {"HelpMenu", "Help",
         {{"HelpV7UtilHelp", "V7 Utility Help...", QKeySequence(Qt::Key_F1), true, false, QAction::NoRole},
          {"HelpReleaseNotes", "V7 Firmware Release Notes...", {}, true, false, QAction::NoRole},
          {"HelpAboutV7Util", "About V7 Utility...", {}, true, false, QAction::AboutRole},
          {"UntitledSeparator", "-", {}, true, false, QAction::NoRole},
          {"BrowserHelp", "Open Help In Browser", {}, true, false, QAction::NoRole}}},
    };

    const QList<QAction*> barActions = bar()->actions();
    ASSERT_EQ(barActions.size(), menus.size());
    for (qsizetype m = 0; m < menus.size(); ++m) {
        const Menu& menu = menus[m];
        SCOPED_TRACE(menu.name);
        EXPECT_EQ(shown(barActions[m]->text()), menu.text);
        EXPECT_EQ(barActions[m], bar()->item(menu.name));
        const QList<QAction*> items = barActions[m]->menu()->actions();
        ASSERT_EQ(items.size(), menu.items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const Item& item = menu.items[i];
            SCOPED_TRACE(item.name);
            QAction* action = items[i];
            EXPECT_EQ(action, bar()->item(item.name));
            EXPECT_EQ(action->objectName(), item.name);
            EXPECT_TRUE(action->isVisible());
            EXPECT_FALSE(action->isChecked()) << "no check mark when the bar is built";
            EXPECT_EQ(action->isCheckable(), item.checkable);
            EXPECT_EQ(action->isEnabled(), item.enabled);
            if (QString(item.text) == "-") {
                EXPECT_TRUE(action->isSeparator());
                continue;
            }
            EXPECT_EQ(shown(action->text()), item.text);
            EXPECT_EQ(action->shortcut(), item.shortcut);
            EXPECT_EQ(action->menuRole(), item.role);
        }
    }
}

TEST_F(MenuTest, SaveAsFollowsTheCapturedPictureInTheMenuAndForItsShortcut)
{
    showWindow();
    // Shortcuts work in the active window, so a key sent too early would be lost and the counts
    // below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A disabled action does not emit triggered, so the count shows whether the shortcut got
    // through.
    QSignalSpy saveAs(bar()->FileSaveAs, &QAction::triggered);

    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAs.count(), 0) << "Ctrl+S before any capture does nothing";
    // Emitting the signal runs the enabling rule as opening the menu would, without a popup that
    // then has to be closed.
    emit bar()->FileMenu->aboutToShow();
    EXPECT_FALSE(bar()->FileSaveAs->isEnabled());

    // A completed capture: the shortcut works without the menu being opened first.
    ImagePage.m_imageAvailable = true;
    // The action is still disabled from the check above, yet the key works: the rule is applied
    // again when the shortcut arrives, not just when a menu opens.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAs.count(), 1);
    EXPECT_TRUE(bar()->FileSaveAs->isEnabled());

    // A new capture clears the flag: inert again, also while the action was enabled.
    ImagePage.m_imageAvailable = false;
    // Here the action is still enabled from the last capture, but the cleared flag stops it. The
    // count stays at 1.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saveAs.count(), 1);
    ImagePage.m_imageAvailable = true;
    emit bar()->HelpMenu->aboutToShow();
    EXPECT_TRUE(bar()->FileSaveAs->isEnabled()) << "every menu runs the enabling rule";
    // The rule must leave the other items alone.
    EXPECT_TRUE(bar()->HelpAboutV7Util->isEnabled());
}

TEST_F(MenuTest, ViewTogglesFlipMarkAndFlagButNotDuringTheStartup)
{
    // Pairs each action with the address of its flag, so both toggles go through the same steps.
    struct Toggle {
        QAction* item;
        bool* flag;
    };
    // Qt's trigger() flips the mark of a checkable action by itself, so ignoring the choice also
    // means that the mark ends up unchecked again.
    window->mStartup = true;
    for (const Toggle& t : {Toggle{bar()->ViewTraceMenu, &Globals.m_Verbose},
                            Toggle{bar()->ViewAdvancedMode, &Globals.m_AdvancedMode}}) {
        SCOPED_TRACE(t.item->objectName().toStdString());
        t.item->trigger();
        EXPECT_FALSE(t.item->isChecked()) << "ignored while the start-up runs";
        EXPECT_FALSE(*t.flag);
    }
    // The "Advanced Mode" choice was ignored as well, so the page still hides its check boxes.
    EXPECT_TRUE(window->firmwarePage()->row(FirmwareImage::MCU).check->isHidden());

    window->mStartup = false;
    for (const Toggle& t : {Toggle{bar()->ViewTraceMenu, &Globals.m_Verbose},
                            Toggle{bar()->ViewAdvancedMode, &Globals.m_AdvancedMode}}) {
        SCOPED_TRACE(t.item->objectName().toStdString());
        t.item->trigger();
        EXPECT_TRUE(t.item->isChecked());
        EXPECT_TRUE(*t.flag);
        // A mark set by the start-up is what the next choice flips.
        t.item->trigger();
        EXPECT_FALSE(t.item->isChecked());
        EXPECT_FALSE(*t.flag);
        // Sets mark and flag together, as a start-up with the option on would leave them. The next
        // trigger has to clear both instead of setting them again.
        t.item->setChecked(true);
        *t.flag = true;
        t.item->trigger();
        EXPECT_FALSE(t.item->isChecked());
        EXPECT_FALSE(*t.flag);
    }

    // Advanced mode re-arranges the "Firmware" page each time.
    bar()->ViewAdvancedMode->trigger();
    // The loop left the mode off, so this trigger turned it on. isHidden() is used because it
    // works in a window that has not been shown, where isVisible() would be false for each child.
    EXPECT_FALSE(window->firmwarePage()->LoadText->isHidden());
    EXPECT_FALSE(window->firmwarePage()->row(FirmwareImage::MCU).check->isHidden());
    EXPECT_EQ(window->firmwarePage()->SendV7Button->text(), "Send Checked Items To V7");
    bar()->ViewAdvancedMode->trigger();
    EXPECT_TRUE(window->firmwarePage()->LoadText->isHidden());
    EXPECT_EQ(window->firmwarePage()->SendV7Button->text(), "Send All Firmware To V7");
}

TEST_F(MenuTest, ReleaseNotesOpenTheFirmwareFoldersFileOrReportItMissing)
{
    TemporaryHome home;
    // The closing slash belongs to the value: the file name is appended to it directly.
    const QString folder = home.data() + "firmware/";
    QDir().mkpath(folder);

    const QString missing = "ERROR: File not found! (v7fwnotes.rtf)";
    struct Case {
        const char* what;
        QString folderPath;
    };
    const QString fifoFolder = home.data() + "fifo/";
    QDir().mkpath(fifoFolder);
    // The FIFO has valid notes to give, so the refusal must come from the kind of file and not
    // from missing content.
    const TestFifo fifo(fifoFolder + "v7fwnotes.rtf", "{\\rtf1 notes}");
    // The last folder exists but is still empty; its notes are written after the loop.
    for (const Case& c : {Case{"no folder yet", ""}, Case{"folder that does not exist", home.data() + "gone/"},
                          Case{"notes that are a FIFO", fifoFolder}, Case{"folder without notes", folder}}) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, since the list is compared as a whole and must hold this case's
        // message alone.
        prompts.messages.clear();
        Globals.m_FolderPath = c.folderPath;
        bar()->HelpReleaseNotes->trigger();
        EXPECT_EQ(prompts.messages, QStringList{missing});
        EXPECT_TRUE(prompts.openedDocuments.isEmpty());
    }

    QFile notes(folder + "v7fwnotes.rtf");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("{\\rtf1 notes}");
    notes.close();
    prompts.messages.clear();
    // Called once directly for its return value and once through the menu, which makes the two
    // equal entries expected below.
    EXPECT_TRUE(window->ShowReleaseNotes());
    bar()->HelpReleaseNotes->trigger();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(prompts.openedDocuments, QStringList({folder + "v7fwnotes.rtf", folder + "v7fwnotes.rtf"}))
        << "each choice hands the notes to the desktop again";
}

// A desktop without an application for the document says so, naming the
// file and its folder, so the user can open it some other way.
TEST_F(MenuTest, DocumentsTheDesktopCannotOpenAreReportedByNameAndFolder)
{
    TemporaryHome home;
    const QString folder = home.data() + "firmware/";
    QDir().mkpath(folder);
    QFile notes(folder + "v7fwnotes.rtf");
    // Opening for writing creates the file. An empty one is enough, because its content is not
    // looked at here.
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    Globals.m_FolderPath = folder;
    // This test puts no help page there. What counts is the address handed over and the folder
    // named in the message.
    Globals.appHelpFolder = home.data() + "Help/";
    // The fixture's prompts still record each request, but answer as a desktop that could not open
    // it.
    prompts.desktopOpens = false;

    bar()->HelpReleaseNotes->trigger();
    bar()->BrowserHelp->trigger();
    // The notes are handed over as a file path and the help page as a URL, so they land in
    // separate lists.
    EXPECT_EQ(prompts.openedDocuments, QStringList{folder + "v7fwnotes.rtf"});
    EXPECT_EQ(prompts.openedUrls, QList<QUrl>{QUrl::fromLocalFile(home.data() + "Help/V7Utility.htm")});
    EXPECT_EQ(prompts.messages,
              (QStringList{"The desktop could not open \"v7fwnotes.rtf\".\nIt is in the folder " + folder,
                           "The desktop could not open \"V7Utility.htm\".\nIt is in the folder " + home.data()
                               + "Help/"}));

    prompts.messages.clear();
    prompts.desktopOpens = true;
    bar()->HelpReleaseNotes->trigger();
    bar()->BrowserHelp->trigger();
    EXPECT_TRUE(prompts.messages.isEmpty()) << "nothing to say when the desktop opens them";
}

// The desktop's opener tells by its exit status whether it found an
// application for the file; starting it is not enough.
TEST(DesktopOpenerTest, TheOpenersExitStatusTellsWhetherTheFileWasOpened)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    QDir().mkpath(bin);
    const QString document = dir.filePath("notes.rtf");
    // Creates the empty document; the temporary QFile closes it at the end of the statement.
    QFile(document).open(QIODevice::WriteOnly);
    const QByteArray path = qgetenv("PATH");
    // PATH now holds just this directory, so an xdg-open installed on the machine cannot be found.
    // The script manages without PATH: it names /bin/sh in full and uses commands built into the
    // shell.
    qputenv("PATH", QFile::encodeName(bin));
    QtPrompts prompts;
    // "no opener" has to come first, because the script written by the later cases stays in the
    // directory.
    const struct {
        const char* what;
        const char* exit; // none: no opener at all
        bool opened;
    } cases[] = {
        {"no opener", nullptr, false},
        {"an application opened it", "0", true},
        {"nothing to open it with", "3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker file of its own for each case ("ran-0", "ran-3"), so one left by an earlier run
        // cannot pass for this one.
        const QString ran = dir.filePath(QString("ran-%1").arg(c.exit ? c.exit : "none"));
        if (c.exit) {
            QFile opener(bin + "/xdg-open");
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
            opener.write(QString("#!/bin/sh\n[ \"$1\" = '%1' ] && : > '%2'\nexit %3\n")
                             .arg(document, ran, c.exit)
                             .toUtf8());
            // Closed before it is run: the text has to reach the file, and Linux refuses to
            // execute a file that is open for writing.
            opener.close();
            // Without the execute permission the script would not count as a program.
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        int notOpened = 0;
        const bool handedOver = prompts.openUrl(QUrl::fromLocalFile(document), [&] { ++notOpened; });
        // The return value says whether an opener was started, not whether it succeeded: it is
        // true for exit status 3 too.
        EXPECT_EQ(handedOver, c.exit != nullptr);
        if (c.exit) {
            // The opener runs as a separate process, so its marker may appear after openUrl() has
            // returned.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }));
            // A failure is reported once the opener has ended.
            EXPECT_EQ(QTest::qWaitFor([&] { return notOpened > 0; }, 1000), !c.opened);
        }
        // With no opener the callback has already run when openUrl() returns, since that case does
        // not wait. In the others the wait above gives a late or second report time to show up.
        EXPECT_EQ(notOpened, c.opened ? 0 : 1);
    }
    // The environment belongs to the whole process, so later tests would otherwise run with the
    // reduced PATH.
    qputenv("PATH", path);
}

TEST_F(MenuTest, QuitClosesTheMainWindowAndThenQuits)
{
    window->mStartup = false;
    showWindow();
    // Starts as true, so the check below also fails if the handler does not run.
    bool openAtQuit = true;
    // Takes the place of the real quit, which would end the test program. It notes whether the
    // window is still visible at that moment.
    Platform::setQuitHandler([&] {
        ++quits;
        openAtQuit = window->isVisible();
    });

    bar()->FileQuit->trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(openAtQuit) << "the window's close comes first, so its close handlers run";

    // While a device operation runs, the quit waits for it as the close does.
    window->show();
    {
        // The operation lasts as long as this object, so the braces set its length. The quit asked
        // for inside is held back, and goes through when the object is destroyed: the count rises
        // from 1 to 2 without a second trigger.
        DeviceOperation operation;
        bar()->FileQuit->trigger();
        EXPECT_EQ(quits, 1);
    }
    EXPECT_EQ(quits, 2);
}

TEST_F(MenuTest, TheSeparatorIsALineAndCannotBeChosen)
{
    QAction* separator = bar()->UntitledSeparator;
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_TRUE(separator->text().isEmpty()) << "a separator with a text draws as a titled section";
    showWindow();
    bar()->HelpMenu->popup(window->mapToGlobal(QPoint(0, 0)));
    // Item heights are measured on the open popup, after it has been laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar()->HelpMenu));
    // Less than half the height of a normal item: with a 20-pixel item the separator must stay
    // below 10.
    EXPECT_LT(bar()->HelpMenu->actionGeometry(separator).height(),
              bar()->HelpMenu->actionGeometry(bar()->BrowserHelp).height() / 2);
    bar()->HelpMenu->setActiveAction(separator);
    EXPECT_NE(bar()->HelpMenu->activeAction(), separator);
    // An open popup would go on taking the keyboard and mouse input.
    bar()->HelpMenu->close();
}

// For commands sent by key: the window is shown and active, and the start-up is over, since the
// toggles ignore choices until then.
class MenuCommandTest : public HelpTest {
protected:
    MenuBar1* bar() const { return window->menuBar1; }
    void SetUp() override
    {
        HelpTest::SetUp();
        window->mStartup = false;
        showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    QWidget* openPopup() const { return QApplication::activePopupWidget(); }
    // Closing one popup can leave another one open below it, so the loop goes on until none is
    // active.
    void closePopups() const
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
};

TEST_F(MenuCommandTest, MnemonicsAndF10OpenTheMenusAndChooseTheirItems)
{
    // Each menu's items have a letter of their own.
    for (QMenu* menu : {bar()->FileMenu, bar()->ViewMenu, bar()->HelpMenu}) {
        // A new list for each menu: two menus may use the same letter, two items of one menu may
        // not.
        QStringList letters;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            // mnemonic() turns "&Quit" into Alt+Q and gives an empty sequence for a text without a
            // mark, which fails the next check.
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(mnemonic.isEmpty()) << action->objectName().toStdString();
            EXPECT_FALSE(letters.contains(mnemonic.toString())) << action->objectName().toStdString();
            letters.append(mnemonic.toString());
        }
    }

    struct Case {
        Qt::Key key;
        QMenu* menu;
    };
    for (const Case& c : {Case{Qt::Key_F, bar()->FileMenu}, Case{Qt::Key_V, bar()->ViewMenu},
                          Case{Qt::Key_H, bar()->HelpMenu}}) {
        SCOPED_TRACE(c.menu->objectName().toStdString());
        QTest::keyClick(window, c.key, Qt::AltModifier);
        EXPECT_EQ(openPopup(), c.menu);
        closePopups();
    }

    // F10 opens the first menu of the bar.
    QTest::keyClick(window, Qt::Key_F10);
    EXPECT_EQ(openPopup(), bar()->FileMenu);
    closePopups();

    // Alt+H, then B: "Open Help In Browser".
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    ASSERT_EQ(openPopup(), bar()->HelpMenu);
    // Inside an open menu the letter alone chooses the item, so no Alt is sent, and the key goes
    // to the menu rather than to the window.
    QTest::keyClick(bar()->HelpMenu, Qt::Key_B);
    EXPECT_EQ(prompts.openedUrls, QList<QUrl>{QUrl::fromLocalFile(Globals.appHelpFolder + "V7Utility.htm")});
    closePopups();

    // Alt+V, then V: "Verbose Logging" with its mark.
    QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
    QTest::keyClick(bar()->ViewMenu, Qt::Key_V);
    EXPECT_TRUE(Globals.m_Verbose);
    EXPECT_TRUE(bar()->ViewTraceMenu->isChecked());
    closePopups();
}

TEST_F(MenuCommandTest, F1AndCtrlQuestionMarkOpenTheHelp)
{
    // The menu shows the first shortcut: the desktop's help key, as the
    // README and the manual say.
    EXPECT_EQ(bar()->HelpV7UtilHelp->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)}));
    EXPECT_EQ(bar()->HelpV7UtilHelp->shortcut(), QKeySequence(QKeySequence::HelpContents));
    QTest::keyClick(window, Qt::Key_F1);
    ASSERT_NE(help(), nullptr);
    EXPECT_TRUE(help()->isVisible());
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
    help()->showPage("Menus.htm");
    help()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(help(), nullptr);

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Question, Qt::ControlModifier);
    ASSERT_NE(help(), nullptr);
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
}

TEST_F(MenuCommandTest, EachCommandOpensWhatItShouldThroughTheSeams)
{
    const QUrl startPage = QUrl::fromLocalFile(Globals.appHelpFolder + "V7Utility.htm");
    struct Case {
        QAction* item;
        QKeySequence shortcut;
        std::function<bool()> opened;
    };
    const Case cases[] = {
        {bar()->HelpV7UtilHelp, QKeySequence(Qt::Key_F1),
         [this] { return help() && help()->isVisible() && help()->currentPage() == "V7Utility.htm"; }},
        {bar()->BrowserHelp, {}, [&] { return prompts.openedUrls == QList<QUrl>{startPage}; }},
        {bar()->HelpAboutV7Util, {},
         [] { return AboutWindow::existingInstance() && AboutWindow::existingInstance()->isVisible(); }},
        {bar()->HelpReleaseNotes, {},
         [this] { return prompts.messages == QStringList{"ERROR: File not found! (v7fwnotes.rtf)"}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item->objectName().toStdString());
        EXPECT_EQ(c.item->shortcut(), c.shortcut);
        emit bar()->HelpMenu->aboutToShow();
        EXPECT_TRUE(c.item->isEnabled());
        EXPECT_FALSE(c.opened());
        c.item->trigger();
        EXPECT_TRUE(c.opened());
    }

    // "Save As" follows the capture before and after it.
    emit bar()->FileMenu->aboutToShow();
    EXPECT_FALSE(bar()->FileSaveAs->isEnabled());
    ImagePage.m_imageAvailable = true;
    emit bar()->FileMenu->aboutToShow();
    EXPECT_TRUE(bar()->FileSaveAs->isEnabled());
    ImagePage.m_imageAvailable = false;
    emit bar()->FileMenu->aboutToShow();
    EXPECT_FALSE(bar()->FileSaveAs->isEnabled());

    // Without a known help folder or engine, the help commands do nothing.
    HelpWindow::destroyInstance();
    delete UniHelpGlobals.UniHelp;
    UniHelpGlobals.UniHelp = nullptr;
    Globals.appHelpFolder.clear();
    prompts.openedUrls.clear();
    bar()->HelpV7UtilHelp->trigger();
    bar()->BrowserHelp->trigger();
    EXPECT_EQ(help(), nullptr);
    EXPECT_TRUE(prompts.openedUrls.isEmpty());
}

} // namespace
