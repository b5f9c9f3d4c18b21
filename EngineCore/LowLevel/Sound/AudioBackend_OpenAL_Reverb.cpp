/*
 * Gives the sources one shared reverb through OpenAL's EFX extension: a single effect object
 * loaded into a single auxiliary slot, to which each source can send. Opening finds the
 * extension's functions, makes the slot and the effect, and settles which of two reverb types the
 * output accepts. A preset then goes from the table into the effect, and from the effect into the
 * slot. The chosen type is the state the rest depends on: while it is none, no AL object exists
 * and the other calls leave AL alone. Preset and level outlive a close, so that the next opening
 * can restore them.
 */
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <iterator>
#include <utility>

namespace Quorin::EngineCore
{
namespace
{
// The reverb numbers scripts use (0 is none), as the standard parameter sets of OpenAL's presets. The
// first 26 are the sets of the same names; the later rooms and halls have no set of their name, and
// take the one nearest in size and character.
const EFXEAXREVERBPROPERTIES kPresets[] = {
    EFX_REVERB_PRESET_GENERIC,
    EFX_REVERB_PRESET_PADDEDCELL,
    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,
    EFX_REVERB_PRESET_LIVINGROOM,
    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM,
    EFX_REVERB_PRESET_CONCERTHALL,
    EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,
    EFX_REVERB_PRESET_HANGAR,
    EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,
    EFX_REVERB_PRESET_STONECORRIDOR,
    EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,
    EFX_REVERB_PRESET_CITY,
    EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,
    EFX_REVERB_PRESET_PLAIN,
    EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,
    EFX_REVERB_PRESET_UNDERWATER,
    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,
    EFX_REVERB_PRESET_PSYCHOTIC,
    // Small, medium and large room; medium and large hall.
    EFX_REVERB_PRESET_WOODEN_SMALLROOM,
    EFX_REVERB_PRESET_WOODEN_MEDIUMROOM,
    EFX_REVERB_PRESET_WOODEN_LARGEROOM,
    EFX_REVERB_PRESET_WOODEN_HALL,
    EFX_REVERB_PRESET_CONCERTHALL,
    // A plate: dense and smooth from the start.
    EFX_REVERB_PRESET_GENERIC,
    // Medium and large chamber, cathedral.
    EFX_REVERB_PRESET_CASTLE_MEDIUMROOM,
    EFX_REVERB_PRESET_CASTLE_LARGEROOM,
    EFX_REVERB_PRESET_DOME_SAINTPAULS,
    // The second large room, the second and third medium halls, the second large hall.
    EFX_REVERB_PRESET_ICEPALACE_LARGEROOM,
    EFX_REVERB_PRESET_CITY_MUSEUM,
    EFX_REVERB_PRESET_CASTLE_HALL,
    EFX_REVERB_PRESET_ICEPALACE_HALL,
};
// Ties the table to the limit that SetReverbPreset checks, so that a number it accepts has an
// entry: 1 is the first one, 9 the cave at index 8, 39 the last.
static_assert(std::size(kPresets) == AudioBackend_OpenAL::kReverbPresetCount);

// The effect functions are extensions: found at run time, never linked.
struct EffectFunctions
{
    LPALGENEFFECTS pGenEffects = nullptr;
    LPALDELETEEFFECTS pDeleteEffects = nullptr;
    LPALEFFECTI pEffecti = nullptr;
    LPALEFFECTF pEffectf = nullptr;
    LPALEFFECTFV pEffectfv = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS pGenSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS pDeleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI pSloti = nullptr;
    LPALAUXILIARYEFFECTSLOTF pSlotf = nullptr;

