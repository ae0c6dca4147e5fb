#pragma once

#include <QString>

// A default folder as it was made, or not.
struct DefaultFolder {
    // Absolute, ending with "/"; empty when the platform has no
    // application-data folder.
    QString path;
    // The system's error number when the folder could not be made, else 0.
    int error = 0;
};

// The default folders "Tarvonix/V7 Firmware" and "Tarvonix/V7 Configuration"
// in the user's application-data folder, made when missing.
DefaultFolder ensureDefaultFirmwareFolder();
DefaultFolder ensureDefaultConfigurationFolder();

// Makes the folder at the absolute path and every folder above it that is
// missing, each through Platform::makeFolder, walking the path's names from
// the root as they stand ("." and ".." included). 0 when the folder is there
// afterwards; ENOTDIR when the path passes through something that is not a
// folder; else the system's error number for the first one that could not
// be made.
int makeFolders(const QString& path);

// The line that names a folder that could not be made and the system's
// reason, as the port errors name theirs: "path: reason.".
QString folderFailure(const QString& path, int error);

// The message for a default folder that is not there: the fixed text, and
// the folder's path and the reason when it could not be made.
QString defaultFolderFailure(const DefaultFolder& folder);
