// Loading a texture from a pack through the resource factory (the candidate files, the pack entry,
// the reader, the creation pipeline and the device upload) against uploading the bytes that load
// ends up handing GL, with plain GL calls, in the same run, on llvmpipe. Two textures: 2048 by 2048
// DXT1 with its whole chain (decoded by the engine when the driver has no S3TC: the "device_dxt"
// counter says which), and a 1024 by 1024 JPEG (decoded on the engine's worker thread, its chain
// made by the engine). Two baselines: the upload alone of what load hands GL, and the fair whole of a
// load done with plain calls: the same file read from a flat file (and for the JPEG, decoded with the
// JPEG library called directly, its chain made by a plain box filter or, stricter, left out) before
// the same upload. The figure is each load's time over its
// baselines; the pack read alone shows how much of a load is the file rather than the texture.
// Every figure is wall time, so that a load's time on the decoder thread counts as the baseline's
// decode on the calling thread does.
#include "Bench/Graphics/JPGLibraryDecode.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Tools/Pack/PakWriter.h"
#include "Tools/Texture/TextureFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>


namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::PakWriter;
using Quorin::Tools::TextureFileWriter;
using Quorin::Tools::TextureImage;
using Bytes = std::vector<uint8>;

constexpr uint32 kDXTSize = 2048;
constexpr uint32 kJPGSize = 1024;

// Soft gradients with some detail, as photographs and painted textures have.
TextureImage Picture(uint32 size)
{
    TextureImage image(size, size);
    for (uint32 y = 0; y < size; ++y)
        for (uint32 x = 0; x < size; ++x)
        {
            uint8* pixel = image.At(x, y);
            pixel[0] = uint8(x * 255 / size);
            pixel[1] = uint8(y * 255 / size);
            pixel[2] = uint8((x ^ y) & 0x3F) + 96;
            pixel[3] = 255;
        }
    return image;
}

// The levels a full chain of plain pixels holds, made as the engine makes them.
Bytes Chain(Bytes level, uint32 size, uint32 bytesPerPixel)
{
    Bytes chain = level;
    for (uint32 side = size; side > 1; side /= 2)
    {
        Bytes next(size_t(side / 2) * (side / 2) * bytesPerPixel);
        ImageUtils::Resize(side, side, bytesPerPixel, level.data(), side / 2, side / 2, next.data());
        chain.insert(chain.end(), next.begin(), next.end());
        level = std::move(next);
    }
    return chain;
}

// The levels below the first of a square R,G,B image, each the 2x2 box average of the one above,
// written behind it: a chain made without the engine.
void BoxChain(uint8* pixels, uint32 size)
{
    uint8* level = pixels;
    for (uint32 side = size; side > 1; side /= 2)
    {
        const size_t rowBytes = size_t(side) * 3;
        uint8* next = level + rowBytes * side;
        for (uint32 y = 0; y < side / 2; ++y)
        {
            const uint8* top = level + rowBytes * 2 * y;
            const uint8* bottom = top + rowBytes;
            uint8* out = next + rowBytes / 2 * y;
            for (uint32 x = 0; x < side / 2; ++x, top += 6, bottom += 6, out += 3)
                for (uint32 c = 0; c < 3; ++c)
                    out[c] = uint8((top[c] + top[c + 3] + bottom[c] + bottom[c + 3]) >> 2);
        }
        level = next;
    }
}

