// fuzz_ilbm.cpp - any bytes as an IFF ILBM picture: decoded within its bytes, or refused with a reason.
#include <cstdlib>
#include <cstring>

#include "core/imagedecode.h"
#include "core/imagefind.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinit();
    // In a block of exactly its size, so that a read past the picture's bytes is caught.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(bytes, data, size);
    lwimage img;
    const char* why = decodeilbm(bytes, size, &img);
    if (why && (img.rgba || img.width || img.height))
        finding("a refused picture (%s) kept texels", why);
    if (!why) {
        if (img.width < 1 || img.height < 1 || img.width > MOSTIMAGESIDE || img.height > MOSTIMAGESIDE || !img.rgba)
            finding("a picture of %d x %d", img.width, img.height);
        // Every texel was written: reading them all is no use of uninitialised memory.
        unsigned sum = 0;
        for (size_t k = 0; k < size_t(img.width) * size_t(img.height) * 4; k++)
            sum += img.rgba[k];
        (void)sum;
    }
    std::free(img.rgba);
    std::free(bytes);
    return 0;
}
