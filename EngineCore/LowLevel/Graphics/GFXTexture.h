#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureObject.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureSettings.h"
#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

namespace Quorin::EngineCore
{
struct GFXDeviceCaps;
class Buffer;
class File;
class GFXTextureUpload;
struct GFXTextureHost;

// The engine's image resource (kind 1): read from a file of "Textures/" or made from pixels, and
// turned into one object of the graphics device. Pixel formats are the codes 1 to 41 that the image
// utilities and the device share.
//
// Every byte count that comes with pixels is checked against what the format and size need before
// anything is converted or uploaded: short data is refused, never read past.
class GFXTexture : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kTexture;

    enum Kind : uint8
    {
        // Sampled, with pixels.
        kKindTexture = 0,
        // Render textures: in a given format (pixels allowed), or without pixels.
        kKindRenderTexture = 1,
        kKindRenderTextureEmpty = 2,
        // A device render buffer, not a sampled texture.
        kKindRenderBuffer = 3
    };

    enum Dimension : uint8
    {
        kDimensionFlat = 0,
        kDimensionFlatNonPowerOfTwo = 1,
        kDimensionVolume = 2,
        kDimensionVolumeNonPowerOfTwo = 3
    };

    // Creation flags: the device may compress at upload; the pixels go to the device unchanged.
    static constexpr uint32 kFlagCompressAtUpload = 0x1;
    static constexpr uint32 kFlagsUnchanged = 0x4 | 0x8;

    static constexpr uint8 kFormatDepth32 = 14;
    static constexpr uint8 kFormatDepth24 = 15;
    static constexpr uint8 kFormatDepth16 = 16;
    static constexpr uint8 kFormatETC1 = 23;
    static constexpr uint8 kFormatRGBA4444 = 27;
    static constexpr uint8 kFormatATCRGB = 29;
    static constexpr uint8 kFormatATCRGBA = 30;
    static constexpr uint8 kFormatLuminanceAlpha = 31;
    static constexpr uint8 kFormatLuminance = 32;
    static constexpr uint8 kFormatAlpha = 33;
    static constexpr uint8 kLastFormat = 41;

    // The factory's create function of kind 1.
    static bool Allocate(Resource*& resource);

    // The device that textures are created on; null (the default) refuses every creation.
    static void SetDeviceHost(const GFXTextureHost* host);
    [[nodiscard]] static const GFXTextureHost* GetDeviceHost();
    // While on, compressed images the device lacks are decoded on a worker thread, as JPEG files
    // are, so that a texture streamed in while frames are drawn does not hold up the main thread:
    // such a texture has its image once its background work is done. Off by default.
    static void SetBackgroundDecoding(bool enabled);

    void Release() override;

    // The creation pipeline.
    bool Create(const GFXTextureSettings& settings);
    // Shorthands, which choose the format where their name gives one (the depth ones also take no
    // pixels). Kind 0 without pixels makes an opaque white image; render kinds take no pixels (but
    // `CreateRGBA` of kind 1 does); a kind outside the shorthand's range is refused.
    bool CreateDepth16(const GFXTextureSettings& settings);
    bool CreateDepth(const GFXTextureSettings& settings);
    bool CreateRGB(const GFXTextureSettings& settings);
    bool CreateRGB24(const GFXTextureSettings& settings);
    bool CreateRGBA(const GFXTextureSettings& settings);
    bool CreateLuminanceAlpha(const GFXTextureSettings& settings);
    bool CreateLuminance(const GFXTextureSettings& settings);
    bool CreateAlpha(const GFXTextureSettings& settings);

    // Writes raw pixels of the texture's format: a rectangle of level 0, or the whole texture level
    // after level (x = y = 0, width and height 0 or the texture's).
    bool Update(const GFXTextureUpdate& update);

    // 3, 4, 2 or 1 for the plain layouts; 0 for compressed codes and codes without a layout.
    [[nodiscard]] static uint8 GetBytesPerPixel(uint8 format);
    [[nodiscard]] uint8 GetBytesPerPixel() const { return GetBytesPerPixel(iPixelFormat); }
    // Bytes of the pixel data of all levels.
    [[nodiscard]] uint32 GetDataSize() const override;
    // The bytes one level of `width` by `height` pixels takes in memory and on the device.
    [[nodiscard]] static uint64 GetLevelBytes(uint8 format, uint32 width, uint32 height);

    // A texture name from outside split into its folder part (up to its last "/") and its base name
    // (the whole name when nothing follows the "/"); false, with a line, for a name that leaves the
    // texture folders.
    static bool SplitName(const String& name, String& folder, const char*& base);
    // Tries the texture's files, the override root first, by extension; true even when none is
    // found (the texture then has no image).
    bool Load() override;
    // The last `Load` found no file it could read under the name, and no image was made since: the
    // name stands for no texture of the game's.
    [[nodiscard]] bool IsImageMissing() const { return bImageMissing; }
    bool Reload() override;
    // Textures are never saved.
    bool Save(const String&) override { return false; }
    [[nodiscard]] bool HasBackgroundWork() const override { return pDecompressor != nullptr; }
    // Finishes a background decode, one bounded step a call: false while the decode runs; then the
    // device storage is made, then the levels are written a slice a call (`GFXTextureUpload`), each
    // step as the frame's upload budget allows; true once the image is there (or the decode failed).
    // Until then the texture has no device object.
    bool IsBackgroundWorkDone() override;

    // Stores an image file the engine made in the game's cache under `name` (".tga" appended when the
    // name has no three-letter extension), then reloads a texture loaded under the name without its
    // extension, so that whatever shows it picks up the image. False when the cache refused it.
    static bool StoreInCache(const String& name, const Buffer& file);

