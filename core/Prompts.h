#pragma once

#include <QString>
#include <QUrl>

// The button that closed a caution dialog.
struct MessageDialogButton {
    QString caption;
    bool cancel = false; // true only for the dialog's cancel button
};

// Dialogs and desktop services that the logic needs. The real implementation
// shows Qt dialogs; tests answer them.
class Prompts {
public:
    virtual ~Prompts() = default;

    // Modal message box with one button; returns when it was closed.
    virtual void messageBox(const QString& text) = 0;
    // Modal caution dialog with an action button (the default) and a cancel button.
    virtual MessageDialogButton cautionDialog(const QString& message, const QString& explanation,
                                              const QString& actionCaption, const QString& cancelCaption) = 0;
    virtual void beep() = 0;
    // Opens a document with the desktop's default application.
    virtual bool openDocument(const QString& path) = 0;
    // Opens a page in the desktop's browser.
    virtual bool openUrl(const QUrl& url) = 0;
    // Modal save-file dialog starting at suggestedPath (folder and file
    // name); returns the chosen path, or empty when cancelled.
    virtual QString saveFileName(const QString& caption, const QString& suggestedPath, const QString& filter) = 0;
};
