#include "firmware/FirmwarePage.h"

#include "core/DefaultFolders.h"
#include "core/DeviceOperation.h"
#include "core/Globals.h"
#include "ui/MainWindow.h"
#include "ui/MyYesWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTabWidget>

#include <cerrno>

namespace {
constexpr char16_t kReturn = 13;
constexpr char16_t kEnter = 3;
constexpr char16_t kTab = 9;

const QString kInvalidPath = QStringLiteral("Cannot create folder!\nInvalid Path!");

// Folder paths are kept absolute and end with "/"; an existing folder's
// path is its cleaned absolute path.
QString folderPathOf(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(u'/'))
        clean += u'/';
    return clean;
}

// The character code of the key's first character; Qt gives the keypad's
// Enter as "\r" too, so it is told apart by its key.
char16_t keyCode(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter)
        return kEnter;
    if (event->key() == Qt::Key_Return)
        return kReturn;
    if (event->key() == Qt::Key_Tab)
        return kTab;
    const QString text = event->text();
    return text.isEmpty() ? 0 : text[0].unicode();
}
} // namespace

bool FirmwarePage::FolderPath_KeyDown(QKeyEvent* event)
{
    const char16_t code = keyCode(event);
    if (code != kReturn && code != kEnter && code != kTab)
        return false;
    // Paths compare with their letter case: on this system two paths that
    // differ only in case name different folders.
    if (FolderPath->text() != Globals.m_FolderPath)
        CheckFolderPath();
    if (code == kTab)
        return false;
    m_window.TabPanel1->setFocus();
    return true;
}

void FirmwarePage::CheckFolderPath()
{
    const QString typed = FolderPath->text();
    // Only a path from the root is tested: Qt takes a relative one that
    // starts with ":" for one of its resources.
    if (typed.startsWith(u'/') && QFileInfo(typed).isDir()) {
        // Taken like a folder chosen with "Browse": the page, the flags and
        // the send buttons follow its files at once.
        Globals.m_FolderPath = folderPathOf(typed);
        Checklocalfiles();
        CheckNewVersion();
        return;
    }

    MyYesWindow* question = MyYesWindow::instance();
    question->LabelText->setText(QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"));
    question->LabelText2->setText(typed);
    question->exec();
    if (!m_window.m_MyYesWindowResponse || typed.isEmpty()) {
        FolderPath->setText(Globals.m_FolderPath);
        return;
    }

    QString path = typed;
    path.replace(u'\\', u'/');
    const QStringList components = path.split(u'/');
    // The first component names the volume: the root (empty) for an
    // absolute path; a relative path names none that exists.
    if (!components.first().isEmpty()) {
        m_window.MyMsgBox(QStringLiteral("Volume \"") + components.first()
                 + QStringLiteral("\" does not exist. Cannot create folder.."));
        FolderPath->setText(Globals.m_FolderPath);
        return;
    }

    const int error = makeFolders(path);
    if (error == ENOTDIR) {
        m_window.MyMsgBox(kInvalidPath);
        return;
    }
    if (error != 0) {
        m_window.MyMsgBox(kInvalidPath + u'\n' + folderFailure(typed, error));
        return;
    }
    Globals.m_FolderPath = folderPathOf(path);
    Checklocalfiles();
}

void FirmwarePage::DefaultButton_Action()
{
    DeviceOperation operation;
    if (operation.busy())
        return;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        Globals.m_FolderPath = folderPathOf(QDir(data).filePath(QStringLiteral("Tarvonix/V7 Firmware")));
        FolderPath->setText(Globals.m_FolderPath);
    }
    Checklocalfiles();
    if (!operation.portNotOpened())
        CheckV7Version();
    CheckNewVersion();
}

void FirmwarePage::BrowseButton_Action()
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (QFileInfo(Globals.m_FolderPath).isDir())
        dialog.setDirectory(Globals.m_FolderPath);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        Globals.m_FolderPath = folderPathOf(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
        FolderPath->setText(Globals.m_FolderPath);
    }
    Checklocalfiles();
    CheckNewVersion();
}
