/*
 * Turns an option number and its 32-bit word into a call on the device, renderer, shadow manager,
 * sound, input or game service that the option governs. The work is driven by a table: `Apply`
 * finds the option's row, lets the row's check judge the value, gathers the receivers and hands
 * them to the row's function. Plain rows name just a setter, and templates derive the receiver and
 * the argument type from it. `Apply` does not store the word it is given, but the shadow and
 * texture presets store the options they imply, and fullscreen reads two stored ones. A change
 * whose receiver is absent is dropped without a message.
 */
#include "EngineCore/HighLevel/Game/GameOptions.h"
#include "EngineCore/HighLevel/Game/GameOption.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <bit>
#include <type_traits>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 FloatWord(float value) { return std::bit_cast<uint32>(value); }

// Pairs of option number and word, kept in the order they are to be applied rather than sorted: 37
// to 39 come before 21, for example. `GetDefault` searches the list from the front, so a number
// entered twice would read as its first value there, while a caller walking the list would end
// with the last.
constexpr GameOptions::Default kDefaults[] = {
    {1, 1},        {5, 1},         {4, 0},        {9, 0},        {10, 1},       {11, 2},       {12, 0},       {13, 0},
    {16, 4},       {17, 1024},     {18, 1},       {19, 0},       {20, 0},       {37, 1},       {38, 1},       {39, 1},
    {21, 1},       {25, 1},        {27, 512},     {33, 4096},    {50, 4096},    {34, 0},       {45, 0},       {23, 1},
    {40, 1},       {41, 1},        {43, 6},       {44, 12},      {71, 128},     {60, 1},       {51, 1},       {52, 1},
    {53, 8},       {54, 1048576},  {55, 1},       {56, 5},       {57, 1},       {59, 4},       {61, 1},       {62, 8192},
    {72, 1},       {73, 1},        {31, FloatWord(0.064f)},      {32, FloatWord(0.0f)},        {63, FloatWord(0.0f)},
    {64, FloatWord(0.0f)},         {65, FloatWord(0.0f)},        {66, FloatWord(0.0f)},        {67, FloatWord(1.0f)},
    {68, FloatWord(1.0f)},         {69, FloatWord(0.0f)},        {70, FloatWord(0.0f)}};

// The shadow quality presets 1 to 5: shadow buffer count, screen-space blur, PCF samples.
struct ShadowPreset
{
    uint8 iBufferCount;
    bool bBlur;
    uint8 iPCFSamples;
};
// Indexed by preset minus one. The values skip the checks of the single options, so they have to
// stay within what those checks take: a buffer count up to the manager's maximum, and 0, 4 or 8
// samples.
constexpr ShadowPreset kShadowPresets[] = {{3, false, 0}, {3, true, 0}, {4, true, 0}, {4, true, 4}, {4, true, 8}};
// Shared by all presets, and one of the sizes `IsShadowBufferSize` takes.
constexpr uint32 kPresetShadowBufferSize = 1024;

// The viewport rotation option's values: screen rotation in degrees.
constexpr int16 kViewportRotationAngles[] = {0, -90, 180, 90};

// What one option change can reach.
struct OptionTarget
{
    // The references and pointers are borrowed for the length of one `Apply` call. Any pointer may
    // be null, so the effects test the ones they use.
    GameOptions& oOptions;
    const GameOptions::Services& oServices;
    GFXDevice* pDevice = nullptr;
    INPDevice* pInput = nullptr;
    SNDDevice* pSound = nullptr;
    Renderer* pRenderer = nullptr;
    RendererShadowManager* pShadows = nullptr;
    // The main target, when the renderer is there to draw into it.
    GFXRenderTarget* pRendererTarget = nullptr;

