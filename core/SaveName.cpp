#include "core/SaveName.h"

#include "core/Globals.h"

#include <QFileInfo>

bool confirmReplace(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    const MessageDialogButton button = Globals.DisplayMessageDialog(
        QStringLiteral("\"%1\" already exists.").arg(QFileInfo(path).fileName()),
        QStringLiteral("Do you want to replace it?"), QStringLiteral("Replace"), QStringLiteral("Cancel"));
    return !button.cancel;
}
