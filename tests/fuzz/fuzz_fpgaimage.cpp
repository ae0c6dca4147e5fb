// The FPGA image check on arbitrary files, for each of the five images.

#include "core/Globals.h"
#include "loader/FPGALoader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::initialise(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::writeScratchFile(QStringLiteral("v7f00_0100.bin"), data, size);
    Globals.m_FolderPath = FuzzSupport::scratchFolder();
    for (int k = 0; k < 5; ++k) {
        Globals.m_FPGA_ix = k;
        FPGALoader.Verify(QStringLiteral("v7f00_0100.bin"));
    }
    return 0;
}
