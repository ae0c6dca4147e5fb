#include "ui/HelpWindow.h"

#include "core/HelpFiles.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/RegularFile.h"
#include "ui/UniHelpEngine.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Holds the target in the tree and in both lists. The index keeps its bare keyword under the next
// role, Qt::UserRole + 1, so the two must stay apart.
constexpr int TargetRole = Qt::UserRole;
constexpr QSize kDefaultSize(900, 620);
const QColor kHighlight(255, 236, 110);

// A relative link such as "page.htm#top" has no scheme and counts as local, as does a "file:"
// address; "https:" does not.
bool isLocal(const QUrl& url) { return url.scheme().isEmpty() || url.isLocalFile(); }

// The name is escaped because it can come from any link: a "<" in it would otherwise be read as
// markup.
QString missingPage(const QString& name)
{
    return QStringLiteral("<html><head><title>Page not found</title></head><body>"
                          "<h2>Page not found</h2><p>The help page <b>%1</b> is missing from the help folder.</p>"
                          "<p>Reinstalling V7 Utility puts the help pages back. The other pages can still be "
                          "reached from the contents and the index.</p></body></html>")
        .arg(name.toHtmlEscaped());
}
} // namespace

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // Pages and pictures of the help folder are read here, so that nothing
    // but a regular file is ever opened.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!isLocal(url))
        return QTextBrowser::loadResource(type, name);
    // An address without a scheme is not a local file to QUrl, and toLocalFile would return an
    // empty string for it, so its plain path is used.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (std::optional<QByteArray> bytes = readRegularFile(path))
        return *bytes;
    if (type == QTextDocument::HtmlResource)
        return missingPage(QFileInfo(path).fileName());
    // Empty, not null: given nothing, the document would open the file itself.
    return QByteArray();
}

// The engine reaches only the factory, so a window that already exists keeps the engine it was
// built with.
HelpWindow* HelpWindow::instance(UniHelpEngine* engine)
{
    return sharedInstance([engine] { return new HelpWindow(engine); });
}

// Deleting a null pointer does nothing. A direct delete sends no close event, so closeEvent does
// not store the frame on this path.
void HelpWindow::destroyInstance() { delete existingInstance(); }

