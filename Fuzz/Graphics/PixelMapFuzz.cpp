// Drives a pixel map the way scripts do, from arbitrary bytes: a size, then operations with any
// coordinates, modes, colours and brush names (drawing, pixel writes, brushes cut from the map), and a
// brush read from a file whose bytes and kind come from the input. Every write must stay inside the
// map. Input: width and height bytes, then operations of 18 bytes; the bytes after the last whole
// operation are the brush file.

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Fuzz/Core/ServedResources.h"
#include "Tests/Support/GuardedBuffer.h"

#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

// One operation: byte 0 picks the case, byte 1 carries the brush name in its lowest bit and the
// blend mode in its high four, and bytes 2 to 17 hold four 32-bit values.
constexpr uint32 kOperationSize = 18;
const char* const kExtensions[] = {".ddz", ".dds", ".pvr", ".jpg", ".tga"};

ResourceFactory* gFactory = nullptr;
// Borrowed bytes: set only while the buffer behind them lives, and emptied again afterwards.
Fuzzing::ServedBytes gSource{nullptr, 0};
GFXDeviceCaps gCaps;
GFXTextureHost gHost{};
uint32 gServedExtension = 0;

// Only files of the chosen kind exist.
bool ServeBrushFile(String& path, Buffer& file, float&, uint32&, uint32&, void*)
{
    return path.EndsWith(String(kExtensions[gServedExtension])) && file.AddData(gSource.iSize, gSource.pBytes);
}

// Little-endian, so 01 02 00 00 gives 513. Each byte is widened before its shift because a
// promoted int could overflow in the top byte.
uint32 ReadU32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

void Apply(GFXPixelMap& map, const uint8* op)
{
    // Map sides never exceed 255, so the limits here and in the cases still let coordinates fall
    // outside; y1 and x2 keep their full 32 bits where a case passes them on unreduced.
    const uint32 x1 = ReadU32(op + 2) % 100, y1 = ReadU32(op + 6), x2 = ReadU32(op + 10), y2 = ReadU32(op + 14) % 200;
    const String brush(op[1] & 1 ? "a" : "b");
    map.SetBlendMode(op[1] >> 4);
    switch (op[0] % 12)
    {
    case 0: map.DrawPoint(x1, y1); break;
    case 1: map.DrawLine(x1, y1, x2 % 300, y2); break;
    case 2: map.DrawRectangle(x1, y1 % 300, x2 % 300, y2); break;
    case 3: map.SetPixel(x1, y1, x2); break;
    // The largest map has 255 * 255 = 65025 pixels, so values up to 69999 can go past the last
    // one.
    case 4: map.WritePixel(y1 % 70000, x2); break;
    case 5: map.CreateBrushFromRectangle(brush, x1, y1, x2, y2); break;
    case 6: map.SetBrushOrigin(brush, x2, y2); break;
    // Reuses the coordinate bytes as modes, a second brush choice and colours. Either name may be
    // one that no brush has yet.
    case 7:
        map.SetPenMode(op[2] % 4);
        map.SetFillMode(op[3] % 4);
        map.SetPenBrush(brush);
        map.SetFillBrush(String(op[4] & 1 ? "a" : "b"));
        map.SetPenColor(y1);
        map.SetFillColor(x2);
        break;
    case 8: map.Clear(x2); break;
    case 9: map.DestroyBrush(brush); break;
    // Locked again at once, since the following operations and the final Unlock expect a locked
    // map.
    case 10: map.Unlock(op[2] & 1); map.Lock(); break;
    default:
    {
        uint32 pixels[4];
        // Copied out because op has no alignment guarantee for uint32; the 16 bytes fill a 2 by 2
        // block.
        std::memcpy(pixels, op + 2, sizeof pixels);
        map.CopyPixels(pixels, 2, 2);
        break;
    }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{GFXPixelMap::kResourceType, &GFXPixelMap::Create}, {GFXTexture::kResourceType, &GFXTexture::Allocate}},
                                       gSource);
    File::SetOpenFileCallback(&ServeBrushFile, nullptr);
    gCaps.iMaxTextureSize = 64;
    gCaps.bNonPowerOfTwoTextures = true;
    gHost.pfnIsInitialized = [](const void*) { return true; };
    gHost.pfnGetCaps = [](const void*) -> const GFXDeviceCaps& { return gCaps; };
    // The assignment yields 1, so creation always succeeds and every texture shares slot 1.
    gHost.pfnCreateTextureObject = [](void*, uint32& slot, const GFXTextureObjectSettings&) { return (slot = 1) != 0; };
    gHost.pfnUpdateTextureObject = [](void*, uint32, const GFXTextureUpdateSettings&) { return true; };
    gHost.pfnDestroyTextureObject = [](void*, uint32& slot) { slot = 0; };
    gHost.iPreferred32BitFormat = 3;
    gHost.iPreferred24BitFormat = 1;
    gHost.iPreferred16BitFormat = 22;
    GFXTexture::SetDeviceHost(&gHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size < 2 || size > 0xFFFFFF)
        return 0;
    Resource* resource = gFactory->CreateTemporaryResource(GFXPixelMap::kResourceType);
    if (!resource)
        return 0;
    GFXPixelMap& map = *static_cast<GFXPixelMap*>(resource);
    map.Resize(data[0], data[1]);
    map.Lock();
    // With 40 bytes, 38 / 18 gives two operations; rest is then 38, leaving a two-byte brush file.
    const uint64 operations = (size - 2) / kOperationSize;
    for (uint64 i = 0; i < operations; ++i)
    {
        Apply(map, data + 2 + i * kOperationSize);
    }
    const uint32 rest = uint32(2 + operations * kOperationSize);
    if (rest < size)
    {
        const Quorin::Testing::GuardedBuffer file(data + rest, size - rest);
        gSource = {file.Data(), uint32(size - rest)};
        // The input's last byte picks the extension and is also the last byte of the file served.
        gServedExtension = data[size - 1] % 5;
        map.CreateBrushFromTexture(String("file"), String("Stamp"));
        // Set explicitly, as earlier operations may have left any pen mode.
        map.SetPenMode(GFXPixelMap::kPenModeBrush);
        map.SetPenBrush(String("file"));
        map.DrawLine(0, 0, 200, 3);
        // The guarded copy dies with this block, so the pointer to it is dropped first.
        gSource = {nullptr, 0};
    }
    map.Unlock(true);
    map.Release();
    return 0;
}
