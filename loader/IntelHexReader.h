#pragma once

#include <QString>

// Checks the Intel HEX file at path record by record up to its end-of-file
// record, with a reader of its own, so that a load's open file is left
// alone. Every fault, a bad character included, is a log line: nobody sits in
// front of this check to answer a box.
bool checkIntelHexFile(const QString& path);
