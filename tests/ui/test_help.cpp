#include "tests/ui/HelpFixture.h"

#include "core/HelpFiles.h"
#include "core/TermiosSerialPort.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cerrno>
#include <functional>

namespace {

// ---- The contents and index files ------------------------------------

TEST(HelpFilesTest, ContentsLevelsAndMalformedLines)
{
    // Eight lines with mixed CRLF and LF endings. Four survive: the comment, the line without a
    // bar, the one with an empty title and the one with a blank target are dropped.
    const QString text = QStringLiteral("# a comment\r\n"
                                        "Start | V7Utility.htm\r\n"
                                        "  Child | child.htm#part\n"
                                        "    Grandchild|deep.htm\r"
                                        "\n"
                                        "no bar here\n"
                                        " | nameless.htm\n"
                                        "Untargeted |   \n"
                                        "Second | second.htm\n");
    const QList<HelpFiles::ContentsEntry> entries = HelpFiles::parseContents(text);
    // ASSERT rather than EXPECT, because the loop below indexes four entries and would run past a
    // shorter list.
    ASSERT_EQ(entries.size(), 4);
    // Two leading spaces make one level, so indents of 0, 2 and 4 give levels 0, 1 and 2. "Second"
    // has no indent and falls straight back to 0.
    const struct {
        const char* title;
        const char* target;
        int level;
    } expected[] = {{"Start", "V7Utility.htm", 0},
                    {"Child", "child.htm#part", 1},
                    {"Grandchild", "deep.htm", 2},
                    {"Second", "second.htm", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].title, expected[i].title);
        EXPECT_EQ(entries[i].target, expected[i].target);
        EXPECT_EQ(entries[i].level, expected[i].level);
    }
    EXPECT_EQ(HelpFiles::pageOf("child.htm#part"), "child.htm");
    // Words are split at runs of blanks, lower-cased and then kept once each: "Firmware" and
    // "firmware" become one entry.
    EXPECT_EQ(HelpFiles::searchWords("  Firmware  folder firmware "), QStringList({"firmware", "folder"}));
}

// ---- The manual that the program carries -----------------------------

class ManualTest : public ::testing::Test {
protected:
    static QString folder() { return applicationHelpFolder(); }
    static QString read(const QString& page) { return HelpFiles::readFile(folder(), page); }
    // Whether a page defines an anchor of this name.
    static bool hasAnchor(const QString& page, const QString& anchor)
    {
        // The name is escaped so that a character such as "." in an anchor matches itself. The
        // pattern expects the attribute value in double quotes.
        const QRegularExpression re(QStringLiteral("(name|id)=\"%1\"").arg(QRegularExpression::escape(anchor)));
        return read(page).contains(re);
    }
    // isFile() is false for a directory, so a target that leads to the folder itself does not
    // count as a page.
    static bool pageExists(const QString& page) { return QFileInfo(QDir(folder()).filePath(page)).isFile(); }
    // A target resolves when its page exists and holds its anchor.
    static bool resolves(const QString& target)
    {
        const QString page = HelpFiles::pageOf(target);
        if (!pageExists(page))
            return false;
        // For "b.htm#sec" the hash is at 5 and mid(6) gives "sec". Without a hash the existing
        // page is enough.
        const qsizetype hash = target.indexOf(u'#');
        return hash < 0 || hasAnchor(page, target.mid(hash + 1));
    }
};

