/*
 * Brings the image check boxes and the send button in line with the device's MCU version, its
 * firmware status and the chosen mode. Call it after the installed versions are shown, because it
 * reads the SVGA row's text.
 */
#include "firmware/FirmwarePage.h"

#include "core/FirmwareImage.h"
#include "core/Globals.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

void FirmwarePage::SetAdvancedControls(bool advanced)
{
    const bool svgaCapable = Globals.m_dwMcuVersion >= kSvgaBoardMcuRevision;
    // With "N/A" on a capable board the SVGA box is cleared but stays usable, while the FPGA boxes
    // are cleared and disabled. On an older board all of them are disabled. Nothing here enables
    // the FPGA boxes again.
    if (row(FirmwareImage::SVGA).installedText->text().compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0 || !svgaCapable) {
        for (int i = int(FirmwareImage::SVGA); i < kScannedImageCount; ++i)
            rows[i].check->setChecked(false);
        row(FirmwareImage::SVGA).check->setEnabled(svgaCapable);
        for (int i = kFirstFpgaImage; i < kScannedImageCount; ++i)
            rows[i].check->setEnabled(false);
        row(FirmwareImage::SVGA).checkText->setEnabled(svgaCapable);
        for (int i = kFirstFpgaImage; i < kScannedImageCount; ++i)
            rows[i].checkText->setEnabled(false);
    }

    for (int i = 0; i < kScannedImageCount; ++i)
        rows[i].checkText->setVisible(advanced);
    LoadText->setVisible(advanced);
    for (int i = 0; i < kScannedImageCount; ++i)
        rows[i].check->setVisible(advanced);

    const bool known = !Globals.firmwareStatusIs("Unknown");
    if (advanced) {
        SendV7Button->setText(QStringLiteral("Send Checked Items To V7"));
        SendV7Button->setToolTip(QStringLiteral("Sends firmware for checked items,whether newer or not"));
        // Counted after the clearing above, so a box just cleared cannot enable the button.
        bool anyChecked = false;
        for (int i = 0; i < kScannedImageCount; ++i)
            anyChecked = anyChecked || rows[i].check->isChecked();
        SendV7Button->setEnabled(anyChecked && known);
    } else {
        SendV7Button->setText(QStringLiteral("Send All Firmware To V7"));
        SendV7Button->setToolTip(QStringLiteral("Sends all firmware to V7,whether newer or not"));
        SendV7Button->setEnabled(known);
    }
}
