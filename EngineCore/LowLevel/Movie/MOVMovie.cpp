/*
 * Plays an Ogg movie into a texture, shared between the drawing side and a player thread. Opening
 * creates the decoder, then the texture and a frame buffer, and last registers with the movie
 * manager and the sound device. Play, Pause and Stop just change flags, which GetTexture acts on.
 * A frame passes through two markers: DecodeVideo sets bNewFrame, ConvertFrame turns that into
 * bFrameReady once the pixels are in the frame buffer, and GetTexture uploads it and clears the
 * marker, which frees the buffer for the next frame.
 */
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "EngineCore/LowLevel/Movie/MOVOggState.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// 640 becomes 1024, 512 stays 512 and 0 becomes 1. The value must not exceed 32768, as the next
// power does not fit the result.
uint16 RoundUpToPowerOfTwo(uint16 value)
{
    uint32 power = 1;
    while (power < value)
        power <<= 1;
    return uint16(power);
}

// The alpha byte of a 4-byte pixel: first in the formats that begin with it.
uint32 GetAlphaOffset(uint8 format) { return format >= 7 && format <= 10 ? 0 : 3; }
}

bool MOVMovie::Create(Resource*& resource) { return ResourceSupport::Create<MOVMovie>(resource, "Not enough memory to allocate movie", 0); }

MOVMovie::MOVMovie() : Resource(kResourceType) {}

// The streams go first, so that player and sound have let go of the movie before its buffer and
// texture disappear.
MOVMovie::~MOVMovie()
{
    CloseStreams();
    FreeFrameBuffer();
    ReleaseTexture();
    Memory::Delete(pOgg, kMemoryTagMovies);
}

void MOVMovie::Release()
{
    // The object may be gone after this, so nothing may follow that touches a member.
    if (DropReference())
        delete this;
}

// Sound and player are detached before the decoder they draw on is closed. Either service may be
// absent, so both are tested.
void MOVMovie::CloseStreams()
{
    if (SNDDevice* device = SNDDevice::GetInstance())
        device->CloseMovieStream(this);
    if (MOVMovieManager* manager = MOVMovieManager::GetInstance())
        manager->RemoveMovie(this);
    if (pOgg)
        CloseOgg();
}

// Opening ---------------------------------------------------------------------------------------------

