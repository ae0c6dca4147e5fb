#include "firmware/FirmwarePage.h"

#include "core/DefaultFolders.h"
#include "core/FirmwareImage.h"
#include "core/Formats.h"
#include "core/Globals.h"
#include "core/Platform.h"
#include "core/Prompts.h"
#include "core/VersionedFilename.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
bool folderResolves(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

// Names of the folder's entries, files and sub-folders alike. A link is
// listed by its own name when its target exists.
QStringList folderNames(const QString& path)
{
    QStringList names;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The System filter also lists links whose target is gone; exists() follows the link and
        // is false for those.
        if (entry.isSymLink() && !entry.exists())
            continue;
        names.append(entry.fileName());
    }
    return names;
}
} // namespace

void FirmwarePage::Checklocalfiles()
{
    Prompts& prompts = Platform::prompts();
    bool missing = false;

    if (!folderResolves(Globals.m_FolderPath)) {
        prompts.beep();
        prompts.messageBox(QStringLiteral("The firmware folder path is invalid.  It will be set to the default."));
        const DefaultFolder folder = ensureDefaultFirmwareFolder();
        if (folder.path.isEmpty()) {
            prompts.beep();
            prompts.messageBox(defaultFolderFailure(folder));
            return;
        }
        Globals.m_FolderPath = folder.path;
        if (!folderResolves(Globals.m_FolderPath)) {
            prompts.beep();
            prompts.messageBox(defaultFolderFailure(folder));
            return;
        }
    }

    FolderPath->setText(Globals.m_FolderPath);
    const QStringList names = folderNames(Globals.m_FolderPath);

    for (int i = 0; i < kScannedImageCount; ++i) {
        const FirmwareImageInfo& info = imageInfo(i);
        qsizetype index = -1;
        const QString digits = GetNewestVersion(QLatin1String(info.prefix), names, index, QLatin1String(info.extension));
        rows[i].newestVersion = digits;
        if (!digits.isEmpty()) {
            rows[i].availableText->setText(FormatVersion(fileRevision(digits)));
            rows[i].check->setEnabled(true);
            rows[i].checkText->setEnabled(true);
            VersionedFilename.of(info.image) = names[index];
        } else {
            rows[i].availableText->setText(QStringLiteral("missing"));
            rows[i].check->setChecked(false);
            rows[i].check->setEnabled(false);
            rows[i].checkText->setEnabled(false);
            VersionedFilename.of(info.image) = QStringLiteral("-");
            missing = true;
        }
    }

    if (missing) {
        SendV7Button->setEnabled(false);
        SendV7AllButton->setEnabled(false);
    }
}

QString FirmwarePage::GetNewestVersion(const QString& prefix, const QStringList& names, qsizetype& index,
                                       const QString& extension)
{
    // The server's listing is judged by the same rule.
    const NewestFile newest = newestFile(names, prefix, extension);
    if (newest.index < 0)
        return {};
    index = newest.index;
    return newest.digits;
}