    // A driver may offer only some of the functions. One null pointer is enough to refuse reverb,
    // so the callers need not test each before its call.
    [[nodiscard]] bool IsComplete() const
    {
        return pGenEffects && pDeleteEffects && pEffecti && pEffectf && pEffectfv && pGenSlots && pDeleteSlots && pSloti && pSlotf;
    }
};

// The type of the member passed in decides the cast, so the name must be that of the function the
// member stands for; the compiler cannot check the pair.
template <typename Function>
void Find(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(alGetProcAddress(name));
}

const EffectFunctions& Effects()
{
    // Looked up once, on the first call, and kept for the life of the program, also when the
    // device is opened again. OpenReverb asks for the extension before it comes here, and the
    // other callers come only with a reverb open.
    static const EffectFunctions functions = [] {
        EffectFunctions found;
        Find(found.pGenEffects, "alGenEffects");
        Find(found.pDeleteEffects, "alDeleteEffects");
        Find(found.pEffecti, "alEffecti");
        Find(found.pEffectf, "alEffectf");
        Find(found.pEffectfv, "alEffectfv");
        Find(found.pGenSlots, "alGenAuxiliaryEffectSlots");
        Find(found.pDeleteSlots, "alDeleteAuxiliaryEffectSlots");
        Find(found.pSloti, "alAuxiliaryEffectSloti");
        Find(found.pSlotf, "alAuxiliaryEffectSlotf");
        return found;
    }();
    return functions;
}

// Each value of a preset, named for either reverb; the standard one has no low band, echo or
// modulation (0: left out).
struct ReverbParameter
{
    ALenum eEAX;
    ALenum eStandard;
    // A pointer to member, so that one loop can copy the values from whichever preset it is given.
    float EFXEAXREVERBPROPERTIES::*pValue;
};
constexpr ReverbParameter kParameters[] = {
    {AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, &EFXEAXREVERBPROPERTIES::flDensity},
    {AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, &EFXEAXREVERBPROPERTIES::flDiffusion},
    {AL_EAXREVERB_GAIN, AL_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flGain},
    {AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, &EFXEAXREVERBPROPERTIES::flGainHF},
    {AL_EAXREVERB_GAINLF, 0, &EFXEAXREVERBPROPERTIES::flGainLF},
    {AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, &EFXEAXREVERBPROPERTIES::flDecayTime},
    {AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, &EFXEAXREVERBPROPERTIES::flDecayHFRatio},
    {AL_EAXREVERB_DECAY_LFRATIO, 0, &EFXEAXREVERBPROPERTIES::flDecayLFRatio},
    {AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, &EFXEAXREVERBPROPERTIES::flReflectionsGain},
    {AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, &EFXEAXREVERBPROPERTIES::flReflectionsDelay},
    {AL_EAXREVERB_LATE_REVERB_GAIN, AL_REVERB_LATE_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flLateReverbGain},
    {AL_EAXREVERB_LATE_REVERB_DELAY, AL_REVERB_LATE_REVERB_DELAY, &EFXEAXREVERBPROPERTIES::flLateReverbDelay},
    {AL_EAXREVERB_ECHO_TIME, 0, &EFXEAXREVERBPROPERTIES::flEchoTime},
    {AL_EAXREVERB_ECHO_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flEchoDepth},
    {AL_EAXREVERB_MODULATION_TIME, 0, &EFXEAXREVERBPROPERTIES::flModulationTime},
    {AL_EAXREVERB_MODULATION_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flModulationDepth},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_REVERB_AIR_ABSORPTION_GAINHF, &EFXEAXREVERBPROPERTIES::flAirAbsorptionGainHF},
    {AL_EAXREVERB_HFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flHFReference},
    {AL_EAXREVERB_LFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flLFReference},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, AL_REVERB_ROOM_ROLLOFF_FACTOR, &EFXEAXREVERBPROPERTIES::flRoomRolloffFactor},
};

// The effect's type must be set before this, since AL accepts only the parameters of the current
// type. For the standard reverb the entries marked 0 are skipped: sending them would raise an
// error, and ApplyReverbPreset would report the whole preset as failed. The two pans and the
// high-frequency limit stay out of the table because they are not single floats.
void LoadReverb(uint32 effect, bool eax, const EFXEAXREVERBPROPERTIES& preset)
{
    const EffectFunctions& efx = Effects();
    for (const ReverbParameter& parameter : kParameters)
        if (eax || parameter.eStandard)
            efx.pEffectf(effect, eax ? parameter.eEAX : parameter.eStandard, preset.*parameter.pValue);
    if (eax)
    {
        efx.pEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, preset.flReflectionsPan);
        efx.pEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, preset.flLateReverbPan);
    }
    efx.pEffecti(effect, eax ? AL_EAXREVERB_DECAY_HFLIMIT : AL_REVERB_DECAY_HFLIMIT, preset.iDecayHFLimit);
}

// AL takes a slot gain from 0 to 1 only: 1.5 becomes 1 and -0.2 becomes 0. A NaN fails the first
// comparison and gives 0 too.
float SlotGain(float level) { return level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f; }
}

