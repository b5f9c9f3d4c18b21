#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

namespace Quorin::EngineCore
{
class Object;

// The "application" functions that play a movie over the game, choose the object that hears 3D
// sound, and keep object models and resources resident or ask about them. The package's table lists
// them with its other functions.
namespace ApplicationResidency
{
using OptionalObject = ScriptOptionalHandle<ScriptHandleTable::kKindObject, Object>;

bool PlayOverlayExternalMovie(ScriptText path);
bool PlayOverlayMovie(ScriptText name);
void StopOverlayMovie();
[[nodiscard]] bool IsOverlayMoviePlaying();
bool SetAudioListenerObject(OptionalObject object);
[[nodiscard]] ScriptNewHandle<ScriptHandleTable::kKindObject> GetAudioListenerObject();
void ForceModelToStayLoaded(ScriptText name, bool force);
void ForceResourceToStayLoaded(ScriptText name, uint32 kind, bool force);
[[nodiscard]] bool IsModelLoaded(ScriptText name);
[[nodiscard]] bool IsResourceLoaded(ScriptText name, uint32 kind);
[[nodiscard]] bool IsModelReferenced(ScriptText name);
[[nodiscard]] bool IsResourceReferenced(ScriptText name, uint32 kind);
[[nodiscard]] ScriptOptional<float> GetResourceProperty(ScriptText name, uint32 kind, uint32 property);
[[nodiscard]] uint32 GetLoadedResourceCount(uint32 kind);
[[nodiscard]] uint32 GetLoadedModelCount();
}
}
