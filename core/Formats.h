#pragma once

#include <QString>

// The number at the start of a text: optional blanks, a sign, digits and a
// fraction; 0 when the text does not begin with a number.
double leadingNumber(const QString& text);

// A VersionNumber (major x 100 + minor) as VersionText: 135 gives "01.35".
QString FormatVersion(double versionNumber);

// A whole number without leading zeros or separators (the "#####" pattern).
QString formatWhole(double value);

// Elapsed microseconds as whole milliseconds (the "##" pattern).
QString formatMilliseconds(qint64 microseconds);
