#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
// The code of one AI model member (kind 5): its Lua source text and its compiled chunk. Loading
// reads both (".lua" and ".lub"); only the text is ever run, the chunk serving to find the packages
// the code names. Saving writes the text.
class Script : public Resource, public TaggedObject<kMemoryTagAI>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kScript;
    // Words longer than this are cut to it whatever the caller asks.
    static constexpr uint32 kMaxWordLength = 255;

    // The create function of kind 5: a saveable, empty script with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // The text and chunk files, byte for byte; true when either is there (a file of zero bytes gives
    // an empty one).
    bool Load() override;
    bool Reload() override;
    // The source text, its lone carriage returns made CR LF.
    bool Save(const String& path) override;
    // The chunk, to `path`, or to the script's own ".lub" file when it is empty.
    bool SaveChunk(const String& path) const;
    // The chunk file of the script named `from` copied as the chunk file of `to`; false when there is
    // none or it cannot be copied.
    static bool CopyChunkFile(const String& from, const String& to);

    [[nodiscard]] const String& GetText() const { return sText; }
    void SetText(const String& text) { sText = text; }
    [[nodiscard]] const Buffer& GetChunk() const { return oChunk; }
    bool SetChunk(uint32 size, const void* bytes);
    void ReleaseChunk() { oChunk.Reallocate(0); }

    // The member name of the text's first "function Model.name(" declaration.
    [[nodiscard]] bool GetFunctionName(String& name) const;
    // Puts `modelName` in place of the model name of the text's first declaration.
    bool SetModelName(const String& modelName);
    // Adds to `words` the chunk's zero-ended runs of letters and digits (other bytes dropped) whose
    // length lies within [minLength, maxLength]; longer runs give their first `maxLength`. Answers
    // the set's count.
    uint32 CollectWords(uint32 minLength, uint32 maxLength, StringHashTable<uint32>& words) const;

private:
    Script() : Resource(kResourceType) {}
    ~Script() override = default;

    String sText;
    Buffer oChunk;
};
}
