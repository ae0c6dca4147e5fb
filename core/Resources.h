#pragma once

#include <QString>

// The carried files (help pages, licence text, pictures) sit in
// ../share/v7utility/ beside the executable, in the build tree and after
// installation alike.

// Absolute, cleaned, ending with "/".
QString applicationShareFolder();
// applicationShareFolder() + "Help/".
QString applicationHelpFolder();

// Tests point the program at a folder of their own; an empty folder restores
// the one beside the executable.
void setApplicationShareFolder(const QString& folder);