// The engine is kept as a plain pointer and read again later for the home page, the icons and the
// highlight setting, so it must outlive the window. The folder is taken once, here.
HelpWindow::HelpWindow(UniHelpEngine* engine) : m_engine(engine), m_folder(engine->HelpFolder)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The help does not keep the program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(engine->HelpTitle);
    resize(kDefaultSize);

    // Back, forward and home; the viewer offers no printing.
    QToolBar* tools = addToolBar(QStringLiteral("Navigation"));
    tools->setObjectName(QStringLiteral("HelpToolBar"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    backAction = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"));
    backAction->setShortcut(QKeySequence::Back);
    forwardAction = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"));
    forwardAction->setShortcut(QKeySequence::Forward);
    homeAction = tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("&Home"));
    homeAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Home));
    // There is no history yet; the browser's backwardAvailable and forwardAvailable signals switch
    // these two from here on.
    backAction->setEnabled(false);
    forwardAction->setEnabled(false);

    navigation = new QTabWidget;
    navigation->setObjectName(QStringLiteral("HelpNavigation"));

    contentsTree = new QTreeWidget;
    contentsTree->setObjectName(QStringLiteral("HelpContents"));
    contentsTree->setHeaderHidden(true);
    navigation->addTab(contentsTree, QStringLiteral("&Contents"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexFilter = new QLineEdit;
    indexFilter->setObjectName(QStringLiteral("HelpIndexFilter"));
    indexFilter->setPlaceholderText(QStringLiteral("Type a keyword"));
    indexFilter->setClearButtonEnabled(true);
    indexList = new QListWidget;
    indexList->setObjectName(QStringLiteral("HelpIndex"));
    indexLayout->addWidget(indexFilter);
    indexLayout->addWidget(indexList);
    navigation->addTab(indexPage, QStringLiteral("&Index"));

    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchRow = new QHBoxLayout;
    searchField = new QLineEdit;
    searchField->setObjectName(QStringLiteral("HelpSearchField"));
    searchField->setPlaceholderText(QStringLiteral("Words to find"));
    searchField->setClearButtonEnabled(true);
    searchButton = new QPushButton(QStringLiteral("Search"));
    searchButton->setAutoDefault(false);
    searchRow->addWidget(searchField);
    searchRow->addWidget(searchButton);
    searchResults = new QListWidget;
    searchResults->setObjectName(QStringLiteral("HelpSearchResults"));
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(searchResults);
    navigation->addTab(searchPage, QStringLiteral("&Search"));

    browser = new HelpBrowser;
    browser->setObjectName(QStringLiteral("HelpPage"));
    // With this off the browser does not follow a clicked link itself, which leaves the choice
    // between viewer and desktop to the anchorClicked handler below.
    browser->setOpenLinks(false);
    browser->setSearchPaths({m_folder});
    QFont font;
    font.setFamilies({engine->FontName, engine->AltFont});
    // Points are logical pixels.
    font.setPixelSize(engine->FontSize);
    browser->document()->setDefaultFont(font);

    auto* splitter = new QSplitter;
    splitter->addWidget(navigation);
    splitter->addWidget(browser);
    splitter->setStretchFactor(1, 1);
    // The navigation starts 260 pixels wide and the page gets the other 640. The stretch factor
    // above gives extra width to the page when the window grows.
    splitter->setSizes({260, kDefaultSize.width() - 260});
    setCentralWidget(splitter);

    connect(backAction, &QAction::triggered, browser, &QTextBrowser::backward);
    connect(forwardAction, &QAction::triggered, browser, &QTextBrowser::forward);
    connect(homeAction, &QAction::triggered, this, [this] { showPage(m_engine->HomePage); });
    connect(browser, &QTextBrowser::backwardAvailable, backAction, &QAction::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forwardAction, &QAction::setEnabled);
    connect(browser, &QTextBrowser::sourceChanged, this, &HelpWindow::pageChanged);
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // Pages of the help stay in the viewer; everything else goes to the desktop.
        if (isLocal(link))
            browser->setSource(browser->source().resolved(link));
        else
            Platform::prompts().openUrl(link);
    });
    // Clicks and activation, such as by Return, are both connected. One action can raise both
    // signals; the second call then finds the page already shown and takes the short branch of
    // showPage.
    connect(contentsTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, TargetRole).toString()); });
    connect(contentsTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { showPage(item->data(0, TargetRole).toString()); });
    connect(contentsTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, m_engine->IconCategoryOpen); });
    connect(contentsTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { item->setIcon(0, m_engine->IconCategory); });
    connect(indexFilter, &QLineEdit::textChanged, this, &HelpWindow::filterIndex);
    // Return opens the topmost entry that the filter has left visible, and does nothing when all
    // are hidden. Making the row current does not open the page, hence the call to showPage.
    connect(indexFilter, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < indexList->count(); ++i) {
            if (!indexList->item(i)->isHidden()) {
                indexList->setCurrentRow(i);
                showPage(indexList->item(i)->data(TargetRole).toString());
                return;
            }
        }
    });
    connect(indexList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showPage(item->data(TargetRole).toString()); });
    connect(indexList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showPage(item->data(TargetRole).toString()); });
    connect(searchField, &QLineEdit::returnPressed, this, [this] { runSearch(searchField->text()); });
    connect(searchButton, &QPushButton::clicked, this, [this] { runSearch(searchField->text()); });
    // Emptying the field ends the search. The words must be cleared before highlightWords runs,
    // since it reads them to decide what to mark.
    connect(searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty()) {
            searchResults->clear();
            m_highlightWords.clear();
            highlightWords(false);
        }
    });
    connect(searchResults, &QListWidget::itemClicked, this, &HelpWindow::searchResultChosen);
    connect(searchResults, &QListWidget::itemActivated, this, &HelpWindow::searchResultChosen);

    // removeTab takes the page out of the tabs without deleting it, so searchField, searchButton
    // and searchResults remain valid pointers and runSearch can still be called.
    if (!engine->UseFullTextSearch)
        navigation->removeTab(navigation->indexOf(searchPage));

    loadContents();
    loadIndex();
}

