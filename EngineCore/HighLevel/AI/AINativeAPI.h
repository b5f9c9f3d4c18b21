#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/QelX/AIEngineAPI.h"

namespace Quorin::EngineCore
{
class ScriptAPI;

// The engine's own table of native API entry points, owned by the kernel: one slot per key the
// registry's packages give (native faces, and the Lua-only rows that keep a slot), so a package that
// gains native faces widens it by itself.
class AINativeAPI : public QelX::AIEngineAPI, public TaggedObject<kMemoryTagAI>
{
public:
    // No registry, no slots.
    explicit AINativeAPI(const ScriptAPI* registry);
    ~AINativeAPI() override;
    AINativeAPI(const AINativeAPI&) = delete;
    AINativeAPI& operator=(const AINativeAPI&) = delete;

    // A key outside the table changes nothing.
    void RegisterCallback(uint32 key, QelX::AICallback callback) override;

    // Fills this table from its registry unless it is the one filled last in the process: the
    // kernel's table is filled by the first game only.
    void RegisterAllCallbacksOnce();

    [[nodiscard]] uint32 GetSlotCount() const { return aSlots.GetCount(); }
    [[nodiscard]] uint32 GetSlotKey(uint32 index) const { return aSlots[index].iKey; }
    // Null for a key outside the table or a slot not filled yet.
    [[nodiscard]] QelX::AICallback Find(uint32 key) const;

private:
    struct Slot
    {
        uint32 iKey;
        QelX::AICallback pCallback;
    };

    // kNotFound when the key has no slot; otherwise its index, `insertAt` then unused.
    [[nodiscard]] uint32 FindSlot(uint32 key, uint32& insertAt) const;

    static const AINativeAPI* pFilledLast;

    const ScriptAPI* pRegistry;

    // Sorted by key.
    Array<Slot, kMemoryTagAI> aSlots;
};
}
