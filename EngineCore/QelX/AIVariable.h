#pragma once

#include <cstdint>

namespace QelX
{
// The value exchanged with native plug-ins: a type byte and a 64-bit value (pointers are 64-bit
// here). Strings point into the engine's native string pool; handles are script handle numbers.
struct AIVariable
{
    static constexpr std::uint8_t kTypeNil = 0;
    static constexpr std::uint8_t kTypeNumber = 1;
    static constexpr std::uint8_t kTypeString = 2;
    static constexpr std::uint8_t kTypeBoolean = 3;
    static constexpr std::uint8_t kTypeHandle = 0x80;

    std::uint8_t iType = kTypeNil;
    std::uint8_t aReserved[7] = {};
    union
    {
        float fNumber;
        const char* pString;
        std::uint8_t iBoolean;
        std::uint64_t iHandle;
        std::uint64_t iValue = 0;
    };

    // Plain reads for plug-in code: a value of another type gives 0, "", false (true for any
    // non-nil) or no handle.
    [[nodiscard]] float GetNumberValue() const { return iType == kTypeNumber ? fNumber : 0.0f; }
    [[nodiscard]] const char* GetStringValue() const { return iType == kTypeString && pString ? pString : ""; }
    [[nodiscard]] bool GetBooleanValue() const { return iType == kTypeBoolean ? (iBoolean & 1) != 0 : iType != kTypeNil; }
    [[nodiscard]] std::uint64_t GetHandleValue() const { return iType == kTypeHandle ? iHandle : 0; }

    void SetNil()
    {
        iType = kTypeNil;
        iValue = 0;
    }
    void SetNumberValue(float value)
    {
        SetNil();
        iType = kTypeNumber;
        fNumber = value;
    }
    void SetStringValue(const char* value)
    {
        SetNil();
        iType = kTypeString;
        pString = value;
    }
    void SetBooleanValue(bool value)
    {
        SetNil();
        iType = kTypeBoolean;
        iBoolean = value ? 1 : 0;
    }
    void SetHandleValue(std::uint64_t handle)
    {
        SetNil();
        iType = kTypeHandle;
        iHandle = handle;
    }
};

static_assert(sizeof(AIVariable) == 16, "a type byte and a 64-bit value");
}
