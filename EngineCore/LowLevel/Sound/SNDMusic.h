#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// A long piece (kind 13, "mus" files: an Ogg Vorbis file) kept compressed in memory and streamed by the
// back end, which reads the image in place while the stream lives.
class SNDMusic : public Resource, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kMusic;

    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    bool Load() override;
    bool Reload() override;
    bool Save(const String&) override { return false; }
    [[nodiscard]] uint32 GetObjectSize() const override { return sizeof(Resource) + oImage.GetDataSize(); }

    // The back end's stream handle, 0 for none.
    [[nodiscard]] uint32 GetDeviceObject() const { return iStream; }
    [[nodiscard]] float GetLength() const { return fLength; }
    [[nodiscard]] float GetStreamCursor() const;

private:
    friend class ResourceSupport;

    SNDMusic() : Resource(kResourceType) {}
    ~SNDMusic() override;

    void CloseStream();

    class ImageBuffer : public Buffer
    {
    protected:
        bool Allocate(void*& block, uint32 size) override { return AllocateBlock(block, size, kMemoryTagSounds, __FILE__, __LINE__); }
    };

    ImageBuffer oImage;
    uint32 iStream = 0;
    float fLength = 0.0f;
};
}
