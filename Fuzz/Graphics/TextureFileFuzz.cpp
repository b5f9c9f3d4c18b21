// Reads arbitrary bytes as a texture file of each kind, the way `GFXTexture::Load` hands its
// candidates to the readers, onto a recording device. Input: a selector byte (its low three bits
// pick the reader: dds, ddz, tga, jpg, pvr, etc, atc; its high four bits switch the DXT, PVRTC, ETC1
// and ATC capabilities on), then the file. Every upload must hold the levels it names.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Tests/Support/RecordingTextureHost.h"

#include <cstdlib>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

const uint8* gData = nullptr;
uint32 gSize = 0;

// The file under test, served from memory for any path.
bool OpenFromMemory(String&, Buffer& file, float& progress, uint32& streamOffset, uint32& totalSize, void*)
{
    progress = 1.0f;
    streamOffset = 0;
    totalSize = gSize;
    return file.AddData(gSize, gData);
}

using Reader = bool (GFXTexture::*)(const String& path);
constexpr Reader kReaders[8] = {&GFXTexture::LoadDDS, &GFXTexture::LoadDDZ, &GFXTexture::LoadTGA, &GFXTexture::LoadJPG,
                                &GFXTexture::LoadPVR, &GFXTexture::LoadETC, &GFXTexture::LoadATC, &GFXTexture::LoadDDS};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 22))
        return 0;
    static const bool installed = (File::SetOpenFileCallback(&OpenFromMemory, nullptr), true);
    (void)installed;
    gData = data + 1;
    gSize = uint32(size - 1);
    Testing::RecordingTextureHost host;
    host.oCaps.bTextureDXT = data[0] & 0x10;
    host.oCaps.bTexturePVRTC = data[0] & 0x20;
    host.oCaps.bTextureETC1 = data[0] & 0x40;
    host.oCaps.bTextureATC = data[0] & 0x80;
    GFXTexture* texture = host.NewTexture();
    if (!texture)
        std::abort();
    // Without a factory to finish it, the JPEG reader decodes on this thread.
    CoreServices::SetResourceFactory(nullptr);
    const bool loaded = (texture->*kReaders[data[0] & 7])("memory");
    CoreServices::SetResourceFactory(&host.oFactory);
    // A texture is made whole or not at all, and never from data shorter than its levels.
    if (host.iShortData || loaded != (texture->GetDeviceHandle() != 0) || loaded != (host.aUploads.size() == 1))
        std::abort();
    texture->Release();
    return 0;
}
