#pragma once

#include "core/SharedInstance.h"

#include <QMainWindow>
#include <QStringList>
#include <QTextBrowser>

class QAction;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class UniHelpEngine;

// The page view: pages from the help folder; a page that is missing shows
// a message in its place.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

// The help viewer: contents, index and full-text search beside the page,
// with back, forward and home. One window; asking again raises it.
class HelpWindow : public QMainWindow, public SharedInstance<HelpWindow> {
    Q_OBJECT
public:
    static HelpWindow* instance(UniHelpEngine* engine);
    static void destroyInstance();

    // Shows a page of the help folder; target is "page.htm" or "page.htm#anchor".
    void showPage(const QString& target);
    // The page shown, as its name in the help folder.
    QString currentPage() const;
    // Runs the full-text search as if typed into the search field.
    void runSearch(const QString& text);

    QTabWidget* navigation = nullptr;
    QTreeWidget* contentsTree = nullptr;
    QLineEdit* indexFilter = nullptr;
    QListWidget* indexList = nullptr;
    QLineEdit* searchField = nullptr;
    QPushButton* searchButton = nullptr;
    QListWidget* searchResults = nullptr;
    HelpBrowser* browser = nullptr;
    QAction* backAction = nullptr;
    QAction* forwardAction = nullptr;
    QAction* homeAction = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit HelpWindow(UniHelpEngine* engine);
    void loadContents();
    void loadIndex();
    void filterIndex(const QString& text);
    void searchResultChosen();
    void pageChanged(const QUrl& source);
    void highlightWords(bool scrollToFirst);
    void storeFrame();

    UniHelpEngine* m_engine;
    QString m_folder;
    QStringList m_highlightWords;
    bool m_scrollToHit = false;
};
