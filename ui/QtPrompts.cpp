#include "ui/QtPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget* dialogParent() { return QApplication::activeWindow(); }

QString existingFolder(const QString& folder) { return QFileInfo(folder).isDir() ? folder : QString(); }
} // namespace

void QtPrompts::messageBox(const QString& text)
{
    QMessageBox box(dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

MessageDialogButton QtPrompts::cautionDialog(const QString& message, const QString& explanation,
                                             const QString& actionCaption, const QString& cancelCaption)
{
    QMessageBox box(dialogParent());
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(explanation);
    QPushButton* action = box.addButton(actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    // Escape must not confirm a cancel: it presses the action button.
    box.setEscapeButton(action);
    box.exec();
    const bool cancelled = box.clickedButton() == cancel;
    return {cancelled ? cancelCaption : actionCaption, cancelled};
}

void QtPrompts::beep() { QApplication::beep(); }

bool QtPrompts::openDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool QtPrompts::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString QtPrompts::openFileDialog(const QString& title, const QString& startFolder, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, existingFolder(startFolder), filter, nullptr,
                                        QFileDialog::HideNameFilterDetails);
}

QString QtPrompts::saveFileDialog(const QString& title, const QString& startFolder, const QString& suggestedName)
{
    const QString folder = existingFolder(startFolder);
    return QFileDialog::getSaveFileName(dialogParent(), title,
                                        folder.isEmpty() ? suggestedName : QDir(folder).filePath(suggestedName));
}

QString QtPrompts::folderDialog(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(dialogParent(), title, existingFolder(startFolder));
}