// The device, the factory and a pack holding "Big.dds" and "Photo.jpg", with what each load uploads.
class Fixture
{
public:
    Fixture()
    {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (!oHost.Create(64, 64, false))
            return;
        oDevice.SetHost(&oHost);
        if (!oDevice.Init({.iWidth = 64, .iHeight = 64}))
            return;
        oTextureHost = oDevice.GetTextureHost();
        GFXTexture::SetDeviceHost(&oTextureHost);
        oFactory.SetCreateFunction(GFXTexture::kResourceType, &GFXTexture::Allocate);
        CoreServices::SetResourceFactory(&oFactory);
        CoreServices::SetFileManager(&oFiles);

        Bytes dds, jpg;
        const TextureImage big = Picture(kDXTSize), photo = Picture(kJPGSize);
        if (!TextureFileWriter::WriteDDS(big, TextureFileWriter::kDDSDXT1, 12, false, dds) || !TextureFileWriter::WriteJPG(photo, 90, jpg))
            return;
        PakWriter writer{PakWriter::Options()};
        PakWriter::EntryOptions stored;
        stored.bStore = true;
        if (!writer.AddEntry("Resources/Textures/Big.dds", dds.data(), uint32(dds.size()), stored) ||
            !writer.AddEntry("Resources/Textures/Photo.jpg", jpg.data(), uint32(jpg.size()), stored))
            return;
        sPackPath = TempPath();
        sFlatDDS = TempPath();
        sFlatJPG = TempPath();
        if (sPackPath.empty() || !WriteFlat(sFlatDDS, dds) || !WriteFlat(sFlatJPG, jpg))
            return;
        PakFile* pack = new (QUORIN_HERE) PakFile();
        if (!writer.WriteToFile(sPackPath.c_str()) || !pack->Open(String(sPackPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false))
        {
            delete pack;
            return;
        }
        pack->SetReadable(true);
        oFiles.AddPakFile(pack);

        // What the loads hand GL: the file's blocks, or the engine's decode and chain of them.
        bDeviceDXT = oDevice.GetCaps().bTextureDXT;
        const Bytes blocks(dds.begin() + 128, dds.end());
        if (bDeviceDXT)
            aDXTUpload = blocks;
        else
        {
            Bytes top(size_t(kDXTSize) * kDXTSize * 3);
            ImageUtils::DecompressDXT1(kDXTSize, kDXTSize, blocks.data(), uint32(blocks.size()), top.data(), ImageUtils::kFormatRGB);
            aDXTUpload = Chain(std::move(top), kDXTSize, 3);
        }
        Bytes decoded(size_t(kJPGSize) * kJPGSize * 3);
        ImageUtils::DecodeJPG(jpg.data(), uint32(jpg.size()), kJPGSize, kJPGSize, decoded.data());
        aJPGUpload = Chain(std::move(decoded), kJPGSize, 3);
        bReady = true;
    }
    ~Fixture()
    {
        oFiles.RemoveAllPakFiles();
        CoreServices::SetFileManager(nullptr);
        CoreServices::SetResourceFactory(nullptr);
        GFXTexture::SetDeviceHost(nullptr);
        oDevice.Shutdown();
        oHost.Destroy();
        for (const std::string& path : {sPackPath, sFlatDDS, sFlatJPG})
            if (!path.empty())
                std::remove(path.c_str());
    }

    bool IsReady() const { return bReady; }
    bool HasDeviceDXT() const { return bDeviceDXT; }
    ResourceFactory& GetFactory() { return oFactory; }
    const Bytes& GetDXTUpload() const { return aDXTUpload; }
    const Bytes& GetJPGUpload() const { return aJPGUpload; }
    const std::string& GetFlatDDS() const { return sFlatDDS; }
    const std::string& GetFlatJPG() const { return sFlatJPG; }

private:
    static std::string TempPath()
    {
        char path[] = "/tmp/quorin-texturebench-XXXXXX";
        const int descriptor = mkstemp(path);
        if (descriptor < 0)
            return std::string();
        close(descriptor);
        return path;
    }

    static bool WriteFlat(const std::string& path, const Bytes& bytes)
    {
        std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file)
            std::fclose(file);
        return written;
    }