// Rebuilds the tree from the flat list. parents holds the chain of items above the next line, the
// item of level n at position n. Levels 0, 1, 1, 3 give a chapter, two children and, with 3 cut to
// 2, an item under the second child.
void HelpWindow::loadContents()
{
    QList<QTreeWidgetItem*> parents;
    const QList<HelpFiles::ContentsEntry> entries =
        HelpFiles::parseContents(HelpFiles::readFile(m_folder, HelpFiles::ContentsFile));
    for (const HelpFiles::ContentsEntry& entry : entries) {
        // A line indented deeper than its predecessor allows hangs under the deepest one.
        const int level = std::min<int>(entry.level, int(parents.size()));
        // Cuts the chain back to the new item's ancestors. The level is never above the current
        // size, so this cannot add null entries.
        parents.resize(level);
        auto* item = parents.isEmpty() ? new QTreeWidgetItem(contentsTree) : new QTreeWidgetItem(parents.last());
        item->setText(0, entry.title);
        item->setData(0, TargetRole, entry.target);
        item->setIcon(0, m_engine->IconPage);
        // An item starts with the page icon and becomes a chapter when its first child arrives,
        // since the file does not mark chapters.
        if (!parents.isEmpty())
            parents.last()->setIcon(0, m_engine->IconCategory);
        parents.append(item);
    }
    // Depth 0 opens just the top level, so chapters and their direct children are visible at the
    // start.
    contentsTree->expandToDepth(0);
}

void HelpWindow::loadIndex()
{
    QList<HelpFiles::IndexEntry> entries = HelpFiles::parseIndex(HelpFiles::readFile(m_folder, HelpFiles::IndexFile));
    // Sorting brings equal keywords together, which lets the loop below find shared ones by
    // looking at the neighbours alone. Being stable, it keeps several places of one keyword in
    // file order.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.keyword.compare(b.keyword, Qt::CaseInsensitive) < 0;
    });
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const HelpFiles::IndexEntry& entry = entries[i];
        // A keyword with several places names the page of each.
        const bool shared = (i > 0 && entries[i - 1].keyword.compare(entry.keyword, Qt::CaseInsensitive) == 0)
                            || (i + 1 < entries.size()
                                && entries[i + 1].keyword.compare(entry.keyword, Qt::CaseInsensitive) == 0);
        QString text = entry.keyword;
        // The title comes from loading and parsing the whole page, so this is done for shared
        // keywords only.
        if (shared)
            text += QStringLiteral(" (") + HelpFiles::pageText(m_folder, HelpFiles::pageOf(entry.target)).title
                    + u')';
        auto* item = new QListWidgetItem(text, indexList);
        item->setData(TargetRole, entry.target);
        // The filter compares with this bare keyword; the visible text may also hold a page title
        // in brackets, which must not match.
        item->setData(Qt::UserRole + 1, entry.keyword);
    }
}

void HelpWindow::filterIndex(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int i = 0; i < indexList->count(); ++i) {
        QListWidgetItem* item = indexList->item(i);
        // Every string contains the empty one, so an empty filter shows all entries again.
        item->setHidden(!item->data(Qt::UserRole + 1).toString().contains(wanted, Qt::CaseInsensitive));
    }
}

void HelpWindow::runSearch(const QString& text)
{
    // A search started from the field already has its text there; setting it again would lose the
    // field's selection and undo history.
    if (searchField->text() != text)
        searchField->setText(text);
    searchResults->clear();
    m_highlightWords = HelpFiles::searchWords(text);
    for (const HelpFiles::SearchHit& hit : HelpFiles::search(m_folder, m_highlightWords)) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(hit.title).arg(hit.count), searchResults);
        item->setData(TargetRole, hit.page);
    }
    // This line carries no target, by which searchResultChosen knows to ignore it. A blank search
    // leaves the list empty instead.
    if (!m_highlightWords.isEmpty() && searchResults->count() == 0)
        new QListWidgetItem(QStringLiteral("No page holds these words."), searchResults);
    // The page on show is marked at once but not scrolled, because the reader has not chosen a
    // result yet.
    highlightWords(false);
}

