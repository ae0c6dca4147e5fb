#pragma once

#include "core/Prompts.h"

// Dialogs and desktop services through Qt.
class QtPrompts : public Prompts {
public:
    void messageBox(const QString& text) override;
    MessageDialogButton cautionDialog(const QString& message, const QString& explanation,
                                      const QString& actionCaption, const QString& cancelCaption) override;
    void beep() override;
    bool openDocument(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    QString openFileDialog(const QString& title, const QString& startFolder, const QString& filter) override;
    QString saveFileDialog(const QString& title, const QString& startFolder, const QString& suggestedName) override;
    QString folderDialog(const QString& title, const QString& startFolder) override;
};
