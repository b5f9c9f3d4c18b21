// Reads arbitrary bytes as the texture tool's source picture (PNG, TGA, JPEG or plain-text PPM): a
// picture it accepts has exactly the pixels its sides promise, and a refusal says why.

#include "Tools/Texture/TextureImageReader.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const Quorin::uint8* data, size_t size)
{
    using Quorin::Tools::TextureImage;
    using Quorin::Tools::TextureImageReader;
    const std::vector<Quorin::uint8> bytes(data, data + size);
    TextureImage image;
    std::string error;
    if (TextureImageReader::Read(bytes, image, error))
    {
        if (!image.iWidth || !image.iHeight || image.aPixels.size() != size_t(image.iWidth) * image.iHeight * 4)
            std::abort();
    }
    else if (error.empty())
        std::abort();
    return 0;
}
