/*
 * Plays an action's recorded commands frame by frame. Run carries out commands from the read
 * position until one must wait, one restarts the action, or the data ends. A waiting command is
 * rewound to its own code, so its arguments are read afresh next frame and only fElapsedTime
 * carries its progress; a command that ends must leave that at zero for the next. Interpolations
 * keep no start value: they read the property through GetProperty, cover a share of the distance
 * left and write it back with SetProperty.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDActionValues.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kEpsilon = 0.000001f;

// Maps progress 0..1 to the part of the way covered. An unknown type stays at 0, so the property
// holds still until the duration has passed and then jumps to its target.
float Curve(uint32 type, float t)
{
    switch (type)
    {
    case 1:
        return t;
    case 2:
        return t * t;
    case 3:
        return t * t * t;
    case 4:
        return t * t * t * t;
    case 5:
        return std::sqrt(t);
    case 6:
        return std::pow(t, 0.33333334f);
    case 7:
        return std::pow(t, 0.25f);
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    {
        // Types 8 to 13 give k from 10 to 60, a faster swing each time. The result is 0 at t = 0
        // and nearly 1 at t = 1; in between it may pass the target, and the clamp keeps it within
        // 0 to 2.
        const float k = 10.0f * float(type - 7);
        const float wave = std::pow(10.0f, -5.0f * t) * (std::cos(k * t) + std::sin(k * t));
        return 1.0f - std::fmin(std::fmax(wave, -1.0f), 1.0f);
    }
    default:
        return 0.0f;
    }
}

// The interpolated properties, as up to four numbers each.
struct Property
{
    float aValues[4] = {};
    uint32 iCount = 0;
};

// The order and units must match what SetProperty takes back. Codes without a case of their own
// are taken as the UV scale.
Property GetProperty(uint8 code, const HUDElement& component)
{
    Property property;
    const auto set = [&property](std::initializer_list<float> values) {
        for (float value : values)
            property.aValues[property.iCount++] = value;
    };
    switch (code)
    {
    case HUDAction::kCommandInterpolatePosition:
        set({component.oPosition.x, component.oPosition.y});
        break;
    case HUDAction::kCommandInterpolateSize:
        set({component.oSize.x, component.oSize.y});
        break;
    case HUDAction::kCommandInterpolateWidth:
        set({component.oSize.x});
        break;
    case HUDAction::kCommandInterpolateHeight:
        set({component.oSize.y});
        break;
    case HUDAction::kCommandInterpolateOpacity:
        set({float(component.iOpacity)});
        break;
    case HUDAction::kCommandInterpolateProgressValue:
        set({float(component.iProgressValue)});
        break;
    case HUDAction::kCommandInterpolateBackgroundColor:
    case HUDAction::kCommandInterpolateForegroundColor:
    case HUDAction::kCommandInterpolateBorderColor:
    {
        // Channels move separately, red first: 0x444444CC becomes 68, 68, 68, 204.
        const uint32 color = code == HUDAction::kCommandInterpolateBackgroundColor   ? component.iBackgroundColor
                             : code == HUDAction::kCommandInterpolateForegroundColor ? component.iForegroundColor
                                                                                     : component.iBorderColor;
        set({float(color >> 24), float(color >> 16 & 0xFF), float(color >> 8 & 0xFF), float(color & 0xFF)});
        break;
    }
    case HUDAction::kCommandInterpolateRotation:
        set({component.fRotation});
        break;
    case HUDAction::kCommandInterpolateBackgroundImageUVOffset:
        set({component.oBackgroundImageUVOffset.x, component.oBackgroundImageUVOffset.y});
        break;
    default:
        set({component.oBackgroundImageUVScale.x, component.oBackgroundImageUVScale.y});
        break;
    }
    return property;
}

// Size and opacity go through their setters, so a component that shrinks or fades to nothing also
// loses the focus.
void SetProperty(uint8 code, HUDElement& component, const float* v)
{
    switch (code)
    {
    case HUDAction::kCommandInterpolatePosition:
        component.oPosition = Vector2(v[0], v[1]);
        break;
    case HUDAction::kCommandInterpolateSize:
        component.SetSize(Vector2(v[0], v[1]));
        break;
    case HUDAction::kCommandInterpolateWidth:
        component.SetSize(Vector2(v[0], component.oSize.y));
        break;
    case HUDAction::kCommandInterpolateHeight:
        component.SetSize(Vector2(component.oSize.x, v[0]));
        break;
    case HUDAction::kCommandInterpolateOpacity:
        component.SetOpacity(uint8(HUDActionValues::Truncate(v[0])));
        break;
    case HUDAction::kCommandInterpolateProgressValue:
        component.iProgressValue = uint8(HUDActionValues::Truncate(v[0]));
        break;
    case HUDAction::kCommandInterpolateBackgroundColor:
        component.iBackgroundColor = HUDActionValues::PackColor(v);
        break;
    case HUDAction::kCommandInterpolateForegroundColor:
        component.iForegroundColor = HUDActionValues::PackColor(v);
        break;
    case HUDAction::kCommandInterpolateBorderColor:
        component.iBorderColor = HUDActionValues::PackColor(v);
        break;
    case HUDAction::kCommandInterpolateRotation:
        component.fRotation = HUDActionValues::WrapAngle(v[0]);
        break;
    case HUDAction::kCommandInterpolateBackgroundImageUVOffset:
        component.oBackgroundImageUVOffset = Vector2(v[0], v[1]);
        break;
    default:
        component.oBackgroundImageUVScale = Vector2(v[0], v[1]);
        break;
    }
}

// Whole-number properties step in whole numbers, so they compare as the numbers they hold.
bool IsIntegral(uint8 code)
{
    // The range test needs the foreground code to lie between the other two colours, with no other
    // property's code among them.
    return code == HUDAction::kCommandInterpolateOpacity || code == HUDAction::kCommandInterpolateProgressValue ||
           (code >= HUDAction::kCommandInterpolateBackgroundColor && code <= HUDAction::kCommandInterpolateBorderColor);
}
}

// Returns the part of the remaining distance to cover, not of the whole. On the linear curve,
// going from 0.25 s to 0.5 s of 1 s gives 0.25 / 0.75 = 1/3: a value at 25 on its way from 0 to
// 100 moves by a third of 75, to 50.
float HUDAction::ComputeInterpolation(uint32 type, float previous, float elapsed, float duration)
{
    const float scale = std::fabs(duration) >= kEpsilon ? 1.0f / duration : 0.0f;
    const float from = Curve(type, previous * scale);
    const float to = Curve(type, elapsed * scale);
    const float left = 1.0f - from;
    return (to - from) * (std::fabs(left) >= kEpsilon ? 1.0f / left : 0.0f);
}

bool HUDAction::Reset()
{
    if (!GetDataSize())
        return false;
    SetReadPosition(0);
    fElapsedTime = 0.0f;
    bWaiting = false;
    bPaused = false;
    return true;
}

bool HUDAction::IsRunning() const { return pTree && pTree->IsActionRunning(this); }

// The outcome is in `finished`, as the return value is true on every path. A paused action, or one
// run again from its own commands, does nothing and stays unfinished.
bool HUDAction::Run(float frameTime, bool& finished)
{
    if (!GetDataSize())
    {
        finished = true;
        return true;
    }
    finished = false;
    if (bPaused || bInRun)
        return true;
    bInRun = true;
    for (;;)
    {
        // The end also rewinds, so the next Run plays the action again from its first command.
        if (GetReadPosition() >= GetDataSize())
        {
            finished = true;
            fElapsedTime = 0.0f;
            SetReadPosition(0);
            break;
        }
        const uint32 start = GetReadPosition();
        const uint8 code = ReadByte();
        if (code < kCommandCallAction || code > kCommandInterpolateBackgroundImageUVScale)
            continue;
        const Step step = RunCommand(code, frameTime);
        if (step == kStepWait)
        {
            SetReadPosition(start);
            break;
        }
        // Leaving the loop makes a restart wait for the next call; an action that always restarts
        // itself would otherwise never return.
        if (step == kStepRestart)
        {
            fElapsedTime = 0.0f;
            SetReadPosition(0);
            break;
        }
        // Open argument lists were read up to and past their end byte; the others step over it.
        if (code != kCommandCallAction && code != kCommandSendEventToObject && code != kCommandSendEventToUser)
            ReadByte();
    }
    bInRun = false;
    return true;
}

// Plays the rest of the action at once, from where it stands. A pause is lifted first, since Run
// does nothing while paused.
bool HUDAction::RunToEnd()
{
    if (bInRun)
    {
        Log::Warning(LogCategory::kScripting, "HUD : An action cannot be finished from its own commands");
        return false;
    }
    bPaused = false;
    bool finished = false;
    // The frame count and the tree's TakeFinishFrame, asked before each step, both bound an action
    // that never ends.
    for (uint32 frame = 0; frame < kMaxRunToEndFrames && (!pTree || pTree->TakeFinishFrame()); ++frame)
        if (Run(kRunToEndFrameTime, finished) && finished)
            return true;
    Log::Warning(LogCategory::kScripting, "HUD : An action that restarts itself or waits for an action without end could not be finished");
    return false;
}

// The wait ends on the call after its time is used up: 100 ms at 0.05 s a frame waits twice,
// reaching 0.05 and 0.1, and the third call goes on. A zero duration passes at once.
HUDAction::Step HUDAction::RunSleep(float frameTime)
{
    const float duration = CommandRead_Number() * 0.001f;
    if (fElapsedTime + kEpsilon >= duration)
    {
        fElapsedTime = 0.0f;
        return kStepNext;
    }
    fElapsedTime = std::fmin(fElapsedTime + frameTime, duration);
    return kStepWait;
}

HUDAction::Step HUDAction::RunInterpolation(uint8 code, float frameTime)
{
    // Every argument is read before anything is decided, even without a component, so that the
    // read position ends up behind them for the next command.
    HUDElement* component = ReadComponent();
    Property target;
    switch (code)
    {
    case kCommandInterpolateOpacity:
    case kCommandInterpolateProgressValue:
        // Cut to the byte the component stores, or the test for having reached the target could
        // never succeed.
        target.aValues[target.iCount++] = float(uint8(HUDActionValues::Truncate(CommandRead_Number())));
        break;
    case kCommandInterpolateWidth:
    case kCommandInterpolateHeight:
        target.aValues[target.iCount++] = CommandRead_Number() * 0.02f;
        break;
    case kCommandInterpolateRotation:
        target.aValues[target.iCount++] = CommandRead_Number() * HUDActionValues::kDegreesToRadians;
        break;
    case kCommandInterpolateBackgroundColor:
    case kCommandInterpolateForegroundColor:
    case kCommandInterpolateBorderColor:
    {
        const uint32 color = HUDActionValues::ReadColor(*this);
        for (uint32 shift : {24u, 16u, 8u, 0u})
            target.aValues[target.iCount++] = float(color >> shift & 0xFF);
        break;
    }
    default:
    {
        // Separate declarators fix the order, x before y; two reads inside one call's arguments
        // would have none.
        const float x = CommandRead_Number(), y = CommandRead_Number();
        const bool percent = code == kCommandInterpolatePosition || code == kCommandInterpolateSize;
        // Positions of 0, 50 and 100 percent become -1, 0 and 1, while a size of 50 percent
        // becomes 1.
        const float offset = code == kCommandInterpolatePosition ? -1.0f : 0.0f;
        target.aValues[target.iCount++] = percent ? x * 0.02f + offset : x;
        target.aValues[target.iCount++] = percent ? y * 0.02f + offset : y;
        break;
    }
    }
    const uint32 type = uint32(HUDActionValues::Truncate(CommandRead_Number()));
    const float duration = CommandRead_Number() * 0.001f;
    // The command is passed over, and time already counted for it must not shorten the next one.
    if (!component)
    {
        fElapsedTime = 0.0f;
        return kStepNext;
    }
    const Property current = GetProperty(code, *component);
    bool reached = true;
    for (uint32 i = 0; i < target.iCount; ++i)
        reached = reached && current.aValues[i] == target.aValues[i];
    // A component already at its target ends the command early. Writing the exact target removes
    // what rounding and truncation left over.
    if (reached || fElapsedTime + kEpsilon >= duration)
    {
        fElapsedTime = 0.0f;
        SetProperty(code, *component, target.aValues);
        return kStepNext;
    }
    const float elapsed = std::fmin(fElapsedTime + frameTime, duration);
    const float share = ComputeInterpolation(type, fElapsedTime, elapsed, duration);
    float values[4];
    for (uint32 i = 0; i < target.iCount; ++i)
    {
        values[i] = current.aValues[i] + share * (target.aValues[i] - current.aValues[i]);
        // The next frame starts from the stored value, so the fraction is lost at each step: a
        // tenth of the way from 0 to 255 gives 25, not 25.5.
        if (IsIntegral(code))
            values[i] = float(HUDActionValues::Truncate(values[i]));
    }
    SetProperty(code, *component, values);
    fElapsedTime = elapsed;
    return kStepWait;
}
}