    // Picks the receiver by type at compile time, which lets `Call` work from a setter alone. The
    // last branch returns the AI runtime for whatever is not listed above, so a setter of an
    // unrelated new class fails to compile until it gets a branch of its own.
    template <typename T>
    T* Get() const
    {
        if constexpr (std::is_same_v<T, GFXDevice>)
            return pDevice;
        else if constexpr (std::is_same_v<T, INPDevice>)
            return pInput;
        else if constexpr (std::is_same_v<T, SNDDevice>)
            return pSound;
        else if constexpr (std::is_same_v<T, Renderer>)
            return pRenderer;
        else if constexpr (std::is_same_v<T, RendererShadowManager>)
            return pShadows;
        else if constexpr (std::is_same_v<T, GFXRenderTarget>)
            return pRendererTarget;
        else if constexpr (std::is_same_v<T, MessageManager>)
            return oServices.pMessageManager;
        else
            return oServices.pAIRuntime;
    }
};

// Splits a setter's type into its class and its argument. The general template has no body, so a
// function that is not a non-const member with one parameter is refused at compile time.
template <typename>
struct Setter;
template <typename C, typename R, typename A>
struct Setter<R (C::*)(A)>
{
    using Receiver = C;
    using Argument = A;
};

// The option word as the setter takes it: a switch, a float's bits, or the number.
template <typename A>
A OptionArgument(uint32 value)
{
    // The bool test has to come before the number cast so that any nonzero word switches on. In
    // the last branch a type narrower than 32 bits keeps the low bits: 300 passed as a uint8
    // arrives as 44.
    if constexpr (std::is_same_v<A, bool>)
        return value != 0;
    else if constexpr (std::is_same_v<A, float>)
        return std::bit_cast<float>(value);
    else
        return A(value);
}

// The uniform effect: the word handed to one setter of one receiver, when the receiver exists.
template <auto pfnSet>
void Call(const OptionTarget& target, uint32 value)
{
    using S = Setter<decltype(pfnSet)>;
    // With a null receiver nothing is called and nothing is remembered here for later; the option
    // must be applied again once the receiver exists.
    if (auto* receiver = target.Get<typename S::Receiver>())
        (receiver->*pfnSet)(OptionArgument<typename S::Argument>(value));
}

// For counts of which the low byte matters: 8 passes as 8, but 256 passes as 0 and 260 as 4.
template <auto pfnSet>
void CallLowByte(const OptionTarget& target, uint32 value)
{
    Call<pfnSet>(target, value & 0xFF);
}

// Fills the check column for options that take the full range, so `Accepts` and `Apply` can call
// the check without testing for null.
bool AnyValue(uint32) { return true; }

// The limit itself is refused: `Below<5>` takes 0 to 4. The word is unsigned, so a negative number
// cast into it becomes huge and is refused too.
template <uint32 kLimit>
bool Below(uint32 value)
{
    return value < kLimit;
}

bool IsShadowBufferSize(uint32 size)
{
    return size == 128 || size == 256 || size == 512 || size == 1024 || size == 2048 || size == 4096;
}

bool IsPCFSampleCount(uint32 count) { return count == 0 || count == 4 || count == 8; }

bool IsAnisotropyLevel(uint32 level) { return level == 1 || level == 2 || level == 4 || level == 8 || level == 16; }

// Writes the four settings a preset stands for into the option words and then into the shadow
// manager. Preset 4, for example, reads entry 3 and gives 4 buffers, blur on and 4 samples.
void ApplyShadowPreset(GameOptions& options, uint32 preset)
{
    // The preset must be 1 to 5. Zero would wrap around to a huge index; `ApplyShadowsQuality`
    // sends it another way, and its row refuses 6 and above.
    const ShadowPreset& settings = kShadowPresets[preset - 1];
    // The words are stored before the renderer is looked up, so reading the single options shows
    // the preset even when there is no renderer to receive it.
    options.Store(kOptionDynamicShadowsBufferCount, settings.iBufferCount);
    options.Store(kOptionDynamicShadowsBufferSize, kPresetShadowBufferSize);
    options.Store(kOptionDynamicShadowsScreenSpaceBlur, settings.bBlur);
    options.Store(kOptionDynamicShadowsPCFSampleCount, settings.iPCFSamples);
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    if (!renderer)
        return;
    RendererShadowManager& shadows = renderer->GetShadowManager();
    // Needed because quality 0 or a buffer count of 0 may have switched shadows off earlier.
    shadows.SetShadowsEnabled(true);
    shadows.SetShadowBufferCount(settings.iBufferCount);
    shadows.SetScreenSpaceBlurEnabled(settings.bBlur);
    shadows.SetPCFSampleCount(settings.iPCFSamples);
    shadows.SetShadowBufferSize(kPresetShadowBufferSize);
}

