#include "core/EasyPrefs.h"
#include "core/FirmwareImage.h"
#include "core/SettingsKeys.h"
#include "ui/Window1.h"

#include <QCheckBox>
#include <QPushButton>

namespace {
QString checkedKey(int image)
{
    if (image == 0)
        return SettingsKeys::MCUChecked;
    if (image == 1)
        return SettingsKeys::SVGAChecked;
    return SettingsKeys::FPGAChecked(image - 2);
}

// A checked box makes the send button usable once the device state is
// known; unchecking the last box makes it unusable.
void applyEnablingRule(Window1& window, int image)
{
    if (window.imageCheck(image)->isChecked()) {
        if (!Globals.firmwareStatusIs("Unknown"))
            window.SendV7Button->setEnabled(true);
        return;
    }
    for (int other = 0; other < kScannedImageCount; ++other) {
        if (other != image && window.imageCheck(other)->isChecked())
            return;
    }
    window.SendV7Button->setEnabled(false);
}

void storeState(Window1& window, int image)
{
    EasyPrefs.SetPrefBoolean(checkedKey(image), window.imageCheck(image)->isChecked());
}
} // namespace

void Window1::MCUcheck_Action() { applyEnablingRule(*this, 0); }
void Window1::SVGAcheck_Action() { applyEnablingRule(*this, 1); }
void Window1::FPGA0check_Action() { applyEnablingRule(*this, 2); }
void Window1::FPGA1check_Action() { applyEnablingRule(*this, 3); }
void Window1::FPGA2check_Action() { applyEnablingRule(*this, 4); }
void Window1::FPGA3check_Action() { applyEnablingRule(*this, 5); }
void Window1::FPGA4check_Action() { applyEnablingRule(*this, 6); }

void Window1::MCUcheck_Close() { storeState(*this, 0); }
void Window1::SVGAcheck_Close() { storeState(*this, 1); }
void Window1::FPGA0check_Close() { storeState(*this, 2); }
void Window1::FPGA1check_Close() { storeState(*this, 3); }
void Window1::FPGA2check_Close() { storeState(*this, 4); }
void Window1::FPGA3check_Close() { storeState(*this, 5); }
void Window1::FPGA4check_Close() { storeState(*this, 6); }