bool MOVMovie::Open(const String& path)
{
    const uint32 length = path.GetCharCount();
    // The extension has to be exactly three characters behind a dot; anything else fails here
    // without a log entry.
    if (length < 4 || path[length - 4] != '.')
        return false;
    String local;
    if (path.BeginsWith("file://"))
        local = path.GetBuffer() + 7;
    else
    {
        local = CoreServices::GetRootPath();
        local += path;
    }
    char extension[4] = {};
    for (uint32 i = 0; i < 3; ++i)
    {
        const char c = path[length - 3 + i];
        extension[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (std::strcmp(extension, "ogg") != 0)
    {
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s' : unsupported file extension.", path.GetBuffer());
        return false;
    }
    // Set before the open and taken back on failure, because IsOgg and the upload depend on it.
    bOggSource = 1;
    sSourcePath = local;
    if (!OpenOgg(&sSourcePath))
    {
        bOggSource = 0;
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s'", path.GetBuffer());
        return false;
    }
    return CreateFrameTexture();
}

bool MOVMovie::Load()
{
    SetModifying(true);
    bOggSource = 1;
    // No path is passed and sSourcePath is not set here, so later reopenings in Rewind and
    // GetTexture pass null as well.
    const bool opened = OpenOgg(nullptr);
    SetModifying(false);
    if (!opened)
    {
        bOggSource = 0;
        Log::WarningF(LogCategory::kLoadSave, "Error while opening movie '%s'", GetName().GetBuffer());
        return false;
    }
    return CreateFrameTexture();
}

bool MOVMovie::Reload()
{
    CloseStreams();
    FreeFrameBuffer();
    ReleaseTexture();
    return Load() && OnLoaded() != 0;
}

bool MOVMovie::CreateFrameTexture()
{
    // Without a picture size this succeeds but makes no texture, registers nothing and opens no
    // sound. GetTexture calls it again once a deferred open has completed.
    if (!iVideoWidth || !iVideoHeight)
        return true;
    iTextureWidth = RoundUpToPowerOfTwo(iVideoWidth);
    iTextureHeight = RoundUpToPowerOfTwo(iVideoHeight);
    ReleaseTexture();
    ResourceFactory* factory = CoreServices::GetResourceFactory();
    GFXTexture* texture = factory ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(GFXTexture::kResourceType)) : nullptr;
    if (!texture)
        return false;
    if (!texture->CreateRGBA({.iWidth = iTextureWidth, .iHeight = iTextureHeight}))
    {
        texture->Release();
        return false;
    }
    pTexture = texture;
    FreeFrameBuffer();
    uint32 size = 0;
    if (Memory::GetBlockSize(uint64(iTextureWidth) * iTextureHeight, pTexture->GetBytesPerPixel(), 0, size) && size)
        pFrameBuffer = static_cast<uint8*>(QUORIN_ALLOCATE(size, kMemoryTagMovies));
    if (!pFrameBuffer)
    {
        // Texture and frame buffer exist together or not at all.
        ReleaseTexture();
        return false;
    }
    iFrameBufferSize = size;
    ClearFrame();
    // Registration waits until the buffer is complete, because from then on the player may convert
    // frames into it.
    if (MOVMovieManager* manager = MOVMovieManager::GetInstance())
        manager->AddMovie(this);
    if (SNDDevice* device = SNDDevice::GetInstance())
        device->OpenMovieStream(this);
    return true;
}

void MOVMovie::FreeFrameBuffer()
{
    if (pFrameBuffer)
        Memory::Free(pFrameBuffer, iFrameBufferSize, kMemoryTagMovies);
    pFrameBuffer = nullptr;
    iFrameBufferSize = 0;
    // Without this, GetTexture could take a frame as ready when its buffer is already freed.
    bFrameReady.store(false, std::memory_order_release);
}

void MOVMovie::ReleaseTexture()
{
    if (pTexture)
        pTexture->Release();
    pTexture = nullptr;
}

void MOVMovie::SetFrameAlpha()
{
    if (!pFrameBuffer || !pTexture || pTexture->GetBytesPerPixel() != 4)
        return;
    // With alpha last this writes bytes 3, 7, 11 and so on; with alpha first, bytes 0, 4, 8.
    for (uint32 at = GetAlphaOffset(pTexture->GetPixelFormat()); at < iFrameBufferSize; at += 4)
        pFrameBuffer[at] = 255;
}

void MOVMovie::ClearFrame()
{
    if (!pFrameBuffer || !pTexture)
        return;
    // Zeroing also clears alpha, so it is refilled to give opaque black rather than a transparent
    // frame.
    std::memset(pFrameBuffer, 0, iFrameBufferSize);
    SetFrameAlpha();
    if (bOggSource)
        UploadFrame();
}

// Control ---------------------------------------------------------------------------------------------

bool MOVMovie::Play()
{
    // A pending rewind is left standing, so Play right after Stop starts from the beginning.
    ClearFlags(kFlagPaused | kFlagStartOnFirstDraw);
    return true;
}

void MOVMovie::Pause()
{
    SetFlags(kFlagPaused);
    // Otherwise the first draw would take the movie out of its pause again.
    ClearFlags(kFlagStartOnFirstDraw);
}

void MOVMovie::Stop()
{
    SetFlags(kFlagPaused | kFlagRewindPending);
    ClearFlags(kFlagStartOnFirstDraw);
}

void MOVMovie::SetTransparentColor(uint32 key)
{
    // The key is stored before the flag, so a thread that sees the flag also sees this key.
    iColorKey.store(key, std::memory_order_release);
    SetFlags(kFlagColorKey);
}

void MOVMovie::DisableTransparentColor()
{
    ClearFlags(kFlagColorKey);
    // MOVFrameConverter writes no alpha without a key, so the holes of the last keyed frame would
    // otherwise remain.
    SetFrameAlpha();
}

GFXTexture* MOVMovie::GetTexture()
{
    const uint32 flags = GetFlags();
    if (flags & kFlagRewindPending)
        Rewind();
    else
    {
        // A new movie starts out paused with this flag set, so its first draw sets it going.
        if (flags & kFlagStartOnFirstDraw)
            ClearFlags(kFlagStartOnFirstDraw | kFlagPaused);
        // The flags are read afresh because the line above may have just lifted the pause. An open
        // can succeed and still be deferred; the texture is made only once that flag is gone.
        if ((GetFlags() & (kFlagOpenDeferred | kFlagPaused)) == kFlagOpenDeferred && OpenOgg(sSourcePath.IsEmpty() ? nullptr : &sSourcePath) &&
            !(GetFlags() & kFlagOpenDeferred))
            CreateFrameTexture();
    }
    // A frame is shown once its time has come on the movie clock; paused or buffering, at once.
    if (IsFrameReady() && ((GetFlags() & (kFlagPaused | kFlagBuffering)) || GetClock() >= fReadyFrameTime))
    {
        UploadFrame();
        // Cleared only after the upload: while it is set, ConvertFrame leaves the frame buffer
        // alone.
        bFrameReady.store(false, std::memory_order_release);
        fLastUploadTime = GetClock();
    }
    return pTexture;
}

void MOVMovie::UploadFrame()
{
    if (bOggSource && pOgg)
        UploadFrameOgg();
}

void MOVMovie::Rewind()
{
    // A deferred movie has nothing to rewind yet, so just the request is dropped.
    if (!(GetFlags() & kFlagOpenDeferred))
    {
        // The player decodes under this lock, so no decode step can run while the decoder is
        // closed and reopened.
        MutexLock lock(oDecodeLock);
        fClock.store(0.0f, std::memory_order_release);
        bNewFrame.store(false, std::memory_order_release);
        bFrameReady.store(false, std::memory_order_release);
        fFrameRate = fFrameDuration = fLastUploadTime = fCatchUpWindow = 0.0f;
        iFramesInLastStep = 0;
        if (bOggSource)
        {
            if (SNDDevice* device = SNDDevice::GetInstance())
                device->CloseMovieStream(this);
            CloseOgg();
            if (OpenOgg(sSourcePath.IsEmpty() ? nullptr : &sSourcePath))
            {
                // A paused movie goes black at once; a playing one keeps its old picture until the
                // next frame is uploaded.
                if (IsPaused())
                    ClearFrame();
                if (MOVMovieManager* manager = MOVMovieManager::GetInstance())
                    manager->AddMovie(this);
                if (SNDDevice* device = SNDDevice::GetInstance())
                    device->OpenMovieStream(this);
            }
        }
    }
    // Cleared even when reopening failed, so the attempt is not repeated at each draw.
    ClearFlags(kFlagRewindPending);
}

// Player side -------------------------------------------------------------------------------------------

bool MOVMovie::DecodeAudio() { return IsOgg() && DecodeAudioOgg(); }

void MOVMovie::DecodeVideo()
{
    if (IsOgg() && DecodeVideoOgg())
        bNewFrame.store(true, std::memory_order_release);
}

bool MOVMovie::ConvertFrame()
{
    if (!bNewFrame.load(std::memory_order_acquire))
        return false;
    // A frame decoded while the one before it still waits for its upload is not shown.
    const bool converted = !IsFrameReady() && IsOgg() && ConvertFrameOgg();
    // The new frame counts as used up whether or not it was converted.
    bNewFrame.store(false, std::memory_order_release);
    // Set after the conversion with release order, so the drawing side that sees it also sees the
    // finished pixels.
    if (converted)
        bFrameReady.store(true, std::memory_order_release);
    return converted;
}

// Queries -----------------------------------------------------------------------------------------------

float MOVMovie::GetPlaybackProgress() const { return IsOgg() ? GetPlaybackProgressOgg() : 0.0f; }

// Paused must be set and rewind pending clear, so a stop still waiting for its rewind does not
// count as an end.
bool MOVMovie::HasEnded() const { return (GetFlags() & (kFlagPaused | kFlagRewindPending)) == kFlagPaused && GetPlaybackProgress() >= 1.0f; }

float MOVMovie::GetBufferingProgress() { return IsOgg() ? GetBufferingProgressOgg() : 0.0f; }
}