// The effects of their own shape.

void ApplyFullscreen(const OptionTarget& target, uint32 value)
{
    // The test covers both directions, so under such a host the display mode is neither set nor
    // restored from here.
    if (target.oServices.bHostFollowsOptions)
        return;
    // The size comes from the stored words, not from this change. Width and height therefore have
    // to be stored before fullscreen is applied.
    if (value)
        System::SetDisplayMode(target.pDevice, target.oOptions.Get(kOptionFullscreenWidth), target.oOptions.Get(kOptionFullscreenHeight));
    else
        System::RestoreDisplayMode();
}

// Doubles the anisotropy with each quality step: 0 to 4 give 1, 2, 4, 8 and 16, the same levels
// that `IsAnisotropyLevel` takes. The row's limit of 5 keeps the shift in that range.
void ApplyTexturesQuality(const OptionTarget& target, uint32 value)
{
    const uint32 level = 1u << value;
    if (target.pDevice)
        target.pDevice->SetAnisotropyLevel(level);
    // Stored even without a device, so the anisotropy option agrees with the last accepted
    // quality.
    target.oOptions.Store(kOptionTexturesAnisotropyLevel, level);
}

// Quality 0 switches shadows off but leaves the stored count, size, blur and sample words as they
// were; 1 to 5 overwrite them.
void ApplyShadowsQuality(const OptionTarget& target, uint32 value)
{
    if (value)
        ApplyShadowPreset(target.oOptions, value);
    else if (target.pShadows)
        target.pShadows->SetShadowsEnabled(false);
}

// Device, input and system get the same angle so that the picture and the input coordinates turn
// together. A value of 1 gives -90 degrees and 3 gives 90; the row's limit is taken from the
// table's size, so the index stays inside it.
void ApplyViewportRotation(const OptionTarget& target, uint32 value)
{
    const int16 angle = kViewportRotationAngles[value];
    if (target.pDevice)
        target.pDevice->SetScreenRotation(angle);
    if (target.pInput)
        target.pInput->SetScreenRotation(angle);
    System::SetScreenOrientation(angle);
}

void ApplyShadowBufferCount(const OptionTarget& target, uint32 value)
{
    if (!target.pShadows)
        return;
    // A count above 0 switches shadows on again, even after quality 0. A count of 0 switches them
    // off and does not reach the manager as a count, which keeps its earlier one.
    target.pShadows->SetShadowsEnabled(value != 0);
    if (value)
        target.pShadows->SetShadowBufferCount(value);
}

// The option counts in percent while the device takes a factor: 50 becomes 0.5. There is no upper
// limit here, so 150 is passed on as 1.5.
void ApplyMasterVolume(const OptionTarget& target, uint32 value)
{
    if (target.pSound)
        target.pSound->SetMasterVolume(float(value) * 0.01f);
}

// The device's switch has the opposite sense, so an option of 0 suspends rendering and anything
// else resumes it.
void ApplyRenderingEnabled(const OptionTarget& target, uint32 value)
{
    if (target.pDevice)
        target.pDevice->SetRenderingSuspended(value == 0);
}

// The setter belongs to the device, yet it is called just when a renderer was found as well.
// Together with the row's `kIfPresent` this leaves the device alone until the renderer exists.
void ApplyDeviceSwitch72(const OptionTarget& target, uint32 value)
{
    if (target.pRenderer && target.pDevice)
        target.pDevice->SetSecondDepthBiasSwitch(value != 0);
}

void ApplyRetainedBacking(const OptionTarget& target, uint32 value)
{
    // The value does double duty: nonzero switches the backing on, and the number goes along as
    // the second argument. The row limits it to 0 to 4, so the cast loses nothing.
    if (target.pRendererTarget)
        target.pRendererTarget->SetRetainedBacking(value != 0, uint8(value));
}

