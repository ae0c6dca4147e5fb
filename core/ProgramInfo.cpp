#include "core/ProgramInfo.h"

#include "core/Globals.h"
#include "core/OSXVersionInfo.h"

void logOSVersion() { Globals.SetStatusText(OSXVersionInfo::versionLine(OSXVersionInfo::OSVersion()), false); }
