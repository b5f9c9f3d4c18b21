/*
 * Builds the "sound" package of the script API: a table of functions and a table of reverb preset
 * constants, joined in one package object. Most functions are generated from methods of the sound
 * controller: a template wraps the method in a function that takes the object first, fetches its
 * controller and passes the other arguments on. A few are written by hand, where a flag, a sound's
 * name or the listener's place is needed. None of them fails on an object without a sound
 * controller; the call does nothing or gives a default.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sound.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
namespace
{
namespace SoundPackage
{
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;

// A function that calls `Method` on the object's sound controller; an object without one gives the
// method's empty result.
template <auto Method>
struct ControllerCall;
// Takes the method's type apart, so that a method R M(A...) becomes a function R
// Call(ObjectHandle, A...). The table rows below can then name the method alone, and a changed
// signature carries over by itself.
template <typename R, typename... A, R (SoundController::*Method)(A...)>
struct ControllerCall<Method>
{
    static R Call(ObjectHandle object, A... arguments)
    {
        SoundController* sounds = object->GetSoundController();
        // R() is also valid when the method returns void, so one expression serves setters and
        // getters; for numbers and bools it gives 0 and false.
        return sounds ? (sounds->*Method)(arguments...) : R();
    }
};
// A const method has a different pointer type, which the specialisation above does not match, so
// getters need this one.
template <typename R, typename... A, R (SoundController::*Method)(A...) const>
struct ControllerCall<Method>
{
    static R Call(ObjectHandle object, A... arguments)
    {
        const SoundController* sounds = object->GetSoundController();
        return sounds ? (sounds->*Method)(arguments...) : R();
    }
};
template <auto Method>
constexpr auto kCall = &ControllerCall<Method>::Call;

// The flag is a template argument, which makes each flag a separate plain function that a table
// row can point to.
template <uint32 Flag>
bool HasFlag(ObjectHandle object)
{
    const SoundController* sounds = object->GetSoundController();
    return sounds && (sounds->GetFlags() & Flag) != 0;
}

const char* GetName(ObjectHandle object, uint32 index)
{
    const SoundController* sounds = object->GetSoundController();
    const SoundBank* bank = sounds ? sounds->GetSoundBank() : nullptr;
    const SNDSound* sound = bank ? bank->GetSound(index) : nullptr;
    // A missing controller, bank or sound ends in an empty string, never in a null pointer.
    return sound ? sound->GetName().GetBuffer() : "";
}

struct One
{
    // The gain of a sound that distance does not weaken; it is what an empty Gain stands for.
    static constexpr float kValue = 1.0f;
};
using Gain = ScriptDefaulted<float, One>;

// The gain the device's distance model gives the object's sounds at the listener's place.
Gain GetSpatializationGain(ObjectHandle object)
{
    const SoundController* sounds = object->GetSoundController();
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    // Distance plays no part while spatialization is off or no game is running, so the gain keeps
    // its default.
    if (!sounds || !(sounds->GetFlags() & SoundController::kFlagSpatialization) || !game || !game->IsRunning())
        return {};
    const Object* listener = game->FindAudioListener();
    if (!listener)
        return {};
    // Both places are taken in global space, since object and listener may hang under different
    // parents.
    const float distance = (object->GetTransform().GetGlobalTranslation() - listener->GetTransform().GetGlobalTranslation()).GetLength();
    // At the listener's own place the gain is the default 1, and the distance model is not asked
    // about a distance of practically zero.
    if (distance <= 1e-6f)
        return {};
    return {SNDDevice::ComputeSpatializationGain(distance, sounds->GetRolloffFactor(), sounds->GetReferenceDistance())};
}

void PlaySound(ObjectHandle object, uint32 index)
{
    // The same as play with volume 1, no loop and priority 1.
    if (SoundController* sounds = object->GetSoundController())
        sounds->Play(index, 1.0f, false, 1.0f);
}

// Given to the rows that only Lua scripts are to see; the other rows keep the default.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;

// Each row gives the package, the function's name, its results and its arguments as text. The text
// does not come from the signature, so it has to be kept in step by hand: the object first, then
// the method's parameters in order.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<kCall<&SoundController::Play>>("sound", "play", "", "hObject, nSoundIndex, nVolume, bLoop, nPriority"),
    ScriptAPIRow<kCall<&SoundController::Pause>>("sound", "pause", "", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::Resume>>("sound", "resume", "", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::Stop>>("sound", "stop", "", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::SetVolume>>("sound", "setVolume", "", "hObject, nSoundIndex, nVolume"),
    ScriptAPIRow<kCall<&SoundController::SetPitch>>("sound", "setPitch", "", "hObject, nSoundIndex, nPitch"),
    ScriptAPIRow<kCall<&SoundController::IsPlaying>>("sound", "isPlaying", "bPlaying", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::IsPaused>>("sound", "isPaused", "bPaused", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::GetPlaybackProgress>>("sound", "getPlaybackProgress", "nValue", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::SetPlaybackProgress>>("sound", "setPlaybackProgress", "", "hObject, nSoundIndex, nValue"),
    ScriptAPIRow<&GetName>("sound", "getName", "sName", "hObject, nSoundIndex"),
    ScriptAPIRow<kCall<&SoundController::EnableSpatialization>>("sound", "enableSpatialization", "", "hObject, bEnable"),
    ScriptAPIRow<&HasFlag<SoundController::kFlagSpatialization>>("sound", "isSpatializationEnabled", "bYes", "hObject"),
    ScriptAPIRow<kCall<&SoundController::SetSpatializationRolloffFactor>>("sound", "setSpatializationRolloffFactor", "", "hObject, nFactor"),
    ScriptAPIRow<kCall<&SoundController::GetRolloffFactor>>("sound", "getSpatializationRolloffFactor", "nFactor", "hObject"),
    ScriptAPIRow<kCall<&SoundController::SetSpatializationReferenceDistance>>("sound", "setSpatializationReferenceDistance", "",
                                                                               "hObject, nDistance"),
    ScriptAPIRow<kCall<&SoundController::GetReferenceDistance>>("sound", "getSpatializationReferenceDistance", "nDistance", "hObject"),
    ScriptAPIRow<&GetSpatializationGain>("sound", "getSpatializationGain", "nGain", "hObject"),
    ScriptAPIRow<kCall<&SoundController::EnableDopplerEffect>, kLuaOnly>("sound", "enableDopplerEffect", "", "hObject, bEnable"),
    ScriptAPIRow<&HasFlag<SoundController::kFlagDopplerEffect>, kLuaOnly>("sound", "isDopplerEffectEnabled", "bYes", "hObject"),
    ScriptAPIRow<&PlaySound, kLuaOnly>("sound", "playSound", "", "hObject, nSoundIndex", 1, "Deprecated...")};

// Constants reach scripts as plain numbers, which is why the preset is a float here.
constexpr ScriptAPIConstant Preset(const char* name, float value) { return {name, ScriptAPIConstant::kTypeNumber, {value}, 0}; }

// The values run from 0 to 39 without a gap. A script may use the bare number instead of the name,
// so new presets belong at the end and existing ones keep their number.
constexpr ScriptAPIConstant kConstants[] = {
    Preset("kReverbPresetNone", 0),          Preset("kReverbPresetGeneric", 1),         Preset("kReverbPresetPaddedCell", 2),
    Preset("kReverbPresetRoom", 3),          Preset("kReverbPresetBathRoom", 4),        Preset("kReverbPresetLivingRoom", 5),
    Preset("kReverbPresetStoneRoom", 6),     Preset("kReverbPresetAuditorium", 7),      Preset("kReverbPresetConcertHall", 8),
    Preset("kReverbPresetCave", 9),          Preset("kReverbPresetArena", 10),          Preset("kReverbPresetHangar", 11),
    Preset("kReverbPresetCarpetedHallway", 12), Preset("kReverbPresetHallway", 13),     Preset("kReverbPresetStoneCorridor", 14),
    Preset("kReverbPresetAlley", 15),        Preset("kReverbPresetForest", 16),         Preset("kReverbPresetCity", 17),
    Preset("kReverbPresetMountains", 18),    Preset("kReverbPresetQuarry", 19),         Preset("kReverbPresetPlain", 20),
    Preset("kReverbPresetParkingLot", 21),   Preset("kReverbPresetSewerPipe", 22),      Preset("kReverbPresetUnderwater", 23),
    Preset("kReverbPresetDrugged", 24),      Preset("kReverbPresetDizzy", 25),          Preset("kReverbPresetPsychotic", 26),
    Preset("kReverbPresetSmallRoom", 27),    Preset("kReverbPresetMediumRoom", 28),     Preset("kReverbPresetLargeRoom", 29),
    Preset("kReverbPresetMediumHall", 30),   Preset("kReverbPresetLargeHall", 31),      Preset("kReverbPresetPlate", 32),
    Preset("kReverbPresetMediumChamber", 33), Preset("kReverbPresetLargeChamber", 34),  Preset("kReverbPresetCathedral", 35),
    Preset("kReverbPresetLargeRoom2", 36),   Preset("kReverbPresetMediumHall2", 37),    Preset("kReverbPresetMediumHall3", 38),
    Preset("kReverbPresetLargeHall2", 39)};

// constinit makes the compiler refuse a package that needs code at startup, so it is complete
// before other static objects are constructed and GetInstance can be called from their
// constructors.
constinit const ScriptAPIPackage oPackage("sound", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Sound::GetInstance() { return SoundPackage::oPackage; }
}
