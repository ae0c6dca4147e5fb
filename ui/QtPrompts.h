#pragma once

#include "core/Prompts.h"

// Dialogs and desktop services through Qt.
class QtPrompts : public Prompts {
public:
    void messageBox(const QString& text) override;
    MessageDialogButton cautionDialog(const QString& message, const QString& explanation,
                                      const QString& actionCaption, const QString& cancelCaption,
                                      EscapeAnswer escape) override;
    void beep() override;
    // A local file goes to the desktop's opener (xdg-open), whose exit
    // status tells whether it found something to open the file with.
    bool openDocument(const QString& path, std::function<void()> notOpened) override;
    bool openUrl(const QUrl& url, std::function<void()> notOpened) override;
    QString openFileDialog(const QString& title, const QString& startFolder, const QString& filter) override;
    QString saveFileDialog(const QString& title, const QString& startFolder, const QString& suggestedName,
                           const QString& filter) override;
    QString folderDialog(const QString& title, const QString& startFolder) override;
};