TEST_F(ManualTest, EveryPageIsInTheContentsAndEveryEntryExists)
{
    const QList<HelpFiles::ContentsEntry> contents =
        HelpFiles::parseContents(HelpFiles::readFile(folder(), HelpFiles::ContentsFile));
    // Stops here on an empty list, since first() needs at least one entry.
    ASSERT_FALSE(contents.isEmpty());
    EXPECT_EQ(contents.first().target, "V7Utility.htm") << "the contents start at the start page";

    // The check runs both ways: each entry must resolve, and each page in the folder must be named
    // by an entry. Page names are collected without their fragment, so an entry that points to an
    // anchor also covers its page.
    QStringList reachable;
    for (const HelpFiles::ContentsEntry& entry : contents) {
        EXPECT_TRUE(resolves(entry.target)) << entry.title.toStdString() << " -> " << entry.target.toStdString();
        reachable.append(HelpFiles::pageOf(entry.target));
    }
    const QStringList pages = HelpFiles::pages(folder());
    // A lower bound, because the loop below would pass without checking anything if the folder
    // listing came back empty.
    EXPECT_GE(pages.size(), 15);
    for (const QString& page : pages)
        EXPECT_TRUE(reachable.contains(page)) << page.toStdString() << " is not in the contents";

    const QList<HelpFiles::IndexEntry> index =
        HelpFiles::parseIndex(HelpFiles::readFile(folder(), HelpFiles::IndexFile));
    // The same guard for the index: an unread or empty file would leave the loop with nothing to
    // check.
    EXPECT_GE(index.size(), 40);
    for (const HelpFiles::IndexEntry& entry : index)
        EXPECT_TRUE(resolves(entry.target)) << entry.keyword.toStdString() << " -> " << entry.target.toStdString();
}

TEST_F(ManualTest, EveryLinkAndPictureResolvesAndNoPageHasScripts)
{
    // Group 2 is the attribute's value, for links and pictures alike.
    const QRegularExpression link(QStringLiteral("(href|src)=\"([^\"]*)\""));
    for (const QString& page : HelpFiles::pages(folder())) {
        SCOPED_TRACE(page.toStdString());
        const QString html = read(page);
        EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        EXPECT_FALSE(HelpFiles::pageText(folder(), page).title.isEmpty());
        // A title equal to the file name is taken as a missing <title>, so a non-empty title alone
        // does not pass.
        EXPECT_NE(HelpFiles::pageText(folder(), page).title, page) << "every page has a <title>";
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(2);
            const QUrl url(target);
            // A target with a scheme lies outside the manual. Its scheme is checked, but nothing
            // is fetched, so the test needs no network.
            if (!url.scheme().isEmpty()) {
                EXPECT_TRUE(url.scheme() == "https" || url.scheme() == "http" || url.scheme() == "mailto")
                    << target.toStdString();
                continue;
            }
            // "#part" names no page, so it has to be looked up on the page that holds the link;
            // resolves() would search for a page with an empty name.
            if (target.startsWith(u'#')) {
                EXPECT_TRUE(hasAnchor(page, target.mid(1))) << target.toStdString();
                continue;
            }
            EXPECT_TRUE(resolves(target)) << target.toStdString();
        }
    }
}

TEST_F(ManualTest, CoversEveryJobOfTheProgram)
{
    // The words a user looks for, each found somewhere in the manual.
    for (const char* words : {"Port", "Firmware", "Configuration", "Command Tester", "Capture Image",
                              "Advanced Mode", "Verbose Logging", "Save As", "Quit", "Release Notes",
                              "Open Help In Browser", "About V7 Utility", "dialout", "udev", "V7UtilPrefs",
                              "Edit Macros", "Copy New Files from Tarvonix", "Send All New Firmware to V7",
                              "boot loader", "Test Communications"}) {
        // The text is split into separate words first, so "Command Tester" is searched as
        // "command" and "tester", not as a phrase.
        EXPECT_FALSE(HelpFiles::search(folder(), HelpFiles::searchWords(words)).isEmpty()) << words;
    }
}

