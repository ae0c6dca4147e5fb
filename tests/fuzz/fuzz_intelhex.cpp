// The Intel HEX reader on arbitrary files: the check of a whole file, then
// the MCU loader's packing of its records into blocks.

#include "core/Globals.h"
#include "loader/MCULoader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MCULoader = MCULoaderModule{};
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("image.hex"), data, size);
    if (!MCULoader.Verify(path))
        return 0;
    // The MCU and the SVGA loaders' address windows and blocks.
    for (const HexBlockLayout& layout : {HexBlockLayout{133, 8, 0x4000, 0x557FF, true},
                                         HexBlockLayout{517, 32, 0x1D000000, 0x1D080000, false}}) {
        MCULoader.bs->seek(0);
        MCULoader.startFile();
        QByteArray block;
        while (MCULoader.nextHexBlock(layout, block)) {
            if (block.size() != layout.length)
                __builtin_trap();
        }
    }
    MCULoader.closeImage();
    return 0;
}