// Vertex buffers loaded from now on keep at most that many joints per vertex.
void ApplyMaxSkinningInfluences(const OptionTarget&, uint32 value)
{
    // Clamped to 1 to 4 before the cast, so 0 gives 1 and 260 gives 4 rather than wrapping to a
    // small number.
    GFXVertexBuffer::SetMaxSkinningInfluences(uint8(value < 2 ? 1 : (value > 4 ? 4 : value)));
}

void ApplyBakeAnimations(const OptionTarget&, uint32 value) { AnimClip::SetGlobalFlag(value != 0); }

// Every emitter reads them at its next update.
void ApplyParticlesEnabled(const OptionTarget&, uint32 value) { GFXParticleOptions::SetEnabled(value != 0); }
void ApplyParticlesRotationEnabled(const OptionTarget&, uint32 value) { GFXParticleOptions::SetRotationEnabled(value != 0); }
void ApplyMaxParticlesPerEmitter(const OptionTarget&, uint32 value) { GFXParticleOptions::SetMaxParticlesPerEmitter(value); }

// Dynamic fonts read it when they size their glyph pages.
void ApplyMaxDynamicFontSize(const OptionTarget&, uint32 value) { GFXFont::SetMaxDynamicFontSize(value); }

// The renderer is made on first use once the device is up; a few options only act on one that exists
// already.
enum class RendererUse : uint8
{
    // Leaves the renderer, shadow and main target pointers null, so a row with this value cannot
    // reach any of the three.
    kNone,
    kMake,
    kIfPresent
};

// One row of the effect table: which option, whether it needs the renderer, which values pass and
// what to do with them.
struct OptionEffect
{
    uint8 iOption;
    RendererUse eRenderer;
    bool (*pfnAccepts)(uint32);
    // Logged for a refused value; a value refused without a line is ignored quietly.
    const char* pRefusal;
    void (*pfnApply)(const OptionTarget&, uint32);
};

