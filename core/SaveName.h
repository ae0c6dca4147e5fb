#pragma once

#include <QString>

// Whether a save may write to path: true when no file of that name exists,
// or when the user chose to replace it. For a name that the program
// lengthened after the save dialog, which asked only about the typed one.
bool confirmReplace(const QString& path);
