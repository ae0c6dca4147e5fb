// The save and restore operations: their dialogs, the file, the device-state
// condition, the progress window's opening and ending, and the result lines.
#include "config/FileTypes1.h"
#include "config/ProgressWindow.h"
#include "config/SaveRestoreV7Config.h"

#include "core/Clock.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/ProgramInfo.h"
#include "core/Prompts.h"
#include "core/RegularFile.h"
#include "core/SaveName.h"
#include "core/SerialPort.h"
#include "ui/LogTextArea.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

namespace {
const QString kExtension = QStringLiteral(".V7Config");
// Where the progress window stands relative to the main window.
constexpr int kWindowDx = 50;
constexpr int kWindowDy = 150;
constexpr int kFullBar = 100;

// The transfer writes to the progress window while an operation runs.
class ProgressViewInForce {
public:
    ProgressViewInForce() : m_previous(&configProgress()) { setConfigProgress(&m_view); }
    ~ProgressViewInForce() { setConfigProgress(m_previous); }

private:
    ProgressWindowView m_view;
    ConfigProgressView* m_previous;
};

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath() + u'/'; }

void startProgressWindow(const QString& firstLine, const QString& title, bool titleFirst)
{
    ProgressWindow* window = ProgressWindow::ProgressWin();
    window->SetActivityLog(firstLine);
    window->ProgressBar1->setValue(0);
    window->placeOverMainWindow(kWindowDx, kWindowDy);
    if (titleFirst)
        window->setWindowTitle(title);
    window->show();
    window->raise();
    if (!titleFirst)
        window->setWindowTitle(title);
}

// With verbose logging the window stays until the user presses "Close".
void endOperation()
{
    if (Globals.m_Verbose) {
        ProgressWindow* window = ProgressWindow::ProgressWin();
        window->CloseIt->setEnabled(true);
        window->SetActivityLog(QStringLiteral("Click \"Close\" to close this window"));
        window->ProgressBar1->setMaximum(kFullBar);
        window->ProgressBar1->setValue(kFullBar);
        window->redraw();
        Platform::clock().processEvents();
    } else if (ProgressWindow* window = ProgressWindow::existingInstance()) {
        window->closeByOperation();
    }
}

void logPortGone(const QString& portPath)
{
    if (portPath.isEmpty())
        return;
    Globals.SetStatusText(QStringLiteral("The serial port %1 is no longer available.").arg(portPath), false);
}
} // namespace

bool SaveRestoreV7ConfigModule::Save()
{
    Globals.m_dwCrc32 = 0;
    m_ErrorText.clear();
    m_portGone = false;
    SerialPort& port = Platform::serial();
    port.flush();
    const QString portPath = port.path();

    QString path = Platform::prompts().saveFileDialog(QStringLiteral("Save As"), Globals.m_ConfigFolderPath,
                                                      CreateTimeStampedFilename(), FileTypes1.saveDialogFilter());
    if (path.isEmpty())
        return false;
    // The final name is decided before anything is written.
    if (!QFileInfo(path).fileName().endsWith(kExtension, Qt::CaseInsensitive)) {
        path += kExtension;
        if (!confirmReplace(path))
            return false;
    }
    Globals.m_ConfigFolderPath = folderOf(path);

    ProgressViewInForce view;
    bool saved = false;
    // The device state is checked before the file is touched, and the file is
    // written beside its final name and put in place only once it is whole,
    // so a failed save leaves an earlier file as it was.
    if (!Globals.firmwareStatusIs("Main")) {
        m_ErrorText = deviceWithoutMainText();
    } else {
        RegularFileWriter file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            m_ErrorText = file.errorString();
            Platform::prompts().messageBox(
                QStringLiteral("Cannot create the file \"%1\": %2").arg(path, m_ErrorText));
        } else {
            filestream = &file.device();
            Globals.SetStatusText(QStringLiteral("Saving V7 Configuration"), false);
            startProgressWindow(QStringLiteral("Saving V7 Configuration"), QStringLiteral("Saving V7 Configuration"),
                                true);
            saved = SaveCreationTime() && SaveV7UtilRevisionInfo() && SaveFirmwareRevisionInfo() && SaveEEPROMData();
            filestream = nullptr;
            if (saved && !file.commit()) {
                saved = false;
                m_ErrorText = file.errorString();
                Platform::prompts().messageBox(
                    QStringLiteral("Cannot write the file \"%1\": %2").arg(path, m_ErrorText));
            }
        }
    }
    if (saved) {
        Globals.SetStatusText(QStringLiteral("Configuration was saved"), false);
    } else {
        if (m_portGone)
            logPortGone(portPath);
        Globals.SetStatusText(QStringLiteral("Configuration was not saved - ") + m_ErrorText, false);
        m_ErrorText.clear();
    }
    endOperation();
    return saved;
}

bool SaveRestoreV7ConfigModule::Restore()
{
    m_portGone = false;
    SerialPort& port = Platform::serial();
    port.flush();
    const QString portPath = port.path();

    const QString path = Platform::prompts().openFileDialog(QStringLiteral("Select V7Config file"),
                                                            Globals.m_ConfigFolderPath, FileTypes1.dialogFilter());
    if (path.isEmpty())
        return false;
    Globals.m_ConfigFolderPath = folderOf(path);
    const QString notValid = QStringLiteral("This is not a valid V7Config file!\nRestore canceled.");
    if (!QFileInfo(path).fileName().endsWith(QLatin1String("V7Config"), Qt::CaseInsensitive)) {
        Platform::prompts().messageBox(notValid);
        return false;
    }

    // Read once: both passes run over the same bytes. A file that is too
    // large, or does not open, ends below like any other refused file.
    FileInstream.reset();
    if (std::optional<QByteArray> bytes = readRegularFile(path, kMaxConfigFileBytes + 1)) {
        if (bytes->size() > kMaxConfigFileBytes)
            Platform::prompts().messageBox(notValid);
        else
            FileInstream = ConfigInput{std::move(*bytes), 0};
    }

    ProgressViewInForce view;
    bool restored = false;
    if (FileInstream && Globals.firmwareStatusIs("Main")) {
        Globals.SetStatusText(QStringLiteral("Verifying configuration file"), true);
        startProgressWindow(QStringLiteral("Verifying configuration file"), QStringLiteral("Restoring Configuration"),
                            false);
        RestoreData(false);
        if (m_fCrcLineRefused) {
            // The pass has shown its own message.
        } else if (!m_fCrcLineFound) {
            Platform::prompts().messageBox(QStringLiteral("The configuration file is incomplete.\n\n"
                                                          "Cannot restore V7 from an incomplete configuration file."));
        } else if (!fileVerified()) {
            Platform::prompts().messageBox(
                QStringLiteral("The configuration file has been modified since it was written.\n\n"
                               "Cannot restore V7 from a modified configuration file."));
        } else {
            FileInstream->pos = 0;
            Globals.SetStatusText(QStringLiteral("Restoring configuration"), false);
            ProgressWindow* window = ProgressWindow::ProgressWin();
            window->ProgressBar1->setValue(0);
            window->SetActivityLog(QStringLiteral("Restoring configuration"));
            window->ActivityLog->viewport()->repaint();
            window->ProgressBar1->setMaximum(kConfigMemoryBytes);
            restored = RestoreData(true);
        }
    }
    FileInstream.reset();
    if (m_portGone)
        logPortGone(portPath);
    Globals.SetStatusText(restored ? QStringLiteral("Configuration was restored")
                                   : QStringLiteral("Configuration was not restored"),
                          false);
    endOperation();
    return restored;
}