using R = RendererUse;
// The row order does not matter, but `FindEffect` stops at the first match, so a second row for an
// option would not run. A row whose setter belongs to the renderer, its shadow manager or the main
// target needs `kMake` or `kIfPresent`; with `kNone` it would compile and do nothing. Limits
// written as a constant plus one, such as `kMaxSwapInterval + 1`, let the maximum itself through.
constexpr OptionEffect kEffects[] = {
    {kOptionFullscreen, R::kNone, AnyValue, nullptr, ApplyFullscreen},
    {kOptionTexturesQuality, R::kNone, Below<5>, nullptr, ApplyTexturesQuality},
    {kOptionDynamicShadowsQuality, R::kMake, Below<6>, nullptr, ApplyShadowsQuality},
    {kOptionSwapInterval, R::kNone, Below<GFXDevice::kMaxSwapInterval + 1>, nullptr, Call<&GFXDevice::SetSwapInterval>},
    {kOptionBloomFilterQuality, R::kMake, AnyValue, nullptr, Call<&GFXRenderTarget::SetBloomEnabled>},
    {kOptionShadersQuality, R::kNone, Below<3>, nullptr, Call<&GFXDevice::SelectShaderQuality>},
    {kOptionViewportRotation, R::kNone, Below<std::size(kViewportRotationAngles)>, nullptr, ApplyViewportRotation},
    {kOptionDynamicShadowsBufferCount, R::kMake, Below<RendererShadowManager::kMaxShadowBufferCount + 1>,
     "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)", ApplyShadowBufferCount},
    {kOptionDynamicShadowsBufferSize, R::kMake, IsShadowBufferSize,
     "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)",
     Call<&RendererShadowManager::SetShadowBufferSize>},
    {kOptionDynamicShadowsScreenSpaceBlur, R::kMake, AnyValue, nullptr, Call<&RendererShadowManager::SetScreenSpaceBlurEnabled>},
    {kOptionDynamicShadowsPCFSampleCount, R::kMake, IsPCFSampleCount, nullptr, Call<&RendererShadowManager::SetPCFSampleCount>},
    {kOptionDynamicShadowsConstantSampling, R::kMake, AnyValue, nullptr, Call<&RendererShadowManager::SetConstantSampling>},
    {kOptionHardwareOcclusion, R::kMake, AnyValue, nullptr, Call<&Renderer::SetHardwareOcclusionEnabled>},
    {kOptionAudioMasterVolume, R::kNone, AnyValue, nullptr, ApplyMasterVolume},
    {kOptionTexturesAnisotropyLevel, R::kNone, IsAnisotropyLevel, nullptr, Call<&GFXDevice::SetAnisotropyLevel>},
    {kOptionTexturesMipmapBias, R::kNone, AnyValue, nullptr, Call<&GFXDevice::SetMipmapBias>},
    {kOptionRenderingEnabled, R::kNone, AnyValue, nullptr, ApplyRenderingEnabled},
    {kOptionMaxEventBouncesPerFrame, R::kNone, AnyValue, nullptr, Call<&MessageManager::SetMaxEventBouncesPerFrame>},
    {kOptionPrioritizeEventBounces, R::kNone, AnyValue, nullptr, Call<&MessageManager::SetPrioritizeEventBounces>},
    {kOptionDumpShaders, R::kNone, AnyValue, nullptr, Call<&GFXDevice::SetDumpShaders>},
    {kOptionUseSoftParticles, R::kMake, AnyValue, nullptr, Call<&Renderer::SetUseSoftParticles>},
    {kOptionDynamicShadowsDepthBias, R::kMake, AnyValue, nullptr, Call<&RendererShadowManager::SetDepthBias>},
    {kOptionDynamicShadowsScreenSpaceBlurPassCount, R::kMake, Below<5>, nullptr, Call<&RendererShadowManager::SetScreenSpaceBlurPassCount>},
    {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleU, R::kMake, Below<4>, nullptr,
     Call<&RendererShadowManager::SetScreenSpaceBlurDownScaleU>},
    {kOptionDynamicShadowsScreenSpaceBlurBufferDownScaleV, R::kMake, Below<4>, nullptr,
     Call<&RendererShadowManager::SetScreenSpaceBlurDownScaleV>},
    {kOptionUseAutomaticRuntimeBatching, R::kIfPresent, AnyValue, nullptr, Call<&Renderer::SetUseAutomaticRuntimeBatching>},
    {kOptionUseSlopeScaleDepthBias, R::kNone, AnyValue, nullptr, Call<&GFXDevice::SetSlopeScaleDepthBiasEnabled>},
    {kOptionDynamicLightingMaxVertexLightsPerPass, R::kNone, AnyValue, nullptr, CallLowByte<&GFXDevice::SetMaxVertexLightsPerPass>},
    {kOptionDynamicLightingMaxPixelLightsPerPass, R::kNone, AnyValue, nullptr, CallLowByte<&GFXDevice::SetMaxPixelLightsPerPass>},
    {kOptionUseLowResolutionParticles, R::kIfPresent, AnyValue, nullptr, Call<&Renderer::SetUseLowResolutionParticles>},
    {kOptionUseOffscreenRendering, R::kIfPresent, AnyValue, nullptr, Call<&GFXRenderTarget::SetOffscreenRenderingEnabled>},
    {kOptionOffscreenRenderingBufferWidth, R::kIfPresent, AnyValue, nullptr, Call<&GFXRenderTarget::SetOffscreenBufferWidth>},
    {kOptionOffscreenRenderingBufferHeight, R::kIfPresent, AnyValue, nullptr, Call<&GFXRenderTarget::SetOffscreenBufferHeight>},
    {kOptionOffscreenRenderingBlitToScreen, R::kIfPresent, AnyValue, nullptr, Call<&GFXRenderTarget::SetBlitToScreen>},
    {kOptionParticlesRotationEnabled, R::kNone, AnyValue, nullptr, ApplyParticlesRotationEnabled},
    {kOptionHomeButtonMenuAllowed, R::kNone, AnyValue, nullptr, Call<&INPDevice::SetHomeButtonMenuAllowed>},
    {kOptionMaxJoypadsAllowed, R::kNone, AnyValue, nullptr, Call<&INPDevice::SetMaxJoypadsAllowed>},
    {kOptionNativeStringPoolSize, R::kNone, AnyValue, nullptr, Call<&AIRuntime::SetStringPoolSize>},
    {kOptionAudioSpatializationEnabled, R::kNone, AnyValue, nullptr, Call<&SNDDevice::EnableSpatialization>},
    {kOptionMeshSkinningMaxJointsPerVertex, R::kNone, AnyValue, nullptr, ApplyMaxSkinningInfluences},
    {kOptionParticlesEnabled, R::kNone, AnyValue, nullptr, ApplyParticlesEnabled},
    {kOptionBakeAnimations, R::kNone, AnyValue, nullptr, ApplyBakeAnimations},
    {kOptionMaxDynamicFontSize, R::kNone, AnyValue, nullptr, ApplyMaxDynamicFontSize},
    {kOptionMaxParticlesPerEmitter, R::kNone, AnyValue, nullptr, ApplyMaxParticlesPerEmitter},
    {kOptionRendererSwitch71, R::kIfPresent, AnyValue, nullptr, Call<&Renderer::SetOption71>},
    {kOptionDeviceSwitch72, R::kIfPresent, AnyValue, nullptr, ApplyDeviceSwitch72},
    {kOptionOffscreenRenderingRetainedBacking, R::kIfPresent, Below<5>,
     "kOptionOffscreenRenderingRetainedBacking : invalid parameter (use 0, 1, 2, 3 or 4)", ApplyRetainedBacking},
    {kOptionOffscreenRenderingAntialiasingSampleCount, R::kIfPresent, Below<5>,
     "kOptionOffscreenRenderingAntialiasingSampleCount : invalid parameter (use 0, 1, 2, 3 or 4)",
     Call<&GFXRenderTarget::SetAntialiasingSampleCount>},
};

