#include "EngineCore/HighLevel/AI/AINativeAPI.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

namespace Quorin::EngineCore
{
namespace
{
// Every package's native callbacks with their keys: a clash between two of them stops the build.
#define QUORIN_NATIVE_KEY(package, name, ...) ScriptNativeKey::Of(package, #name),
constexpr uint32 kNativeKeys[] = {QUORIN_AISCRIPTAPI_LOG(QUORIN_NATIVE_KEY) QUORIN_AISCRIPTAPI_OBJECT(QUORIN_NATIVE_KEY)
                                   QUORIN_AISCRIPTAPI_OBJECT_NATIVE(QUORIN_NATIVE_KEY)};
#undef QUORIN_NATIVE_KEY
static_assert(ScriptNativeKey::AreUnique(kNativeKeys), "two native callbacks share a key");
}

AINativeAPI::AINativeAPI() = default;

AINativeAPI::~AINativeAPI() = default;
}
