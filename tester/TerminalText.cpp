#include "tester/TerminalText.h"

namespace {
constexpr char kFirstPrintable = 32;
constexpr char kLastPrintable = 126;

bool printable(char c) { return c >= kFirstPrintable && c <= kLastPrintable; }

// "\x" and one or two hexadecimal digits for every other byte.
qsizetype shownLength(char c) { return printable(c) ? 1 : quint8(c) < 16 ? 3 : 4; }
} // namespace

QString TerminalText::display(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (printable(c)) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1String("\\x");
            out += QString::number(quint8(c), 16).toUpper();
        }
    }
    return out;
}

QString TerminalText::displayTail(const QByteArray& bytes, qsizetype maxChars)
{
    // From the end back, as far as the shown text fits.
    qsizetype start = bytes.size();
    for (qsizetype chars = 0; start > 0; --start) {
        chars += shownLength(bytes[start - 1]);
        if (chars > maxChars)
            break;
    }
    return display(bytes.mid(start));
}