// The fix for a port that its group may not use points to a page of the
// manual, which is installed where the README is not, and that page shows
// the udev rule as the README does.
TEST_F(ManualTest, ThePermissionAdvicePointsToAPageWithTheReadmesUdevRule)
{
    const QString advice = TermiosSerialPort::describeOpenFailure("/dev/ttyGone", EACCES);
    const QRegularExpressionMatch pointer = QRegularExpression("see the help page \"([^\"]+)\"").match(advice);
    ASSERT_TRUE(pointer.hasMatch()) << advice.toStdString();
    QString page;
    for (const HelpFiles::ContentsEntry& entry : HelpFiles::parseContents(read(HelpFiles::ContentsFile))) {
        if (entry.title == pointer.captured(1))
            page = HelpFiles::pageOf(entry.target);
    }
    ASSERT_FALSE(page.isEmpty()) << pointer.captured(1).toStdString() << " is not in the contents";

    QFile readme(V7_README);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString rule;
    for (const QByteArray& line : readme.readAll().split('\n')) {
        if (line.trimmed().startsWith("SUBSYSTEM==\"tty\""))
            rule = QString::fromUtf8(line.trimmed());
    }
    ASSERT_TRUE(rule.contains("GROUP=\"dialout\", MODE=\"0660\"")) << rule.toStdString();
    const QString text = HelpFiles::pageText(folder(), page).text;
    EXPECT_TRUE(text.contains(rule)) << page.toStdString();
    EXPECT_TRUE(hasAnchor(page, "mode") && text.contains("0600")) << "a device that only its owner may use";
}

// ---- The viewer -------------------------------------------------------

