#pragma once

#include <QString>

// The file types under which configuration files are known.
struct FileTypeDescription {
    QString displayName;
    QString extension; // without its leading point
};

struct FileTypes1Module {
    FileTypeDescription pV7Config{QStringLiteral("V7 Configuration File"), QStringLiteral("V7Config")};
    FileTypeDescription pWindowsV7Config{QStringLiteral("Windows V7 Config File"), QStringLiteral("V7Config")};

    // The two display names, each followed by a semicolon.
    QString All() const;
    // All() as the open dialog's name filter: each type with its pattern,
    // matching the extension in any letter case.
    QString dialogFilter() const;
    // The save dialog's: the first type's filter of the open dialog, then
    // every file.
    QString saveDialogFilter() const;
};

extern const FileTypes1Module FileTypes1;
