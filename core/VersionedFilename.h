#pragma once

#include "core/FirmwareImage.h"

#include <QString>

// Per scanned image, the name of the newest file of that image in the
// firmware folder as the folder listed it, or "-" when there is none. Empty
// until the first scan; only the scan writes it.
struct VersionedFilenameModule {
    QString m_mstrPath; // MCU, "v7m" files
    QString m_sstrPath; // SVGA, "v7s" files
    QString m_0strpath; // FPGA 0 to 4, "v7f00_" to "v7f04_" files
    QString m_1strPath;
    QString m_2strpath;
    QString m_3strpath;
    QString m_4strPath;

    QString& of(FirmwareImage image);
};

extern VersionedFilenameModule VersionedFilename;
