#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
// A short sound (kind 12, "snd" files: the audio file itself, Ogg Vorbis, WAV or VAG), decoded whole
// into one back-end sample. Ogg Vorbis is decoded on a worker thread; playing the sound waits for it.
class SNDSound : public Resource, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kSound;
    // Decoded PCM above this is refused: a header may claim any length.
    static constexpr int64 kMaxDecodedBytes = int64(64) << 20;

    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    bool Load() override;
    bool Reload() override;
    bool Save(const String&) override { return false; }
    [[nodiscard]] bool HasBackgroundWork() const override { return pDecoder != nullptr; }
    // Creates the sample once the decoder has ended.
    [[nodiscard]] bool IsBackgroundWorkDone() override;

    [[nodiscard]] uint32 GetSample() const { return iSample; }
    // Whether a sound may decode to that many bytes; a refusal is logged with the sound's name.
    [[nodiscard]] static bool IsDecodedSizeAllowed(const String& name, int64 bytes);
    [[nodiscard]] float GetLength() const { return fLength; }

private:
    friend class ResourceSupport;

    SNDSound() : Resource(kResourceType) {}
    ~SNDSound() override;

    void WaitForDecoder();
    void FreeSample();
    // The Ogg Vorbis path: false when the file is refused.
    bool StartDecoder(const uint8* data, uint32 size, uint32 channels, uint32 rate, int64 pcmBytes);

    mutable uint32 iSample = 0;
    float fLength = 0.0f;
    mutable SNDDevice::OGGDecompressor* pDecoder = nullptr;
};
}