// A small help folder of the test's own: a start page, two pages that share
// a word, one without it, and links to a missing page and to a web site.
class HelpViewerTest : public HelpTest {
protected:
    // The files are written before HelpFolder is set and the window is shown, so the viewer finds
    // a complete folder when it opens. A failed ASSERT in SetUp() keeps the test body from
    // running.
    void SetUp() override
    {
        HelpTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The closing slash is needed because write() and the tests append file names directly.
        folderPath = dir.path() + u'/';
        write("V7Utility.htm", "<html><head><title>Start</title></head><body><p>Welcome."
                               " <a href=\"a.htm\">Alpha</a> <a href=\"missing.htm\">Gone</a>"
                               " <a href=\"https://example.com/v7\">Web</a></p></body></html>");
        // Two hits in different case, against one in b.htm. The search test relies on both the
        // count and the spelling.
        write("a.htm", "<html><head><title>Alpha</title></head><body><p>The baudrate is set here;"
                       " a BaudRate of 9600.</p></body></html>");
        write("b.htm", "<html><head><title>Beta</title></head><body><p>Only one baudrate.</p>"
                       "<p><a name=\"sec\"></a>Section</p></body></html>");
        write("c.htm", "<html><head><title>Gamma</title></head><body><p>Nothing to find.</p></body></html>");
        // The QByteArray from toLatin1() lives until the end of the statement, so its pointer
        // stays valid during the call. The two spaces before "Beta page" put it under "Chapter",
        // which leaves three top-level entries.
        write(HelpFiles::ContentsFile.toLatin1().constData(),
              "Start | V7Utility.htm\nChapter | a.htm\n  Beta page | b.htm\nGamma page | c.htm\n");
        // "Speed" is listed twice on purpose, to make the index tell its two places apart.
        write(HelpFiles::IndexFile.toLatin1().constData(),
              "Speed | a.htm\nSpeed | b.htm\nSection | b.htm#sec\nNothing | c.htm\n");
        engine()->HelpFolder = folderPath;
        showWindow();
    }
    // A failed ASSERT leaves this helper and not the caller, which goes on with the test already
    // marked as failed. The file is flushed and closed when it goes out of scope.
    void write(const char* name, const char* text)
    {
        QFile file(folderPath + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Waits until the window is exposed, because the mouse clicks in the tests depend on laid-out
    // items. As in write(), a failed ASSERT returns from this helper alone.
    void openHelp()
    {
        window->menuBar1->HelpV7UtilHelp->trigger();
        ASSERT_NE(help(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(help()));
    }
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list. The row must exist and be visible.
    void clickItem(QListWidget* list, int row)
    {
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The search marks are extra selections laid over the document, not changes to its text, so
    // each cursor returns the word as the page spells it.
    QStringList highlighted() const
    {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& s : help()->browser->extraSelections())
            texts.append(s.cursor.selectedText());
        return texts;
    }

    // Deletes the folder and its files when the fixture is destroyed, which is after the test body
    // and TearDown().
    QTemporaryDir dir;
    QString folderPath;
};

TEST_F(HelpViewerTest, OpensTitledOnTheStartPageAtItsOwnSizeAndIsRaisedNotDoubled)
{
    openHelp();
    EXPECT_EQ(help()->windowTitle(), "V7 Utility Help");
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
    EXPECT_TRUE(help()->browser->toPlainText().contains("Welcome."));
    // The stored frame (800 x 400 beside the main window) is not applied.
    EXPECT_NE(help()->size(), QSize(800, 400));
    // The stored left edge is 80 to the right of the main window: 180 for a main window at 100.
    EXPECT_EQ(UniHelpGlobals.UHelpLeft, window->x() + 80);

    // Keeps the pointer to show that the second command reuses the window. Before it, the viewer
    // is moved to another page and minimized, so that one trigger has to undo both.
    HelpWindow* first = help();
    help()->showPage("c.htm");
    help()->showMinimized();
    window->activateWindow();
    window->menuBar1->HelpV7UtilHelp->trigger();
    EXPECT_EQ(help(), first);
    EXPECT_EQ(openHelpWindows(), 1);
    EXPECT_FALSE(help()->isMinimized());
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm") << "asked again, it shows the start page";

    // No printing anywhere in the viewer.
    for (QAction* action : help()->findChildren<QAction*>())
        EXPECT_FALSE(action->text().contains("Print", Qt::CaseInsensitive)) << action->text().toStdString();
    // findChildren() searches all descendants, and QAbstractButton takes in push buttons and tool
    // buttons alike.
    for (QAbstractButton* button : help()->findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->text().contains("Print", Qt::CaseInsensitive));
}

TEST_F(HelpViewerTest, ContentsAndIndexLeadToTheirPages)
{
    openHelp();
    QTreeWidget* tree = help()->contentsTree;
    // "Start", "Chapter" and "Gamma page"; "Beta page" is the child of the second.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* beta = tree->topLevelItem(1)->child(0);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(beta->text(0), "Beta page");
    // An item in a collapsed branch has no visible rectangle to click, so the branch is opened
    // first.
    tree->expandAll();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(beta).center());
    EXPECT_EQ(help()->currentPage(), "b.htm");

    // Index: the filter keeps matching keywords; Return shows the first one.
    help()->navigation->setCurrentIndex(1);
    QListWidget* index = help()->indexList;
    // The rows come sorted by keyword, not in file order: "Nothing", "Section", "Speed (Alpha)",
    // "Speed (Beta)". The row numbers used below depend on this.
    ASSERT_EQ(index->count(), 4);
    EXPECT_EQ(index->item(2)->text(), "Speed (Alpha)") << "a keyword with several places names each page";
    QTest::keyClicks(help()->indexFilter, "noth");
    // The filter hides rows instead of removing them, so count() stays at 4 and the visible rows
    // have to be counted.
    int shown = 0;
    for (int i = 0; i < index->count(); ++i)
        shown += index->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    QTest::keyClick(help()->indexFilter, Qt::Key_Return);
    EXPECT_EQ(help()->currentPage(), "c.htm");

    // Brings back the hidden rows; "Section" could not be clicked while the filter still hid it.
    help()->indexFilter->clear();
    clickItem(index, 1); // "Section", an anchor on b.htm
    EXPECT_EQ(help()->currentPage(), "b.htm");
    // currentPage() leaves out the fragment, so the anchor is read from the browser's source.
    EXPECT_EQ(help()->browser->source().fragment(), "sec");
}

TEST_F(HelpViewerTest, SearchFindsAWordOnTwoPagesAndHighlightsIt)
{
    openHelp();
    help()->navigation->setCurrentIndex(2);
    // Typed in upper case, while the pages hold "baudrate" and "BaudRate": matching ignores case.
    QTest::keyClicks(help()->searchField, "BAUDRATE");
    QTest::keyClick(help()->searchField, Qt::Key_Return);
    QListWidget* results = help()->searchResults;
    ASSERT_EQ(results->count(), 2);
    EXPECT_EQ(results->item(0)->text(), "Alpha (2)") << "most hits first";
    EXPECT_EQ(results->item(1)->text(), "Beta (1)");

    clickItem(results, 0);
    EXPECT_EQ(help()->currentPage(), "a.htm");
    EXPECT_EQ(highlighted(), QStringList({"baudrate", "BaudRate"}));
    clickItem(results, 1);
    EXPECT_EQ(help()->currentPage(), "b.htm");
    // Exactly one mark: the two from a.htm do not carry over to the new page.
    EXPECT_EQ(highlighted(), QStringList({"baudrate"}));

    // Words that no page holds; an empty field removes the marks.
    help()->runSearch("baudrate nowhere");
    // "baudrate" alone finds two pages, but "nowhere" is on none, so a page has to hold all the
    // words. The one row left is a message, and its empty UserRole data tells it apart from a hit.
    EXPECT_EQ(results->count(), 1);
    EXPECT_TRUE(results->item(0)->data(Qt::UserRole).toString().isEmpty());
    help()->searchField->clear();
    EXPECT_TRUE(highlighted().isEmpty());
}

TEST_F(HelpViewerTest, BackForwardHomeAndLinks)
{
    openHelp();
    // The start page is the first step in the history, so there is nothing to go back to yet.
    EXPECT_FALSE(help()->backAction->isEnabled());
    // A link between pages.
    emit help()->browser->anchorClicked(QUrl("a.htm"));
    // The signal is emitted by hand in place of a click, which spares the test from finding the
    // link's position on the page.
    EXPECT_EQ(help()->currentPage(), "a.htm");
    help()->showPage("c.htm");
    EXPECT_TRUE(help()->backAction->isEnabled());

    // The history is now V7Utility, a, c. Two steps back reach the start page and switch Back off;
    // one step forward returns to a.htm.
    help()->backAction->trigger();
    EXPECT_EQ(help()->currentPage(), "a.htm");
    help()->backAction->trigger();
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
    EXPECT_FALSE(help()->backAction->isEnabled());
    ASSERT_TRUE(help()->forwardAction->isEnabled());
    help()->forwardAction->trigger();
    EXPECT_EQ(help()->currentPage(), "a.htm");
    help()->homeAction->trigger();
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");

    // A web link goes to the desktop's browser; the page stays.
    emit help()->browser->anchorClicked(QUrl("https://example.com/v7"));
    // The fixture's prompts record the address instead of starting a browser. The list holds this
    // one entry, so the earlier link to a.htm was not sent there.
    EXPECT_EQ(prompts.openedUrls, QList<QUrl>{QUrl("https://example.com/v7")});
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
}

TEST_F(HelpViewerTest, TheContentsMarkThePageShownHoweverItWasReached)
{
    openHelp();
    // Asks for the current item anew at each call. "(none)" stands for no marked entry, so a
    // failure prints text instead of following a null pointer.
    const auto marked = [this] {
        QTreeWidgetItem* item = help()->contentsTree->currentItem();
        return item ? item->text(0).toStdString() : std::string("(none)");
    };
    EXPECT_EQ(marked(), "Start");
    // The steps share one viewer and run in order, so each "back" and "forward" depends on the
    // history built by the rows above it. Reordering rows changes the expected pages.
    const struct {
        const char* step;
        std::function<void()> act;
        const char* page;
        const char* entry;
    } steps[] = {
        {"link", [this] { emit help()->browser->anchorClicked(QUrl("a.htm")); }, "a.htm", "Chapter"},
        {"showPage", [this] { help()->showPage("c.htm"); }, "c.htm", "Gamma page"},
        {"back", [this] { help()->backAction->trigger(); }, "a.htm", "Chapter"},
        {"back", [this] { help()->backAction->trigger(); }, "V7Utility.htm", "Start"},
        {"forward", [this] { help()->forwardAction->trigger(); }, "a.htm", "Chapter"},
        {"home", [this] { help()->homeAction->trigger(); }, "V7Utility.htm", "Start"},
        {"link to an anchor", [this] { emit help()->browser->anchorClicked(QUrl("b.htm#sec")); }, "b.htm",
         "Beta page"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(help()->currentPage(), step.page);
        // The last step goes to "b.htm#sec" while the entry's target is "b.htm": the entry is
        // matched by page, without the fragment.
        EXPECT_EQ(marked(), step.entry);
    }
}

TEST_F(HelpViewerTest, AMissingPageShowsAMessageInTheViewer)
{
    openHelp();
    emit help()->browser->anchorClicked(QUrl("missing.htm"));
    const QString text = help()->browser->toPlainText();
    EXPECT_TRUE(text.contains("Page not found")) << text.toStdString();
    EXPECT_TRUE(text.contains("missing.htm"));
    EXPECT_TRUE(help()->isVisible());
    // The message takes a place in the history like a page, so one step back returns to the start
    // page.
    help()->backAction->trigger();
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");

    // A start page missing from the folder: the same message, no crash.
    QFile::remove(folderPath + "V7Utility.htm");
    // Moves away first, so that Home has to load the start page again after its file is gone.
    help()->showPage("c.htm");
    help()->homeAction->trigger();
    // The start page's own text does not contain its file name, so a match can come from the
    // message alone.
    EXPECT_TRUE(help()->browser->toPlainText().contains("V7Utility.htm"));
}

TEST_F(HelpViewerTest, HelpFilesThatAreFifosAreNotRead)
{
    // Each FIFO feeds what it would show, had it been read.
    QFile::remove(folderPath + HelpFiles::ContentsFile);
    // A FIFO cannot be created under a name that exists, which is why the regular contents file is
    // removed first.
    const TestFifo contents(folderPath + HelpFiles::ContentsFile, "Fed | c.htm\n");
    const TestFifo page(folderPath + "fifo.htm", "<html><head><title>Fed</title></head><body>Fed</body></html>");
    // The same picture bytes go into a regular file and a FIFO, so the kind of file is the one
    // difference between them.
    QFile carried(applicationShareFolder() + "sample.png");
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
    const QByteArray png = carried.readAll();
    const TestFifo picture(folderPath + "fifo.png", png);
    QFile real(folderPath + "real.png");
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write(png);
    real.close();

    write("pictures.htm", "<html><body><img src=\"real.png\"><img src=\"fifo.png\"></body></html>");

    openHelp();
    // Had the FIFO been read, its "Fed" line would have made one entry.
    EXPECT_EQ(help()->contentsTree->topLevelItemCount(), 0);
    emit help()->browser->anchorClicked(QUrl("fifo.htm"));
    EXPECT_TRUE(help()->browser->toPlainText().contains("Page not found"));
    help()->showPage("pictures.htm");
    // The resource may be held as a pixmap or as an image, so both are handled. A picture that was
    // not loaded gives a null image and counts as not shown.
    const auto shows = [&](const char* picture) {
        const QVariant v = help()->browser->document()->resource(QTextDocument::ImageResource, QUrl(picture));
        return v.userType() == QMetaType::QPixmap ? !v.value<QPixmap>().isNull() : !v.value<QImage>().isNull();
    };
    // The control: the regular file shows that pictures do load here, so the missing FIFO picture
    // is a refusal and not a broken loader.
    EXPECT_TRUE(shows("real.png"));
    EXPECT_FALSE(shows("fifo.png"));
    EXPECT_TRUE(help()->isVisible());
}

TEST_F(HelpTest, TheRealManualOpensWithItsWholeContents)
{
    window->menuBar1->HelpV7UtilHelp->trigger();
    ASSERT_NE(help(), nullptr);
    EXPECT_EQ(help()->currentPage(), "V7Utility.htm");
    int items = 0;
    // The iterator visits children as well as top-level items, so the total can be compared with
    // the flat list from parseContents().
    for (QTreeWidgetItemIterator it(help()->contentsTree); *it; ++it)
        ++items;
    EXPECT_EQ(items, HelpFiles::parseContents(HelpFiles::readFile(engine()->HelpFolder, HelpFiles::ContentsFile)).size());
    // Points are logical pixels.
    EXPECT_EQ(help()->browser->document()->defaultFont().pixelSize(), 11);
}

} // namespace
