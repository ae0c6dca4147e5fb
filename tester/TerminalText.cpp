#include "tester/TerminalText.h"

namespace {
constexpr char kFirstPrintable = 32;
constexpr char kLastPrintable = 126;
} // namespace

QString TerminalText::display(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (c >= kFirstPrintable && c <= kLastPrintable) {
            out += QLatin1Char(c);
        } else {
            out += QLatin1String("\\x");
            out += QString::number(quint8(c), 16).toUpper();
        }
    }
    return out;
}
