/*
 * Reads numbers from text and formats revisions, whole numbers and times for display.
 */
#include "core/Formats.h"

#include <cmath>

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const qsizetype digitsStart = i;
    // isDigit also accepts digits of other scripts; the second test leaves only 0 to 9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        digits += j - i - 1;
        // A point needs a digit on at least one side: "12." gives 12, ".5" gives 0.5 and "." gives
        // 0. Exponents are not read, so "1e5" gives 1.
        if (j > i + 1 || digits > 0)
            i = j;
    }
    if (digits == 0)
        return 0;
    bool ok = false;
    const double value = text.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

QString FormatVersion(double versionNumber)
{
    const qint64 n = qint64(std::llround(versionNumber));
    const bool negative = n < 0;
    // Padding ensures two digits before the point: 7 becomes "0007" and then "00.07", while 12345
    // gives "123.45".
    const QString digits = QString::number(negative ? -n : n).rightJustified(4, u'0');
    return (negative ? QStringLiteral("-") : QString()) + digits.left(digits.size() - 2) + u'.' + digits.right(2);
}

QString formatWhole(double value) { return QString::number(qint64(std::llround(value))); }

QString formatMilliseconds(qint64 microseconds)
{
    // Halves round away from zero: 1500 microseconds give 2, 1499 give 1.
    return QString::number(qint64(std::llround(double(microseconds) / 1000.0)));
}
