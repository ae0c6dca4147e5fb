#pragma once

#include <QString>

// The firmware image kinds. The first seven are scanned, shown on the
// "Firmware" page and loaded; FPGA 5 is only downloaded.
enum class FirmwareImage { MCU = 0, SVGA, FPGA0, FPGA1, FPGA2, FPGA3, FPGA4, FPGA5 };

inline constexpr int kScannedImageCount = 7;
// The index of FPGA 0: the images from it on are FPGA images.
inline constexpr int kFirstFpgaImage = int(FirmwareImage::FPGA0);

struct FirmwareImageInfo {
    FirmwareImage image;
    const char* prefix;    // "v7m", "v7s", "v7f00_" ...
    const char* extension; // ".hex" or ".bin"
    const char* caption;   // "MCU", "SVGA", "FPGA 0" ...
};

const FirmwareImageInfo& imageInfo(FirmwareImage image);
inline const FirmwareImageInfo& imageInfo(int index) { return imageInfo(FirmwareImage(index)); }
inline FirmwareImage fpgaImage(int k) { return FirmwareImage(int(FirmwareImage::FPGA0) + k); }

// The highest revision a file name can give: nine digits.
inline constexpr double kLargestFileRevision = 999'999'999;

// The revision that a firmware file name's digits (between its prefix and
// its extension) give: their leading number, or 0, no revision, when that
// number has more digits than a revision can have.
double fileRevision(const QString& digits);
