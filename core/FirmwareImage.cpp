/*
 * Describes each firmware image kind in one table row and reads revisions from file names.
 */
#include "core/FirmwareImage.h"

#include "core/Formats.h"

namespace {
// Rows must stay in the order of the enum, because imageInfo uses its value as the index without a
// range check.
const FirmwareImageInfo kImages[] = {
    {FirmwareImage::MCU, "v7m", ".hex", "MCU"},
    {FirmwareImage::SVGA, "v7s", ".hex", "SVGA"},
    {FirmwareImage::FPGA0, "v7f00_", ".bin", "FPGA 0"},
    {FirmwareImage::FPGA1, "v7f01_", ".bin", "FPGA 1"},
    {FirmwareImage::FPGA2, "v7f02_", ".bin", "FPGA 2"},
    {FirmwareImage::FPGA3, "v7f03_", ".bin", "FPGA 3"},
    {FirmwareImage::FPGA4, "v7f04_", ".bin", "FPGA 4"},
    {FirmwareImage::FPGA5, "v7f05_", ".bin", "FPGA 5"},
};
} // namespace

const FirmwareImageInfo& imageInfo(FirmwareImage image) { return kImages[int(image)]; }

double fileRevision(const QString& digits)
{
    const double revision = leadingNumber(digits);
    // The value is tested, so 1000000000 gives 0 while 0000000135 still gives 135.
    return revision <= kLargestFileRevision ? revision : 0;
}
