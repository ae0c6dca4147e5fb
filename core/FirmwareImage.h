#pragma once

#include <QString>
#include <QStringList>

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

// Whether a name may be used as a file's name in the firmware folder: not
// empty, "." or "..", no "/", "\" or control character (a line end would
// forge lines where the name is logged), no longer than the system allows.
bool isBareFileName(const QString& name);

// The newest file of an image among names, the server's listing and the
// local folder alike, so that "newer than the local file" means the same on
// both sides: a bare name that starts with the image's prefix and ends with
// its extension (letter case ignored) and whose digits between them give the
// highest revision. A name of revision 0 is never chosen; of equal ones the
// first is.
struct NewestFile {
    qsizetype index = -1; // in names; -1 for none
    QString digits;       // between the prefix and the extension
};
NewestFile newestFile(const QStringList& names, const QString& prefix, const QString& extension);
