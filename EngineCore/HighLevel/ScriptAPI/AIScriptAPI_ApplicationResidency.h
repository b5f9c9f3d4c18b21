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
bool IsOverlayMoviePlaying();
bool SetAudioListenerObject(OptionalObject object);
ScriptNewHandle<ScriptHandleTable::kKindObject> GetAudioListenerObject();
void ForceModelToStayLoaded(ScriptText name, bool force);
void ForceResourceToStayLoaded(ScriptText name, uint32 kind, bool force);
bool IsModelLoaded(ScriptText name);
bool IsResourceLoaded(ScriptText name, uint32 kind);
bool IsModelReferenced(ScriptText name);
bool IsResourceReferenced(ScriptText name, uint32 kind);
ScriptOptional<float> GetResourceProperty(ScriptText name, uint32 kind, uint32 property);
uint32 GetLoadedResourceCount(uint32 kind);
uint32 GetLoadedModelCount();
}
}
