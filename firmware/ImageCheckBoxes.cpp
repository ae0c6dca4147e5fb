/*
 * Links the load check boxes to the "Send All Firmware" button and to the saved preferences. Each
 * change of a box runs applyEnablingRule, which looks at the other boxes before it disables the
 * button. The saved states are read by restoreCheckBoxes and written by closeCheckBoxes; a change
 * in between is not stored at once.
 */
#include "firmware/FirmwarePage.h"

#include "core/EasyPrefs.h"
#include "core/FirmwareImage.h"
#include "core/Globals.h"
#include "core/SettingsKeys.h"

#include <QCheckBox>
#include <QPushButton>

namespace {
// The FPGA keys are numbered from zero, so the image at kFirstFpgaImage uses FPGAChecked(0) and
// the next one FPGAChecked(1).
QString checkedKey(int image)
{
    if (image == int(FirmwareImage::MCU))
        return SettingsKeys::MCUChecked;
    if (image == int(FirmwareImage::SVGA))
        return SettingsKeys::SVGAChecked;
    return SettingsKeys::FPGAChecked(image - kFirstFpgaImage);
}

// A checked box makes the send button usable once the device state is
// known; unchecking the last box makes it unusable.
void applyEnablingRule(FirmwarePage& page, int image)
{
    if (page.rows[image].check->isChecked()) {
        // With an unknown device state the button is left as it is, not disabled.
        if (!Globals.firmwareStatusIs("Unknown"))
            page.SendV7Button->setEnabled(true);
        return;
    }
    // With MCU and SVGA checked, clearing MCU finds SVGA and leaves the button alone; clearing
    // SVGA then finds no other box and disables it.
    for (int other = 0; other < kScannedImageCount; ++other) {
        if (other != image && page.rows[other].check->isChecked())
            return;
    }
    page.SendV7Button->setEnabled(false);
}

void storeState(FirmwarePage& page, int image)
{
    EasyPrefs.SetPrefBoolean(checkedKey(image), page.rows[image].check->isChecked());
}
} // namespace

void FirmwarePage::MCUcheck_Action() { applyEnablingRule(*this, int(FirmwareImage::MCU)); }
void FirmwarePage::SVGAcheck_Action() { applyEnablingRule(*this, int(FirmwareImage::SVGA)); }
void FirmwarePage::FPGA0check_Action() { applyEnablingRule(*this, int(FirmwareImage::FPGA0)); }
void FirmwarePage::FPGA1check_Action() { applyEnablingRule(*this, int(FirmwareImage::FPGA1)); }
void FirmwarePage::FPGA2check_Action() { applyEnablingRule(*this, int(FirmwareImage::FPGA2)); }
void FirmwarePage::FPGA3check_Action() { applyEnablingRule(*this, int(FirmwareImage::FPGA3)); }
void FirmwarePage::FPGA4check_Action() { applyEnablingRule(*this, int(FirmwareImage::FPGA4)); }

void FirmwarePage::restoreCheckBoxes()
{
    for (int image = 0; image < kScannedImageCount; ++image) {
        // A stored false leaves the box untouched. Checking a box emits toggled, so the enabling
        // rule runs for it at once.
        if (EasyPrefs.GetPrefBoolean(checkedKey(image), false))
            rows[image].check->setChecked(true);
    }
}

// Stores the states as they are now, so a box that Checklocalfiles cleared for want of a file is
// saved as unchecked.
void FirmwarePage::closeCheckBoxes()
{
    MCUcheck_Close();
    SVGAcheck_Close();
    FPGA0check_Close();
    FPGA1check_Close();
    FPGA2check_Close();
    FPGA3check_Close();
    FPGA4check_Close();
}

void FirmwarePage::MCUcheck_Close() { storeState(*this, int(FirmwareImage::MCU)); }
void FirmwarePage::SVGAcheck_Close() { storeState(*this, int(FirmwareImage::SVGA)); }
void FirmwarePage::FPGA0check_Close() { storeState(*this, int(FirmwareImage::FPGA0)); }
void FirmwarePage::FPGA1check_Close() { storeState(*this, int(FirmwareImage::FPGA1)); }
void FirmwarePage::FPGA2check_Close() { storeState(*this, int(FirmwareImage::FPGA2)); }
void FirmwarePage::FPGA3check_Close() { storeState(*this, int(FirmwareImage::FPGA3)); }
void FirmwarePage::FPGA4check_Close() { storeState(*this, int(FirmwareImage::FPGA4)); }
