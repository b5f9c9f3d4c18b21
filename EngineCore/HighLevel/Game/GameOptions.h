#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

#include <span>

namespace Quorin::EngineCore
{
class AIRuntime;
class MessageManager;

// A game's engine option words and what setting one does to the device or manager it governs.
class GameOptions
{
public:
    static constexpr uint32 kCount = 96;
    // Options above this index have no effect of their own.
    static constexpr uint32 kLastWithEffect = 76;

    struct Default
    {
        uint8 iOption;
        uint32 iValue;
    };

    // The game's own services an option reaches besides the kernel's.
    struct Services
    {
        MessageManager* pMessageManager = nullptr;
        AIRuntime* pAIRuntime = nullptr;
        // A host that follows option changes sets the display mode itself.
        bool bHostFollowsOptions = false;
    };

    // Out of range reads 0; storing needs an index in range.
    [[nodiscard]] uint32 Get(uint32 option) const { return option < kCount ? aWords[option] : 0; }
    void Store(uint32 option, uint32 value) { aWords[option] = value; }
    // Carries a stored option over to what it governs.
    void Apply(uint32 option, uint32 value, const Services& services);

    // Whether `Apply` carries `value` over to what the option governs; an option without an effect
    // takes every value. The tools refuse to store a value the engine would keep without its effect.
    [[nodiscard]] static bool Accepts(uint32 option, uint32 value);

    // Applied in this order by every new game; the options not listed stay 0 without effect.
    [[nodiscard]] static std::span<const Default> GetDefaults();
    [[nodiscard]] static uint32 GetDefault(uint32 option);

private:
    // The shadow settings of the shadow quality presets.
    void ApplyShadowPreset(uint32 preset);

    uint32 aWords[kCount] = {};
};
}
