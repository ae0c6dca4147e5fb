#pragma once

#include <QString>

// The default folders "Tarvonix/V7 Firmware" and "Tarvonix/V7 Configuration"
// in the user's application-data folder, made when missing. Each returns the
// folder's absolute path ending with "/", or an empty text when the platform
// has no application-data folder. Whether the folder could be made is for
// the caller to find out.
QString ensureDefaultFirmwareFolder();
QString ensureDefaultConfigurationFolder();
