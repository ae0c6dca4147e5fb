// The RTF reader on arbitrary bytes, into a real text document.

#include "core/RtfReader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTextDocument document;
    RtfReader::read(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &document);
    document.toPlainText();
    return 0;
}