void HelpWindow::searchResultChosen()
{
    QListWidgetItem* item = searchResults->currentItem();
    if (!item || item->data(TargetRole).toString().isEmpty())
        return;
    // The flag reaches pageChanged through the browser's sourceChanged signal, which is delivered
    // while showPage is still running. It is therefore lowered right after the call, and other
    // ways to a page do not scroll to a hit.
    m_scrollToHit = true;
    showPage(item->data(TargetRole).toString());
    m_scrollToHit = false;
}

void HelpWindow::showPage(const QString& target)
{
    if (target.isEmpty())
        return;
    // fromLocalFile would take a "#" as part of the file name, so the page and the anchor are
    // split here and the anchor is added as the fragment.
    QUrl url = QUrl::fromLocalFile(QDir(m_folder).filePath(HelpFiles::pageOf(target)));
    const qsizetype hash = target.indexOf(u'#');
    if (hash >= 0)
        url.setFragment(target.mid(hash + 1));
    if (url == browser->source())
        pageChanged(url); // the same page again: only the highlights and the contents follow
    else
        browser->setSource(url);
}

QString HelpWindow::currentPage() const { return QFileInfo(browser->source().toLocalFile()).fileName(); }

void HelpWindow::pageChanged(const QUrl& source)
{
    highlightWords(m_scrollToHit);
    // The contents follow the page shown. The browser reports a new page
    // before its history holds it, so the page comes from the signal, not
    // from source().
    const QString page = QFileInfo(source.toLocalFile()).fileName();
    // The first entry with the same page wins, whatever its anchor. When none matches, the
    // previous selection stays.
    QTreeWidgetItemIterator it(contentsTree);
    for (; *it; ++it) {
        if (HelpFiles::pageOf((*it)->data(0, TargetRole).toString()).compare(page, Qt::CaseInsensitive) == 0) {
            const QSignalBlocker blocker(contentsTree);
            contentsTree->setCurrentItem(*it);
            break;
        }
    }
}

void HelpWindow::highlightWords(bool scrollToFirst)
{
    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat format;
    format.setBackground(kHighlight);
    // With highlighting switched off the list is empty, and the call to setExtraSelections below
    // then removes any earlier marks.
    const QStringList words = m_engine->ShowSearchHighlights ? m_highlightWords : QStringList();
    for (const QString& word : words) {
        QTextCursor cursor(browser->document());
        while (true) {
            // Each search goes on behind the previous hit, and a null cursor ends the loop. The
            // default find ignores case, as the page search does.
            cursor = browser->document()->find(word, cursor);
            if (cursor.isNull())
                break;
            selections.append({cursor, format});
        }
    }
    browser->setExtraSelections(selections);
    // The selections are grouped by word, not by place. With hits of the first word at 80 and 200
    // and of the second at 30, the loop picks 30, the one nearest the top.
    if (scrollToFirst && !selections.isEmpty()) {
        QTextCursor first = selections.first().cursor;
        for (const QTextEdit::ExtraSelection& s : selections) {
            if (s.cursor.position() < first.position())
                first = s.cursor;
        }
        // Without this the hit would appear as selected text over its highlight; only the caret is
        // to move there.
        first.clearSelection();
        browser->setTextCursor(first);
        browser->ensureCursorVisible();
    }
}

// geometry leaves out the title bar and borders, so these values fit setGeometry; move would count
// the frame and shift the window.
void HelpWindow::storeFrame()
{
    UniHelpGlobals.UHelpLeft = geometry().x();
    UniHelpGlobals.UHelpTop = geometry().y();
    UniHelpGlobals.UHelpWidth = width();
    UniHelpGlobals.UHelpHeight = height();
}

void HelpWindow::closeEvent(QCloseEvent* event)
{
    storeFrame();
    QMainWindow::closeEvent(event);
}

void HelpWindow::changeEvent(QEvent* event)
{
    // Stores the frame when the user turns to another window, so the globals are current while the
    // help stays open. A hidden window is passed over.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        storeFrame();
    QMainWindow::changeEvent(event);
}
