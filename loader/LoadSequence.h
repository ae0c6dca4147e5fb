#pragma once

// The load sequence that the loading window runs once per opening: MCU,
// SVGA and FPGA 0 to 4 by the send mode, the check boxes, the new-revision
// flags and what the device has installed; then the window closes itself
// or waits with "Close".
void BeginLoad();
