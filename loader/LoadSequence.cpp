#include "loader/LoadSequence.h"

#include "core/Globals.h"
#include "core/TerminationState.h"
#include "loader/FPGALoader.h"
#include "loader/LoadView.h"
#include "loader/MCULoader.h"
#include "loader/SVGALoader.h"

namespace {
// Whether the run includes an image, by the send mode.
bool included(FirmwareImage image)
{
    LoadView& view = loadView();
    if (Globals.m_sendAll) {
        if (Globals.m_AdvancedMode)
            return view.imageChecked(image);
        // Outside advanced mode, sending all skips only the SVGA image, and only when that board
        // is not installed.
        return image != FirmwareImage::SVGA || Globals.m_SVGAinstalled;
    }
    return view.newAvailable(image);
}

// A cancel ends the run after the image it stopped. After a termination
// request no image is started: nothing new is asked of the device.
bool runEnds() { return Globals.m_cancelling || Termination::requested(); }

// Runs the images in their order; false when one failed.
bool runImages()
{
    if (!Globals.m_sendAll && !Globals.m_sendNew)
        return true;

    if (runEnds())
        return true;
    if (included(FirmwareImage::MCU)) {
        Globals.SetStatusText(QStringLiteral("Starting MCU firmware load"));
        if (!MCULoader.Load()) {
            Globals.SetStatusText(QStringLiteral("MCU firmware load failed"));
            return false;
        }
    }
    if (Globals.m_dwMcuVersion < kSvgaBoardMcuRevision || runEnds())
        return true;

    if (included(FirmwareImage::SVGA)) {
        Globals.SetStatusText(QStringLiteral("Starting SVGA firmware load"));
        if (!SVGALoader.Load()) {
            Globals.SetStatusText(QStringLiteral("SVGA firmware load failed"));
            return false;
        }
    }
    if ((Globals.m_sendAll && !Globals.m_SVGAinstalled) || runEnds())
        return true;

    for (int k = 0; k < kFpgaImageCount; ++k) {
        if (included(fpgaImage(k))) {
            Globals.m_FPGA_ix = k;
            Globals.SetStatusText(QStringLiteral("Starting FPGA %1 firmware load").arg(k));
            if (!FPGALoader.Load()) {
                Globals.SetStatusText(QStringLiteral("FPGA %1 firmware load failed").arg(k));
                return false;
            }
        }
        if (runEnds())
            return true;
    }
    return true;
}
} // namespace

void BeginLoad()
{
    LoadView& view = loadView();
    view.setButtonCaption(QStringLiteral("Cancel"));
    const bool failed = !runImages();
    // A failed or verbose run keeps the window open so that its log can be read.
    if (!Globals.m_Verbose && !failed) {
        view.closeLoadWindow();
        return;
    }
    view.setProgressMaximum(100);
    view.setProgressValue(100);
    view.appendActivityLog(QStringLiteral("Click \"Close\" to close this window\n "));
    view.setButtonCaption(QStringLiteral("Close"));
}
