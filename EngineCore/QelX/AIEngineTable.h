#pragma once

#include "EngineCore/QelX/AIEngineAPI.h"
#include "EngineCore/QelX/AIVariable.h"

namespace QelX
{
// A plug-in's engine table with room for `Capacity` callbacks, kept in the order the engine gives
// them. A key given again replaces its callback; keys beyond the room are dropped.
template <std::uint32_t Capacity>
class AIEngineTable : public AIEngineAPI
{
public:
    void RegisterCallback(std::uint32_t key, AICallback callback) override
    {
        for (std::uint32_t i = 0; i < iCount; ++i)
            if (aKeys[i] == key)
            {
                aCallbacks[i] = callback;
                return;
            }
        if (iCount == Capacity)
            return;
        aKeys[iCount] = key;
        aCallbacks[iCount++] = callback;
    }

    [[nodiscard]] std::uint32_t GetCount() const { return iCount; }
    [[nodiscard]] std::uint32_t GetKeyAt(std::uint32_t index) const { return aKeys[index]; }

    [[nodiscard]] AICallback Find(std::uint32_t key) const
    {
        for (std::uint32_t i = 0; i < iCount; ++i)
            if (aKeys[i] == key)
                return aCallbacks[i];
        return nullptr;
    }

    // The engine function of `key`; without one no result is written and none reported.
    int Call(std::uint32_t key, int argumentCount, const AIVariable* arguments, AIVariable* results) const
    {
        const AICallback callback = Find(key);
        return callback ? callback(argumentCount, arguments, results) : 0;
    }

private:
    std::uint32_t aKeys[Capacity] = {};
    AICallback aCallbacks[Capacity] = {};
    std::uint32_t iCount = 0;
};
}