    Platform::HeadlessGLHost oHost;
    GFXDevice oDevice;
    GFXTextureHost oTextureHost = {};
    ResourceFactory oFactory;
    FileManager oFiles;
    std::string sPackPath;
    std::string sFlatDDS;
    std::string sFlatJPG;
    Bytes aDXTUpload;
    Bytes aJPGUpload;
    bool bDeviceDXT = false;
    bool bReady = false;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// One texture of `name` loaded, finished, drawn to completion by the driver and released.
void LoadTexture(benchmark::State& state, const char* name)
{
    Fixture& fixture = GetFixture();
    if (!fixture.IsReady())
        return state.SkipWithError("no headless GL context or no pack");
    for (auto _ : state)
    {
        Resource* texture = fixture.GetFactory().GetResource(GFXTexture::kResourceType, String(name), String(), false);
        // The main thread waits as a frame loop would, a frame a poll, giving the decoder its
        // processor rather than spinning against it.
        for (GFXTextureUpload::BeginFrame(); fixture.GetFactory().UpdatePendingResources(); GFXTextureUpload::BeginFrame())
            std::this_thread::yield();
        GL().pfnFinish();
        if (!texture || !static_cast<GFXTexture*>(texture)->GetDeviceHandle())
            return state.SkipWithError("the texture did not load");
        texture->Release();
    }
    state.counters["device_dxt"] = fixture.HasDeviceDXT();
}

// The file alone read from the pack (entry checks included), the share of a load that is no texture work.
void PackRead(benchmark::State& state, const char* path)
{
    if (!GetFixture().IsReady())
        return state.SkipWithError("no headless GL context or no pack");
    for (auto _ : state)
    {
        File file;
        if (!file.OpenForLoad(path))
            return state.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(file.GetData());
    }
}

// Every level of a full chain from consecutive bytes, with plain GL calls: compressed blocks, or
// R,G,B bytes; then the sampling state the device sets, and the wait for the driver.
void UploadChain(const uint8* bytes, uint32 size, bool compressed)
{
    const GFXGLFunctions& gl = GL();
    GLuint name = 0;
    gl.pfnGenTextures(1, &name);
    gl.pfnBindTexture(GL_TEXTURE_2D, name);
    gl.pfnPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    size_t offset = 0;
    GLint level = 0;
    for (uint32 side = size;; side /= 2, ++level)
    {
        const size_t levelBytes = compressed ? size_t((side + 3) / 4) * ((side + 3) / 4) * 8 : size_t(side) * side * 3;
        if (compressed)
            gl.pfnCompressedTexImage2D(GL_TEXTURE_2D, level, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GLsizei(side), GLsizei(side), 0, GLsizei(levelBytes),
                                       bytes + offset);
        else
            gl.pfnTexImage2D(GL_TEXTURE_2D, level, GL_RGB, GLsizei(side), GLsizei(side), 0, GL_RGB, GL_UNSIGNED_BYTE, bytes + offset);
        offset += levelBytes;
        if (side == 1)
            break;
    }
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.pfnTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.pfnFinish();
    gl.pfnDeleteTextures(1, &name);
}

// The same levels uploaded with plain GL calls.
void UploadBaseline(benchmark::State& state, bool dxt)
{
    Fixture& fixture = GetFixture();
    if (!fixture.IsReady())
        return state.SkipWithError("no headless GL context or no pack");
    const bool compressed = dxt && fixture.HasDeviceDXT();
    const Bytes& bytes = dxt ? fixture.GetDXTUpload() : fixture.GetJPGUpload();
    for (auto _ : state)
        UploadChain(bytes.data(), dxt ? kDXTSize : kJPGSize, compressed);
    state.counters["device_dxt"] = fixture.HasDeviceDXT();
}

Bytes ReadFlat(const std::string& path)
{
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    std::fclose(file);
    return bytes;
}

// The DDS file read from a flat file, its blocks uploaded as they stand (with S3TC in the driver).
void FlatFileUpload(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    if (!fixture.IsReady() || !fixture.HasDeviceDXT())
        return state.SkipWithError("no headless GL context, no pack or no S3TC in the driver");
    for (auto _ : state)
    {
        const Bytes file = ReadFlat(fixture.GetFlatDDS());
        if (file.size() <= 128)
            return state.SkipWithError("the flat file did not read");
        UploadChain(file.data() + 128, kDXTSize, true);
    }
}

// The JPEG file read from a flat file and decoded by the library called directly (rows bottom first,
// as GL takes them), then the chain uploaded. With `makeChain` the levels below the first are made
// the plain way after each decode, as a load makes them; without it they stand ready behind the
// first, which makes the stricter baseline.
void FlatFileDecodeUpload(benchmark::State& state, bool makeChain)
{
    Fixture& fixture = GetFixture();
    if (!fixture.IsReady())
        return state.SkipWithError("no headless GL context or no pack");
    Bytes pixels = fixture.GetJPGUpload();
    for (auto _ : state)
    {
        const Bytes file = ReadFlat(fixture.GetFlatJPG());
        Bench::DecodeWithLibrary(file.data(), file.size(), pixels.data(), size_t(kJPGSize) * 3);
        if (makeChain)
            BoxChain(pixels.data(), kJPGSize);
        UploadChain(pixels.data(), kJPGSize, false);
    }
    if (makeChain && pixels != fixture.GetJPGUpload())
        state.SkipWithError("the plain chain differs from the one a load makes");
}
}

BENCHMARK_CAPTURE(LoadTexture, DXT1_2048, "Big")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(UploadBaseline, DXT1_2048, true)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(FlatFileUpload)->Name("FlatFileUpload/DXT1_2048")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(PackRead, DXT1_2048, "Resources/Textures/Big.dds")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(LoadTexture, JPEG_1024, "Photo")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(UploadBaseline, JPEG_1024, false)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(FlatFileDecodeUpload, JPEG_1024, false)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(FlatFileDecodeUpload, JPEG_1024_chain_made, true)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK_CAPTURE(PackRead, JPEG_1024, "Resources/Textures/Photo.jpg")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