    // Waits for a running decode, destroys the device object and forgets the image.
    void Clear();
    void DestroyDeviceObject();

    // The readers: each takes a candidate path and answers whether the texture was made (JPEG:
    // whether the decode was started). A missing file fails without a message.
    bool LoadDDS(const String& path);
    bool LoadDDZ(const String& path);
    bool LoadTGA(const String& path);
    bool LoadJPG(const String& path);
    bool LoadPVR(const String& path);
    bool LoadETC(const String& path);
    bool LoadATC(const String& path);

    // What the DDS and DDZ readers hand on: the file's layout code and its pixel data.
    struct DDSDescriptor
    {
        uint16 iWidth;
        uint16 iHeight;
        uint8 iLayout;
        uint8 iMipCount;
        uint8* pData;
    };
    // Rewrites the data (all levels) into the texture format of the layout and creates the texture.
    bool CreateFromDDSData(const DDSDescriptor& descriptor, uint64 byteCount);

    [[nodiscard]] uint8 GetPixelFormat() const { return iPixelFormat; }
    [[nodiscard]] uint8 GetMipCount() const { return iMipCount; }
    [[nodiscard]] uint8 GetDimension() const { return iDimension; }
    [[nodiscard]] uint8 GetKind() const { return iKind; }
    [[nodiscard]] uint16 GetWidth() const { return iWidth; }
    [[nodiscard]] uint16 GetHeight() const { return iHeight; }
    [[nodiscard]] uint16 GetDepth() const { return iDepth; }
    [[nodiscard]] uint16 GetSampleCount() const { return iSampleCount; }
    [[nodiscard]] uint32 GetCreationFlags() const { return iCreationFlags; }
    [[nodiscard]] uint32 GetUserValue() const { return iUserValue; }
    // The device's view of the texture, which framebuffers attach; its name is 0 without an object.
    [[nodiscard]] const GFXTextureObject& GetDeviceObject() const { return oDeviceObject; }
    [[nodiscard]] uint32 GetDeviceHandle() const { return oDeviceObject.iName; }

private:

    GFXTexture();
    ~GFXTexture() override;

    // Level data that creation made itself: a conversion, a software decode or a mip chain.
    struct Scratch;
    // `Create`, where `chainMade` says the pixels already hold the full chain of plain levels that
    // creation would make from level 0. With `sliceLevels`, pixels that reach the device as they are
    // (the caller keeps them until the upload ends) are written by later steps of `pUpload` into
    // storage made here.
    bool CreateImage(const GFXTextureSettings& settings, bool chainMade, bool sliceLevels = false);
    // The upload's texture becomes the device object once every level is written.
    void FinishUpload();
    // Streamed storage goes back to the device for the next texture of its shape; other storage is
    // destroyed.
    static void ReleaseStorage(GFXTextureObject& storage, bool streamed);
    bool PrepareSource(Scratch& scratch, uint8& format, const uint8*& data, uint64& dataBytes, uint32& mipCount, bool chainMade);
    // A decoder on a worker for a format the device lacks, when background decoding is on and a
    // factory will finish it; null otherwise (the decode then runs during creation).
    static ImageUtils::ImageDecompressor* MakeBackgroundDecoder(const GFXTextureSettings& settings);
    // Runs the decoder on its thread with the factory finishing it, or here when it cannot: true
    // when an image is there or under way.
    bool RunDecompressor(ImageUtils::ImageDecompressor* decoder);
    // A step of `IsBackgroundWorkDone`, within the frame's upload budget or, finishing here and now,
    // outside it.
    bool FinishBackgroundWork(bool budgeted);
    // `settings` with `format`, within kinds up to `lastKind`, with or without its pixels.
    bool CreateShorthand(GFXTextureSettings settings, uint8 format, uint8 lastKind, bool pixelsAllowed);
    void ResetImage();
    // The PVR container's readers: PVRTC, or ETC1 with `etc`.
    bool LoadPVRContainer(const String& path, bool etc);
    // The side a texture of a file's side gets: the power of two at or above it (0 gives 2), halved
    // while the device cannot take it.
    [[nodiscard]] static uint32 GetTargetSide(uint32 side);
    // How many whole levels, from `width` by `height` down to 1 by 1 and at most `most`, `dataBytes`
    // holds; their bytes in `levelBytes`.
    [[nodiscard]] static uint32 CountLevels(uint8 format, uint32 width, uint32 height, uint32 most, uint64 dataBytes, uint64& levelBytes);
    // Sides of 1 to 65535 and `present` bytes holding level 0; otherwise a line naming the file.
    static bool CheckImageSize(const String& path, uint32 width, uint32 height, uint8 format, uint64 present);
    // Opens a candidate whole; false, silently, for an empty path or a file that is not there.
    static bool OpenCandidate(const String& path, File& file);
    // A compressed file kind with no software decoder is read only where the device takes it: without
    // the capability its candidates are passed over unopened. True without an initialised device.
    static bool DeviceTakes(bool GFXDeviceCaps::* capability);

    uint8 iPixelFormat = 0;
    uint8 iMipCount = 0;
    uint8 iDimension = 0;
    uint8 iKind = 0;
    uint16 iWidth = 0;
    uint16 iHeight = 0;
    uint16 iDepth = 1;
    uint16 iSampleCount = 1;
    uint32 iCreationFlags = 0;
    uint32 iUserValue = 0;
    GFXTextureObject oDeviceObject;
    ImageUtils::ImageDecompressor* pDecompressor = nullptr;
    // The decoded image on its way to the device; the decoder keeps its pixels meanwhile.
    GFXTextureUpload* pUpload = nullptr;
    // The device object's storage was made for a streamed upload.
    bool bStreamedStorage = false;
    bool bImageMissing = false;
};
}
