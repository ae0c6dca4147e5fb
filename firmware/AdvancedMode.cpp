#include "ui/Window1.h"

#include "core/FirmwareImage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

void Window1::SetAdvancedControls(bool advanced)
{
    const bool svgaCapable = Globals.m_dwMcuVersion >= kSvgaBoardMcuRevision;
    if (SVGAinstalledText->text().compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0 || !svgaCapable) {
        for (int i = int(FirmwareImage::SVGA); i < kScannedImageCount; ++i)
            imageCheck(i)->setChecked(false);
        SVGAcheck->setEnabled(svgaCapable);
        for (int i = kFirstFpgaImage; i < kScannedImageCount; ++i)
            imageCheck(i)->setEnabled(false);
        SVGAText->setEnabled(svgaCapable);
        for (int i = kFirstFpgaImage; i < kScannedImageCount; ++i)
            imageCheckText(i)->setEnabled(false);
    }

    for (int i = 0; i < kScannedImageCount; ++i)
        imageCheckText(i)->setVisible(advanced);
    LoadText->setVisible(advanced);
    for (int i = 0; i < kScannedImageCount; ++i)
        imageCheck(i)->setVisible(advanced);

    const bool known = !Globals.firmwareStatusIs("Unknown");
    if (advanced) {
        SendV7Button->setText(QStringLiteral("Send Checked Items To V7"));
        SendV7Button->setToolTip(QStringLiteral("Sends firmware for checked items,whether newer or not"));
        bool anyChecked = false;
        for (int i = 0; i < kScannedImageCount; ++i)
            anyChecked = anyChecked || imageCheck(i)->isChecked();
        SendV7Button->setEnabled(anyChecked && known);
    } else {
        SendV7Button->setText(QStringLiteral("Send All Firmware To V7"));
        SendV7Button->setToolTip(QStringLiteral("Sends all firmware to V7,whether newer or not"));
        SendV7Button->setEnabled(known);
    }
}
