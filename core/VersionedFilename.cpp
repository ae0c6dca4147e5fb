/*
 * Maps an image to the writable string holding its newest file name; the default case covers FPGA4
 * and any other value, FPGA5 included.
 */
#include "core/VersionedFilename.h"

VersionedFilenameModule VersionedFilename;

QString& VersionedFilenameModule::of(FirmwareImage image)
{
    switch (image) {
    case FirmwareImage::MCU: return m_mstrPath;
    case FirmwareImage::SVGA: return m_sstrPath;
    case FirmwareImage::FPGA0: return m_0strpath;
    case FirmwareImage::FPGA1: return m_1strPath;
    case FirmwareImage::FPGA2: return m_2strpath;
    case FirmwareImage::FPGA3: return m_3strpath;
    default: return m_4strPath;
    }
}