// A plain search that returns null for an option without a row; both callers treat that as an
// option with nothing to do.
const OptionEffect* FindEffect(uint32 option)
{
    for (const OptionEffect& effect : kEffects)
        if (effect.iOption == option)
            return &effect;
    return nullptr;
}
}

std::span<const GameOptions::Default> GameOptions::GetDefaults() { return kDefaults; }

// An option missing from the list reads 0, which is also what a fresh word holds. Float options
// come back as their bits.
uint32 GameOptions::GetDefault(uint32 option)
{
    for (const Default& entry : kDefaults)
        if (entry.iOption == option)
            return entry.iValue;
    return 0;
}

// Uses the same row and check as `Apply`, so the two cannot disagree about a value. It does not
// tell whether a receiver is there to take it.
bool GameOptions::Accepts(uint32 option, uint32 value)
{
    const OptionEffect* effect = option <= kLastWithEffect ? FindEffect(option) : nullptr;
    return !effect || effect->pfnAccepts(value);
}

// Carries one change through to its receiver. The caller stores the word separately; a value
// refused here does not undo that.
void GameOptions::Apply(uint32 option, uint32 value, const Services& services)
{
    const OptionEffect* effect = option <= kLastWithEffect ? FindEffect(option) : nullptr;
    if (!effect)
        return;
    // Checked before the kernel is asked for anything, so a refused value cannot cause a renderer
    // to be made.
    if (!effect->pfnAccepts(value))
    {
        if (effect->pRefusal)
            Log::Warning(LogCategory::kNone, effect->pRefusal);
        return;
    }
    Kernel* kernel = Kernel::GetInstance();
    OptionTarget target{*this, services};
    target.pDevice = kernel->GetGFXDevice();
    target.pInput = kernel->GetINPDevice();
    target.pSound = kernel->GetSNDDevice();
    // `GetRenderer` may create the renderer, so a `kIfPresent` row asks `HasRenderer` first and
    // leaves the pointer null if there is none.
    if (effect->eRenderer == RendererUse::kMake || (effect->eRenderer == RendererUse::kIfPresent && kernel->HasRenderer()))
        target.pRenderer = kernel->GetRenderer();
    // The shadow manager is part of the renderer and has no meaning without it. The main target is
    // held back in the same way, even if the kernel already has one.
    if (target.pRenderer)
    {
        target.pShadows = &target.pRenderer->GetShadowManager();
        target.pRendererTarget = kernel->GetMainRenderTarget();
    }
    effect->pfnApply(target, value);
}
}