bool AudioBackend_OpenAL::OpenReverb()
{
    // The preset a scene chose before the device was opened again, kept where it can be applied.
    const uint32 preset = iReverbPreset;
    // Cleared first, so that each early return below leaves a consistent state: no reverb and no
    // preset in force.
    iReverbPreset = 0;
    eReverb = ReverbEffect::kNone;
    bReverbRefusalLogged = false;
    if (!alcIsExtensionPresent(pALDevice, ALC_EXT_EFX_NAME) || !Effects().IsComplete())
        return false;
    const EffectFunctions& efx = Effects();
    // Drops an error left by earlier calls, which the test after the next call would otherwise
    // take for its own.
    alGetError();
    efx.pGenSlots(1, &iReverbSlot);
    if (alGetError() != AL_NO_ERROR)
        return false;
    efx.pGenEffects(1, &iReverbEffect);
    if (alGetError() != AL_NO_ERROR)
    {
        efx.pDeleteSlots(1, &iReverbSlot);
        return false;
    }
    // An output may leave out either reverb: the richer one where it is offered.
    for (const auto& [type, effect] : {std::pair{AL_EFFECT_EAXREVERB, ReverbEffect::kEAX}, std::pair{AL_EFFECT_REVERB, ReverbEffect::kStandard}})
    {
        // A refused type raises an error; reading it also clears it, so the second try starts
        // afresh.
        efx.pEffecti(iReverbEffect, AL_EFFECT_TYPE, type);
        if (alGetError() == AL_NO_ERROR)
        {
            eReverb = effect;
            break;
        }
    }
    if (eReverb == ReverbEffect::kNone)
    {
        efx.pDeleteEffects(1, &iReverbEffect);
        efx.pDeleteSlots(1, &iReverbSlot);
        return false;
    }
    // The level may have been set while no reverb was open, so the new slot is given it here.
    efx.pSlotf(iReverbSlot, AL_EFFECTSLOT_GAIN, SlotGain(fReverbLevel));
    if (preset && ApplyReverbPreset(preset))
        iReverbPreset = preset;
    return true;
}

void AudioBackend_OpenAL::CloseReverb()
{
    if (eReverb == ReverbEffect::kNone)
        return;
    // The slot is taken apart from the outside in: AL refuses to delete a slot that a source still
    // sends to. The chosen preset is left as it is, for OpenReverb to apply again.
    const EffectFunctions& efx = Effects();
    // Sources let go of the slot before it goes.
    for (const ALSource& source : aSources)
        if (source.bAllocated)
            alSource3i(source.iName, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    efx.pSloti(iReverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    efx.pDeleteEffects(1, &iReverbEffect);
    efx.pDeleteSlots(1, &iReverbSlot);
    eReverb = ReverbEffect::kNone;
}

// Uses the source's send 0 with no filter, so the slot gets the full signal. A source set up while
// no reverb is open is left unconnected.
void AudioBackend_OpenAL::SendToReverb(uint32 source) const
{
    if (eReverb != ReverbEffect::kNone)
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(iReverbSlot), 0, AL_FILTER_NULL);
}

// Needs an open reverb and a preset no greater than kReverbPresetCount, which the callers see to.
// AL keeps the first error until it is read, so the one test at the end covers the parameter calls
// and the slot call together.
bool AudioBackend_OpenAL::ApplyReverbPreset(uint32 preset)
{
    const EffectFunctions& efx = Effects();
    alGetError();
    if (!preset)
        efx.pSloti(iReverbSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    else
    {
        LoadReverb(iReverbEffect, eReverb == ReverbEffect::kEAX, kPresets[preset - 1]);
        // The slot takes a copy of the effect: loaded again after every change.
        efx.pSloti(iReverbSlot, AL_EFFECTSLOT_EFFECT, ALint(iReverbEffect));
    }
    return alGetError() == AL_NO_ERROR;
}

bool AudioBackend_OpenAL::SetReverbPreset(uint32 preset)
{
    // Also guards the table, which is indexed with the preset less one.
    if (preset > kReverbPresetCount)
    {
        Log::WarningF(LogCategory::kSound, "SND Reverb : unknown reverb preset %u", preset);
        return false;
    }
    if (eReverb == ReverbEffect::kNone)
    {
        // No reverb is what none asks for.
        if (!preset)
            return true;
        if (!bReverbRefusalLogged)
            Log::WarningF(LogCategory::kSound, "SND Reverb : this output has no reverb effect (EFX), reverb preset %u not applied", preset);
        // One warning for each opening: OpenReverb resets the flag, so a scene that keeps asking
        // does not fill the log.
        bReverbRefusalLogged = true;
        return false;
    }
    if (!ApplyReverbPreset(preset))
    {
        Log::WarningF(LogCategory::kSound, "SND Reverb : reverb preset %u could not be applied", preset);
        return false;
    }
    // Noted only after success, so a failed change leaves the last preset that worked as the one
    // to restore.
    iReverbPreset = preset;
    return true;
}

void AudioBackend_OpenAL::SetReverbLevel(float level)
{
    if (level - fReverbLevel < 1e-6f && fReverbLevel - level < 1e-6f)
        return;
    // Kept as given and clamped only on its way to the slot. It is stored without a reverb too,
    // for OpenReverb to use.
    fReverbLevel = level;
    if (eReverb != ReverbEffect::kNone)
        Effects().pSlotf(iReverbSlot, AL_EFFECTSLOT_GAIN, SlotGain(level));
}
}
