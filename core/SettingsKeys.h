/*
 * Gives the start-up, which reads the settings, and the close, which writes them, the same key
 * strings. Changing a string makes values saved under the old one unreachable, so the defaults
 * apply again.
 */
#pragma once

#include <QString>

// The names that the application keeps in the settings file.
namespace SettingsKeys {
inline const QString PortName = QStringLiteral("PortName");
// Written at close, but the start-up sets the port to -1 and finds it again through PortName.
inline const QString Port = QStringLiteral("Port");
inline const QString FolderPath = QStringLiteral("FolderPath");
inline const QString ConfigFolderPath = QStringLiteral("ConfigFolderPath");
inline const QString Verbose = QStringLiteral("Verbose");
inline const QString AdvancedMode = QStringLiteral("AdvancedMode");
inline const QString Tab = QStringLiteral("Tab");
// While absent or 0, the start-up shows the licence agreement; 1 is stored at close once the user
// has agreed.
inline const QString First = QStringLiteral("First");
inline const QString winLEFT = QStringLiteral("winLEFT");
inline const QString winTOP = QStringLiteral("winTOP");
inline const QString winWIDTH = QStringLiteral("winWIDTH");
inline const QString winHEIGHT = QStringLiteral("winHEIGHT");
inline const QString FTPServer = QStringLiteral("FTPServer");
inline const QString FTPPassword = QStringLiteral("FTPPassword");

inline const QString MCUChecked = QStringLiteral("MCUChecked");
inline const QString SVGAChecked = QStringLiteral("SVGAChecked");
// "FPGA0Checked" to "FPGA4Checked"
inline QString FPGAChecked(int k) { return QStringLiteral("FPGA%1Checked").arg(k); }

// "Macro1Button" to "Macro15Button", default "Macro 1" to "Macro 15"
inline QString MacroButton(int i) { return QStringLiteral("Macro%1Button").arg(i + 1); }
// The index counts from 0 and the caption from 1, so i = 0 gives "Macro 1".
inline QString MacroButtonDefault(int i) { return QStringLiteral("Macro %1").arg(i + 1); }
// "Macro1Command" to "Macro15Command", default empty
inline QString MacroCommand(int i) { return QStringLiteral("Macro%1Command").arg(i + 1); }

// Names the settings file itself and is not a key in it.
inline const QString FileName = QStringLiteral("V7UtilPrefs");
} // namespace SettingsKeys
