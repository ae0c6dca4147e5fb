#include "ui/QtPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

namespace {
// Null when no window of the program is active; the dialog then simply has no parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

// An empty result makes Qt's file dialogs start in the working directory instead of a folder that
// no longer exists.
QString existingFolder(const QString& folder) { return QFileInfo(folder).isDir() ? folder : QString(); }
} // namespace

void QtPrompts::messageBox(const QString& text)
{
    QMessageBox box(dialogParent());
    // Plain text keeps Qt from guessing at markup, so a message containing "<" or "&" appears
    // exactly as passed.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

MessageDialogButton QtPrompts::cautionDialog(const QString& message, const QString& explanation,
                                             const QString& actionCaption, const QString& cancelCaption,
                                             EscapeAnswer escape)
{
    QMessageBox box(dialogParent());
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(explanation);
    QPushButton* action = box.addButton(actionCaption, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(cancelCaption, QMessageBox::RejectRole);
    box.setDefaultButton(action);
    box.setEscapeButton(escape == EscapeAnswer::Action ? action : cancel);
    box.exec();
    const bool cancelled = box.clickedButton() == cancel;
    return {cancelled ? cancelCaption : actionCaption, cancelled};
}

void QtPrompts::beep() { QApplication::beep(); }

namespace {
// A program started from here holds no descriptor of this one. Ours are
// made close-on-exec, but libraries make some of their own without it
// (libcurl's wake-up socket pair), so all are marked before a start.
void keepDescriptorsFromChildren()
{
    constexpr unsigned kFirstDescriptor = STDERR_FILENO + 1;
    if (::close_range(kFirstDescriptor, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without close_range: one by one.
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : open) {
        const int fd = name.toInt();
        const int flags = ::fcntl(fd, F_GETFD);
        if (fd >= int(kFirstDescriptor) && flags >= 0)
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool openWithQt(const QUrl& url, const std::function<void()>& notOpened)
{
    keepDescriptorsFromChildren();
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened && notOpened)
        notOpened();
    return opened;
}
} // namespace

bool QtPrompts::openDocument(const QString& path, std::function<void()> notOpened)
{
    // Qt only tells whether it could start the opener, not whether the
    // opener found an application for the file.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return openWithQt(QUrl::fromLocalFile(path), notOpened);
    auto* launch = new QProcess(QCoreApplication::instance());
    launch->setStandardOutputFile(QProcess::nullDevice());
    launch->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(launch, &QProcess::finished, launch, [launch, notOpened](int code, QProcess::ExitStatus status) {
        launch->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && notOpened)
            notOpened();
    });
    QObject::connect(launch, &QProcess::errorOccurred, launch, [launch, notOpened](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        launch->deleteLater();
        if (notOpened)
            notOpened();
    });
    // Nothing is reported once the program is ending.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, launch, [launch] { launch->disconnect(); });
    keepDescriptorsFromChildren();
    launch->start(opener, {path});
    return true;
}

bool QtPrompts::openUrl(const QUrl& url, std::function<void()> notOpened)
{
    // Local files take the opener's route for its exit status; other addresses get their result
    // from Qt before this method returns.
    if (url.isLocalFile())
        return openDocument(url.toLocalFile(), std::move(notOpened));
    return openWithQt(url, notOpened);
}

QString QtPrompts::openFileDialog(const QString& title, const QString& startFolder, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, existingFolder(startFolder), filter, nullptr,
                                        QFileDialog::HideNameFilterDetails);
}

QString QtPrompts::saveFileDialog(const QString& title, const QString& startFolder, const QString& suggestedName,
                                  const QString& filter)
{
    const QString folder = existingFolder(startFolder);
    return QFileDialog::getSaveFileName(dialogParent(), title,
                                        folder.isEmpty() ? suggestedName : QDir(folder).filePath(suggestedName),
                                        filter, nullptr, QFileDialog::HideNameFilterDetails);
}

QString QtPrompts::folderDialog(const QString& title, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(dialogParent(), title, existingFolder(startFolder));
}
