// Loads arbitrary bytes as a material on a device with multitexturing and programs (its maps as texture
// clips of the same bytes), reads every map and writes the material back: what was written must load
// again as the same material.

#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceRef.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "Fuzz/Core/ServedResources.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;

ResourceFactory* gFactory = nullptr;
// Reassigned before each load: first to the fuzz input, then to the saved copy of the material.
Fuzzing::ServedBytes gSource{nullptr, 0};
// Has to live as long as the device host, whose callback returns a reference to it.
GFXDeviceCaps gCaps;
GFXTextureHost gHost{};
std::string gSavedPath;

// Compares bytes rather than values, so a NaN taken from the input equals its own copy, which ==
// would deny. In turn 0.0 and -0.0 count as different.
template <typename T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two absent modifiers match and one absent modifier does not; only when both exist are their
// contents compared.
bool SameModifier(const GFXMaterial::TexCoordModifier* a, const GFXMaterial::TexCoordModifier* b)
{
    return (!a || !b) ? a == b : Same(*a, *b);
}

// Decides whether a material survived saving. A property left out of this list can be lost in the
// round trip without the fuzzer noticing, so new material properties belong here too.
bool SameMaterial(const GFXMaterial& a, const GFXMaterial& b)
{
    bool same = a.GetFlags() == b.GetFlags() && a.GetFlags2() == b.GetFlags2() && a.GetAddressingMode() == b.GetAddressingMode() &&
                a.GetFilteringMode() == b.GetFilteringMode() && a.GetEffectMap1CombineMode() == b.GetEffectMap1CombineMode() &&
                a.GetShininess() == b.GetShininess() && a.GetOpacity() == b.GetOpacity() && a.GetOpacityThreshold() == b.GetOpacityThreshold() &&
                a.GetEmissive() == b.GetEmissive() && a.GetAmbient() == b.GetAmbient() && a.GetDiffuse() == b.GetDiffuse() &&
                a.GetSpecular() == b.GetSpecular() && a.GetFresnel() == b.GetFresnel() && a.GetBlendingMode() == b.GetBlendingMode() &&
                Same(a.GetEffectIntensity(), b.GetEffectIntensity()) && SameModifier(a.GetEffectMap0Modifier(), b.GetEffectMap0Modifier()) &&
                SameModifier(a.GetEffectMap1Modifier(), b.GetEffectMap1Modifier());
    for (uint32 i = 0; i < 3; ++i)
        same = same && a.GetExtraByte(i) == b.GetExtraByte(i) && Same(a.GetExtraFactor(i), b.GetExtraFactor(i));
    for (uint8 map = 0; map < GFXMaterial::kMapCount; ++map)
        same = same && a.GetMap(GFXMaterial::Map(map)) == b.GetMap(GFXMaterial::Map(map));
    return same;
}
}

// libFuzzer calls this once before the first input, so the factory, device host and save path are
// shared by all inputs of the process.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFactory = Fuzzing::ServeResources({{GFXMaterial::kResourceType, &GFXMaterial::Create}, {GFXTextureClip::kResourceType, &GFXTextureClip::Allocate}},
                                       gSource);
    gCaps.bMultiTexture = true;
    gCaps.iAPIVersion = 20;
    // A lambda without captures converts to the plain function pointer the host expects; it
    // ignores its argument and reads the global.
    gHost.pfnGetCaps = [](const void*) -> const GFXDeviceCaps& { return gCaps; };
    GFXTexture::SetDeviceHost(&gHost);
    // Prefers /dev/shm, which is held in memory on Linux, because the file is rewritten for each
    // material that loads. The process id keeps parallel workers off each other's file: process
    // 4321 uses quorin-material-fuzz-4321.mat.
    gSavedPath = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/quorin-material-fuzz-") + std::to_string(getpid()) + ".mat";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8* data, size_t size)
{
    if (size == 0 || size > 0xFFFFFFFFu)
        return 0;
    gSource = {data, uint32(size)};
    // Null means the bytes were refused, which is a valid outcome; the resource count below is
    // still checked.
    Resource* resource = gFactory->GetResource(GFXMaterial::kResourceType, "Fuzz", String(), true);
    if (resource)
    {
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        // Covers the start, a fraction of a second and a time before zero.
        for (float time : {0.0f, 0.5f, -3.0f})
        {
            // Reached for what they read: the answers do not matter here.
            (void)material->GetEffectMap0Texture(time);
            (void)material->GetEffectMap1Texture(time);
        }
        (void)material->GetNormalMapTexture();
        (void)material->GetSpecularMapTexture();
        // Scoped to this block, so anything the array holds is let go before the count is checked.
        Array<ResourceRef> references;
        material->CollectReferencedResources(ResourceKind::kAny, references, false);
        // Whatever loaded must also be writable, so a failed save counts as an error.
        if (!material->Save(String(gSavedPath.c_str())))
            std::abort();
        std::ifstream saved(gSavedPath, std::ios::binary);
        const std::vector<uint8> bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        // From here on loads see the saved file; the vector stays alive until the end of the
        // block, past the load that needs it.
        gSource = {bytes.data(), uint32(bytes.size())};
        // The first material is still held under "Fuzz", so a second name is used to have the
        // saved bytes parsed instead of getting that one back.
        Resource* again = gFactory->GetResource(GFXMaterial::kResourceType, "Again", String(), true);
        if (!again || !SameMaterial(*material, *static_cast<GFXMaterial*>(again)))
            std::abort();
        // Both are released only after the comparison, and both must be, or the count below would
        // not return to zero.
        again->Release();
        material->Release();
    }
    // Nothing outlives its input.
    if (gFactory->GetPersistentResourceCount() != 0)
        std::abort();
    return 0;
}
