#include "EngineCore/HighLevel/AI/AINativeAPI.h"

#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::EngineCore
{
namespace
{
// Every package's native callbacks with their keys: a clash between two of them stops the build.
#define QUORIN_NATIVE_KEY(package, name, ...) ScriptNativeKey::Of(package, #name),
constexpr uint32 kNativeKeys[] = {QUORIN_AISCRIPTAPI_INPUT(QUORIN_NATIVE_KEY) QUORIN_AISCRIPTAPI_LOG(QUORIN_NATIVE_KEY) QUORIN_AISCRIPTAPI_OBJECT(QUORIN_NATIVE_KEY)
                                   QUORIN_AISCRIPTAPI_OBJECT_NATIVE(QUORIN_NATIVE_KEY) QUORIN_AISCRIPTAPI_PROJECTOR(QUORIN_NATIVE_KEY)
                                   QUORIN_AISCRIPTAPI_USER(QUORIN_NATIVE_KEY)};
#undef QUORIN_NATIVE_KEY
static_assert(ScriptNativeKey::AreUnique(kNativeKeys), "two native callbacks share a key");

// Visits (key, callback) package by package; callbacks without a Lua twin follow their package's.
template <typename Visit>
void ForEachNativeFace(Visit&& visit)
{
    for (uint32 p = 0; const ScriptAPIPackage* package = AIScriptAPI::GetPackage(p); ++p)
    {
        for (const ScriptAPIPackageList& list : kScriptAPIPackageLists)
        {
            const uint32 count = (package->*list.pfnFunctionCount)();
            for (uint32 i = 0; i < count; ++i)
            {
                const ScriptAPIFunction* function = (package->*list.pfnFunctionAt)(i);
                if (function && function->pNativeCallback)
                    visit(function->iNativeKey, function->pNativeCallback);
            }
        }
        if (package == &AIScriptAPI_Object::GetInstance())
        {
            uint32 count = 0;
            const AIScriptAPI_Object::NativeOnly* callbacks = AIScriptAPI_Object::GetNativeOnly(count);
            for (uint32 i = 0; i < count; ++i)
                visit(callbacks[i].iNativeKey, callbacks[i].pCallback);
        }
    }
}
}

AINativeAPI::AINativeAPI()
{
    ForEachNativeFace([this](uint32 key, QelX::AICallback) {
        uint32 insertAt = 0;
        if (FindSlot(key, insertAt) == kNotFound)
            aSlots.InsertAt(insertAt, Slot{key, nullptr});
    });
}

AINativeAPI::~AINativeAPI()
{
    // A table made later at the same address is a new one.
    if (pFilledLast == this)
        pFilledLast = nullptr;
}

const AINativeAPI* AINativeAPI::pFilledLast = nullptr;

void AINativeAPI::RegisterAllCallbacksOnce()
{
    if (pFilledLast == this)
        return;
    RegisterAllCallbacks(*this);
    pFilledLast = this;
}

uint32 AINativeAPI::FindSlot(uint32 key, uint32& insertAt) const
{
    uint32 low = 0;
    uint32 high = aSlots.GetCount();
    while (low < high)
    {
        const uint32 middle = low + (high - low) / 2;
        if (aSlots[middle].iKey == key)
            return middle;
        if (aSlots[middle].iKey < key)
            low = middle + 1;
        else
            high = middle;
    }
    insertAt = low;
    return kNotFound;
}

void AINativeAPI::RegisterCallback(uint32 key, QelX::AICallback callback)
{
    uint32 insertAt = 0;
    const uint32 slot = FindSlot(key, insertAt);
    if (slot != kNotFound)
        aSlots[slot].pCallback = callback;
}

QelX::AICallback AINativeAPI::Find(uint32 key) const
{
    uint32 insertAt = 0;
    const uint32 slot = FindSlot(key, insertAt);
    return slot != kNotFound ? aSlots[slot].pCallback : nullptr;
}

bool AINativeAPI::RegisterAllCallbacks(QelX::AIEngineAPI& table)
{
    int count = 0;
    ForEachNativeFace([&table, &count](uint32 key, QelX::AICallback callback) {
        table.RegisterCallback(key, callback);
        ++count;
    });
    Log::MessageF(1, "Registered %d native API functions", count);
    return true;
}
}
