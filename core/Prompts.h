#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The button that closed a caution dialog.
struct MessageDialogButton {
    QString caption;
    bool cancel = false; // true only for the dialog's cancel button
};

// What Escape answers in a caution dialog: its action button where the
// cancel button confirms something that cannot be undone (a load's cancel),
// otherwise its cancel button.
enum class EscapeAnswer { Action, Cancel };

// Dialogs and desktop services that the logic needs. The real implementation
// shows Qt dialogs; tests answer them.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Modal message box with one button; returns when it was closed.
    virtual void messageBox(const QString& text) = 0;
    // Modal caution dialog with an action button (the default) and a cancel button.
    virtual MessageDialogButton cautionDialog(const QString& message, const QString& explanation,
                                              const QString& actionCaption, const QString& cancelCaption,
                                              EscapeAnswer escape) = 0;
    virtual void beep() = 0;
    // Opens a document with the desktop's default application, or a page in
    // the desktop's browser. When the desktop cannot open it, notOpened runs:
    // at once, and the result is false, or later from the event loop once
    // the desktop has said so.
    virtual bool openDocument(const QString& path, std::function<void()> notOpened = {}) = 0;
    virtual bool openUrl(const QUrl& url, std::function<void()> notOpened = {}) = 0;

    // File dialogs, modal; each returns the chosen absolute path, or empty
    // text when cancelled. A start folder that does not exist is ignored.
    // filter is a name filter such as "Text (*.txt);;All (*)"; empty for none.
    virtual QString openFileDialog(const QString& /*title*/, const QString& /*startFolder*/,
                                   const QString& /*filter*/)
    {
        return {};
    }
    // The dialog itself asks before the chosen name replaces a file.
    virtual QString saveFileDialog(const QString& /*title*/, const QString& /*startFolder*/,
                                   const QString& /*suggestedName*/, const QString& /*filter*/)
    {
        return {};
    }
    virtual QString folderDialog(const QString& /*title*/, const QString& /*startFolder*/) { return {}; }
};
