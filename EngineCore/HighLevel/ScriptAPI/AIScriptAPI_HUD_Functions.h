/*
 * Declares the functions behind the hud package's rows, along with the argument types that decide
 * which script values reach them. The specializations of ScriptFaces::Argument turn a user handle
 * into a HUD tree and can hold a component handle to one component type, marking the argument
 * invalid when that fails. Small templates over a member pointer or a flag give whole families of
 * setters and getters one body. Result types built on ScriptDefaulted carry a default value in the
 * type itself.
 */
#pragma once

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

#include <tuple>

// The hud package's functions, one file per concern, gathered into its rows by AIScriptAPI_HUD.cpp.
namespace Quorin::EngineCore::HUDPackage
{
// A user's HUD tree. The handle must name a local user's; with `Fallback`, a handle that names nothing
// stands for the game's main user. `RefuseRemote` false takes a remote user's tree too.
template <bool Fallback, bool RefuseRemote = true>
struct UserTree
{
    // Filled by the ScriptFaces::Argument specialization at the end of this header, which marks
    // the argument invalid when no tree was found.
    HUDTree* pTree = nullptr;
    HUDTree* operator->() const { return pTree; }
};
using StrictUser = UserTree<false>;
using AnyUser = UserTree<true>;
using AnyUserEvenRemote = UserTree<true, false>;
// Gives null when no tree qualifies, so a caller outside the argument reading has to test the
// result, as ActionQuery does. The two flags mean the same as the template arguments of UserTree.
[[nodiscard]] HUDTree* ResolveUserTree(uint64 handle, bool fallback, bool refuseRemote);

using Component = ScriptHandle<ScriptHandleTable::kKindHUDComponent, HUDElement>;
using OptionalComponent = ScriptOptionalHandle<ScriptHandleTable::kKindHUDComponent, HUDElement>;
using Action = ScriptHandle<ScriptHandleTable::kKindHUDAction, HUDAction>;
using OptionalAction = ScriptOptionalHandle<ScriptHandleTable::kKindHUDAction, HUDAction>;
using Timer = ScriptHandle<ScriptHandleTable::kKindHUDTimer, HUDTimer>;
using NewComponent = ScriptNewHandle<ScriptHandleTable::kKindHUDComponent>;
using NewAction = ScriptNewHandle<ScriptHandleTable::kKindHUDAction>;
using NewTimer = ScriptNewHandle<ScriptHandleTable::kKindHUDTimer>;
using NewUser = ScriptNewHandle<ScriptHandleTable::kKindUser>;
using Color = std::tuple<uint32, uint32, uint32, uint32>;

// Carries a whole number as a float constant inside a type, because ScriptDefaulted takes its
// default from a type's kValue.
template <int Value>
struct Whole
{
    static constexpr float kValue = float(Value);
};
// A float result with a whole default: Float<50> falls back on 50.0.
template <int Value>
using Float = ScriptDefaulted<float, Whole<Value>>;
// The counterpart of Whole for unsigned results. The cast is part of the constant, so a negative
// Value would turn into a large number.
template <int Value>
struct WholeCount
{
    static constexpr uint32 kValue = uint32(Value);
};
// An unsigned result with a default: Count<65535> falls back on 65535.
template <int Value>
using Count = ScriptDefaulted<uint32, WholeCount<Value>>;

// A string over the script's text for the length of the call: whatever keeps it makes its own copy.
[[nodiscard]] inline String Borrowed(ScriptText text)
{
    String borrowed;
    // The size passed counts the closing NUL, so the script's text must have one right after its
    // last character.
    borrowed.Refer(text.pText, text.iLength + 1);
    return borrowed;
}

// Percent of the parent area or viewport (0 left or bottom, 100 right or top) to the HUD's -1..1 space, and back.
[[nodiscard]] inline float FromPercent(float percent) { return percent * 0.02f - 1.0f; }
// The reverse of FromPercent: 75 percent is stored as 75 * 0.02 - 1 = 0.5, and 0.5 * 50 + 50 gives
// 75 again.
[[nodiscard]] inline float ToPercent(float position) { return position * 50.0f + 50.0f; }
// Four components 0..255, each truncated and shifted as it is: neither clamped nor masked.
[[nodiscard]] inline uint32 PackColor(int32 red, int32 green, int32 blue, int32 alpha)
{
    // Red takes the top byte and alpha the lowest: (255, 128, 0, 255) gives 0xFF8000FF. A
    // component above 255 runs into its neighbour, so a green of 256 sets the lowest bit of red,
    // and an alpha of -1 sets all 32 bits.
    return uint32(red) << 24 | uint32(green) << 16 | uint32(blue) << 8 | uint32(alpha);
}
// Red needs no mask, since shifting an unsigned number right fills with zeros: 0xFF8000FF comes
// apart into 255, 128, 0 and 255.
inline Color UnpackColor(uint32 color) { return {color >> 24, color >> 16 & 0xFF, color >> 8 & 0xFF, color & 0xFF}; }

// Tree level: template instances, creation, lookup.
bool NewTemplateInstance(StrictUser user, ScriptText name, ScriptNonNil<ScriptText> prefix);
void DestroyTemplateInstance(StrictUser user, ScriptText prefix);
// The three creating functions take an AnyUser, so a handle that names nothing creates in the main
// user's HUD.
NewComponent NewHUDComponent(AnyUser user, uint32 type, ScriptOptional<ScriptText> tag);
NewAction NewHUDAction(AnyUser user, ScriptOptionalLast<ScriptText> tag);
NewTimer NewHUDTimer(AnyUser user, ScriptOptionalLast<ScriptText> tag);
void DestroyComponent(Component component);
void DestroyAction(Action action);
void DestroyTimer(Timer timer);
// Counting and reading by index take a StrictUser: here a handle that names nothing is not
// replaced by the main user. The lookups by tag further down do fall back.
[[nodiscard]] uint32 GetComponentCount(StrictUser user);
[[nodiscard]] uint32 GetActionCount(StrictUser user);
[[nodiscard]] uint32 GetTimerCount(StrictUser user);
[[nodiscard]] NewComponent GetComponentAt(StrictUser user, uint32 index);
[[nodiscard]] NewAction GetActionAt(StrictUser user, uint32 index);
[[nodiscard]] NewTimer GetTimerAt(StrictUser user, uint32 index);
[[nodiscard]] NewComponent GetComponent(AnyUser user, ScriptText tag);
[[nodiscard]] NewAction GetAction(AnyUser user, ScriptText tag);
[[nodiscard]] NewTimer GetTimer(AnyUser user, ScriptText tag);

// Tree level: default font and shadow, focus and modal mode, cursor, hit tests, outputs.
bool SetDefaultFont(AnyUserEvenRemote user, ScriptText name);
// Stricter than its setter: SetDefaultFont also takes a remote user's tree, while this reads only
// a local user's.
[[nodiscard]] String GetDefaultFontName(AnyUser user);
void SetDefaultTextShadowColor(AnyUser user, int32 red, int32 green, int32 blue, int32 alpha);
[[nodiscard]] Color GetDefaultTextShadowColor(AnyUser user);
bool SetFocus(Component component);
// Needs the user, because unlike SetFocus it has no component from which the tree could be
// reached.
bool KillFocus(StrictUser user);
[[nodiscard]] NewComponent GetFocusedComponent(StrictUser user);
bool EnterModalMode(Component component);
void LeaveModalMode(Component component);
void SetCursorVisible(StrictUser user, bool visible);
void SetCursorPosition(StrictUser user, float x, float y);
// In percent of the viewport, so the defaults of 50 and 50 are its middle.
[[nodiscard]] std::tuple<Float<50>, Float<50>> GetCursorPosition(StrictUser user);
void ForceCursorShape(StrictUser user, int32 shape);
[[nodiscard]] NewComponent GetUnderCursorComponent(StrictUser user);
[[nodiscard]] ScriptOptional<uint32> GetUnderCursorListItem(StrictUser user);
[[nodiscard]] NewComponent GetComponentAtPoint(StrictUser user, float x, float y);
bool EnableOffscreenOutput(StrictUser user, ScriptText renderMap, bool enable);
// The retired rows that the tree no longer acts on: they read nothing and answer nothing.
extern const ScriptRawFaces oRetired;
// Retired rows the tree still answers.
bool CheckValidity(StrictUser user);
void SetDefaultOnClickAction(AnyUser user, Action action);
void SetDefaultOnClickedAction(AnyUser user, Action action);

// Tree level: the sound bank and its sounds.
bool SetSoundBank(AnyUser user, ScriptText name);
[[nodiscard]] String GetSoundBankName(AnyUser user);
// The fade time is an optional, which lets the body tell a missing one from a fade of 0.
void PlaySound(StrictUser user, uint32 index, float volume, bool loop, ScriptOptional<float> fadeTime);
void PauseSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime);
void ResumeSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime);
void StopSound(StrictUser user, uint32 index, ScriptOptional<float> fadeTime);
void StopAllSounds(StrictUser user, ScriptOptional<float> fadeTime);
void SetSoundVolume(StrictUser user, uint32 index, float volume, ScriptOptional<float> fadeTime);
[[nodiscard]] float GetSoundPlaybackProgress(StrictUser user, uint32 index);
[[nodiscard]] bool IsSoundPlaying(StrictUser user, uint32 index);
[[nodiscard]] bool IsSoundPaused(StrictUser user, uint32 index);
[[nodiscard]] String GetSoundName(StrictUser user, uint32 index);

// Components: identity, order, parent and geometry.
[[nodiscard]] ScriptOptional<uint32> GetComponentType(Component component);
[[nodiscard]] NewUser GetComponentUser(Component component);
// Both handles are optional, so one that names nothing is compared instead of making the call
// invalid.
[[nodiscard]] bool IsComponentEqualTo(OptionalComponent component, OptionalComponent other);
void SetComponentZOrder(Component component, int32 order);
[[nodiscard]] ScriptOptional<uint32> GetComponentZOrder(Component component);
// False leaves the component where it was. It is given for a parent that is not of the container
// type, belongs to another tree or lies inside the component, and for a removal when there is no
// parent.
bool SetComponentContainer(Component component, OptionalComponent container);
[[nodiscard]] NewComponent GetComponentContainer(Component component);
void SetComponentOrigin(Component component, uint32 origin);
[[nodiscard]] uint32 GetComponentOrigin(Component component);
bool SetComponentOffscreenOutput(Component component, ScriptText renderMap);
void SetComponentPosition(Component component, float x, float y);
[[nodiscard]] std::tuple<Float<50>, Float<50>> GetComponentPosition(Component component);
void SetComponentSize(Component component, float x, float y);
[[nodiscard]] std::tuple<float, float> GetComponentSize(Component component);
void SetComponentRotation(Component component, float degrees);
[[nodiscard]] float GetComponentRotation(Component component);
[[nodiscard]] uint32 GetContainerChildCount(Component component);
[[nodiscard]] NewComponent GetContainerChildAt(Component component, uint32 index);
void SetContainerClipChildren(Component component, bool clip);
[[nodiscard]] bool GetContainerClipChildren(Component component);
[[nodiscard]] ScriptOptional<String> GetComponentTag(Component component);
[[nodiscard]] ScriptOptional<String> GetActionTag(Action action);
[[nodiscard]] ScriptOptional<String> GetTimerTag(Timer timer);

// Components: appearance.
void SetComponentOpacity(Component component, int32 opacity);
[[nodiscard]] uint32 GetComponentOpacity(Component component);
void SetComponentVisible(Component component, bool visible);
void SetComponentActive(Component component, bool active);
[[nodiscard]] bool IsComponentVisible(Component component);
[[nodiscard]] bool IsComponentActive(Component component);
bool SetComponentBackgroundImage(Component component, ScriptText name);
[[nodiscard]] String GetComponentBackgroundImageName(Component component);
bool SetLabelIcon(Component component, ScriptText name);
void SetListIconsHeight(Component component, float height);
template <uint32 HUDElement::*Field>
void SetColor(Component component, int32 red, int32 green, int32 blue, int32 alpha)
{
    // The field is written whole, so a caller who wants to change one part has to read the others
    // first and pass them back.
    component.pTarget->*Field = PackColor(red, green, blue, alpha);
}
template <uint32 HUDElement::*Field>
[[nodiscard]] Color GetColor(Component component)
{
    return UnpackColor(component.pTarget->*Field);
}
// A selector kept in a byte field: truncated as a signed number, its low eight bits stored.
template <uint8 HUDElement::*Field>
void SetByte(Component component, int32 value)
{
    // The cut wraps instead of clamping: 300 is stored as 44 and -1 as 255.
    component.pTarget->*Field = uint8(value);
}
template <uint8 HUDElement::*Field>
[[nodiscard]] uint32 GetByte(Component component)
{
    // Widened without a sign, so a byte set from -1 reads back as 255.
    return component.pTarget->*Field;
}
template <uint32 Flag>
void SetFlag(Component component, bool set)
{
    // Changes only the bits of Flag and writes the field directly. Visibility and activity do not
    // use this path: their setters go through the component's own methods.
    component->iFlags = set ? component->iFlags | Flag : component->iFlags & ~Flag;
}
template <uint32 Flag>
[[nodiscard]] bool GetFlag(Component component)
{
    return component->HasFlags(Flag);
}
// Whole percent, with everything above 100 stored as 100.
void SetComponentShapeRoundRectangleCornerRadius(Component component, int32 radius);
[[nodiscard]] float GetComponentShapeRoundRectangleCornerRadius(Component component);
void SetComponentShapeEllipseMinAngle(Component component, float degrees);
[[nodiscard]] float GetComponentShapeEllipseMinAngle(Component component);
void SetComponentShapeEllipseMaxAngle(Component component, float degrees);
[[nodiscard]] Float<360> GetComponentShapeEllipseMaxAngle(Component component);
void SetComponentOpacityWaveModifier(Component component, int32 type, float base, float amplitude, float phase, float frequency);
void SetComponentBackgroundImageUVOffset(Component component, float u, float v);
[[nodiscard]] std::tuple<Float<1>, Float<1>> GetComponentBackgroundImageUVOffset(Component component);
void SetComponentBackgroundImageUVScale(Component component, float u, float v);
[[nodiscard]] std::tuple<Float<1>, Float<1>> GetComponentBackgroundImageUVScale(Component component);
void SetComponentBackgroundImageAddressingMode(Component component, int32 u, int32 v);
[[nodiscard]] std::tuple<Count<1>, Count<1>> GetComponentBackgroundImageAddressingMode(Component component);
[[nodiscard]] Count<4> GetComponentBackgroundImageFilteringMode(Component component);
void AddComponentEventHandler(Component component, uint32 type, OptionalAction action);
void RemoveComponentEventHandler(Component component, uint32 type);

// Components: screen space, a point of the component's box carried to percent of the viewport.
using ScreenPoint = std::tuple<ScriptOptional<float>, ScriptOptional<float>>;
[[nodiscard]] ScreenPoint GetScreenSpacePoint(const HUDElement& component, float x, float y);
// The point is part of the template because it is fixed for each script function and not passed by
// the script.
template <int X, int Y>
[[nodiscard]] ScreenPoint GetComponentScreenSpacePoint(Component component)
{
    return GetScreenSpacePoint(*component.pTarget, float(X), float(Y));
}
// Match is the member function that a row picks. It is called on the first component with the
// second as its argument, so the order of the two handles matters.
template <void (HUDElement::*Match)(const HUDElement*)>
void MatchComponentScreenSpacePoint(Component component, Component other)
{
    (component.pTarget->*Match)(other.pTarget);
}

// Whether `component` is `container` or holds it at some depth.
[[nodiscard]] bool Encloses(const HUDElement* component, const HUDElement* container);

// A component handle that must also name a component of `Type`: another kind counts as no component.
template <uint8 Type>
struct ComponentOfType
{
    // Null when the handle named no component or one of another type; the argument is then marked
    // invalid.
    HUDElement* pTarget = nullptr;
    HUDElement* operator->() const { return pTarget; }
};
using EditComponent = ComponentOfType<HUDElement::kTypeEdit>;
using MovieComponent = ComponentOfType<HUDElement::kTypeMovie>;
using ProgressComponent = ComponentOfType<HUDElement::kTypeProgress>;
using SliderComponent = ComponentOfType<HUDElement::kTypeSlider>;

// A function whose record names a result it never gives: both faces of `Function`, which gives none.
template <auto Function>
inline constexpr ScriptRawFaces kWithoutDeclaredResult{&ScriptFunction<Function>::Lua, &ScriptFunction<Function>::Native};

// Settings in percent kept as fractions.
template <float HUDElement::*Field>
void SetPercent(Component component, float percent)
{
    // Not clamped, unlike the corner radius: 75 is stored as 0.75 and 150 as 1.5.
    component.pTarget->*Field = percent * 0.01f;
}
template <float HUDElement::*Field>
[[nodiscard]] float GetPercent(Component component)
{
    return component.pTarget->*Field * 100.0f;
}
// A selector read as unsigned (a negative number gives 0), its low eight bits stored.
template <uint8 HUDElement::*Field>
void SetUnsignedByte(Component component, uint32 value)
{
    // This differs from SetByte for negative numbers: -1 arrives as 0 and is stored as 0, where
    // SetByte stores 255. Above 255 both wrap, so 256 is stored as 0.
    component.pTarget->*Field = uint8(value);
}
template <uint8 Flag>
[[nodiscard]] bool GetKindFlag(Component component)
{
    // Reads iKindFlags, a different set of bits from the iFlags that GetFlag reads, so a constant
    // of one set must not be passed to the other.
    return (component->iKindFlags & Flag) != 0;
}
// The two action slots every component has: an action that names nothing leaves the slot as it is...
template <HUDAction* HUDElement::*Slot>
void SetActionSlot(Component component, Action action)
{
    component.pTarget->*Slot = action.pTarget;
}
// ...or, for these, empties it.
template <HUDAction* HUDElement::*Slot>
void ReplaceActionSlot(Component component, OptionalAction action)
{
    // The body is the same as in SetActionSlot. The difference lies in OptionalAction, which lets
    // a null target through to the slot.
    component.pTarget->*Slot = action.pTarget;
}
template <HUDAction* HUDElement::*Slot>
[[nodiscard]] NewAction GetActionSlot(Component component)
{
    HUDAction* action = component.pTarget->*Slot;
    // The tree is asked first, so that a handle is made only for an action it still counts as
    // live. A slot holding any other pointer answers as if it were empty.
    return {component->GetTree()->IsActionLive(action) ? action : nullptr};
}

// Text components: labels, edits, checks and buttons, and the text settings lists share with them.
void SetLabelText(Component component, ScriptText text);
void SetEditText(Component component, ScriptText text);
[[nodiscard]] String GetText(Component component);
void SetTextAlignment(Component component, uint32 horizontal, uint32 vertical);
[[nodiscard]] std::tuple<uint32, uint32> GetTextAlignment(Component component);
void SetTextEncoding(Component component, uint32 encoding);
bool SetFont(Component component, ScriptText name);
[[nodiscard]] String GetFontName(Component component);
[[nodiscard]] float GetTextTotalLineCount(Component component);
void SetTextDisplayRange(Component component, int32 first, int32 end);
// The second number, the end of the range, has 65535 as its default, the largest 16-bit value.
[[nodiscard]] std::tuple<uint32, Count<65535>> GetTextDisplayRange(Component component);
void SetEditTextMaxLength(Component component, int32 length);
[[nodiscard]] uint32 GetEditTextMaxLength(Component component);
void SetEditSecure(Component component, bool secure);
// The cursor functions take an EditComponent, so the handle of a label counts as no component.
// SetEditText and the length functions take any component handle, and the argument reading does
// not check its type for them.
void SetEditCursorPosition(EditComponent edit, uint32 position);
[[nodiscard]] uint32 GetEditCursorPosition(EditComponent edit);
[[nodiscard]] String GetEditTextBeforeCursor(EditComponent edit);
[[nodiscard]] String GetEditTextAfterCursor(EditComponent edit);
bool SetCheckIcons(Component component, ScriptText checked, ScriptText unchecked);
void SetCheckState(Component component, bool checked);

// Lists: rows and cells, selection, look, columns and scrolling.
[[nodiscard]] uint32 GetListItemCount(Component list);
ScriptOptional<uint32> AddListItem(Component list, ScriptText text);
void RemoveListItemAt(Component list, uint32 row);
void RemoveListAllItems(Component list);
[[nodiscard]] const char* GetListItemTextAt(Component list, uint32 row, uint32 column);
void SetListItemTextAt(Component list, uint32 row, uint32 column, ScriptText text);
[[nodiscard]] String GetListItemIconAt(Component list, uint32 row, uint32 column);
bool SetListItemIconAt(Component list, uint32 row, uint32 column, ScriptText name);
// The child is optional: a handle that names nothing reaches the body as null.
bool SetListItemChildAt(Component list, uint32 row, uint32 column, OptionalComponent child);
// The row arrives as a float here, where the other functions that take a row read an unsigned
// integer, so turning it into an index is up to the body.
void SelectListItemAt(Component list, float row, bool select);
void SelectListAllItems(Component list, bool select);
void EnableListItemSelectionAt(Component list, uint32 row, bool enable);
void EnableListSelection(Component list, bool enable);
void EnableListSingleSelectionToggling(Component list, bool enable);
[[nodiscard]] uint32 GetListSelectedItemCount(Component list);
// The result is signed although the index going in is not, which leaves room for a negative answer
// that is no row.
[[nodiscard]] int32 GetListSelectedItemAt(Component list, uint32 index);
template <uint8 Flag>
void EnableListFlag(Component list, bool enable)
{
    // Goes through the list's own method, where SetFlag writes the field directly.
    list->EnableListFlag(Flag, enable);
}
template <bool Selected>
void SetListItemsBackgroundImage(Component list, ScriptText name);
template <bool Selected>
[[nodiscard]] String GetListItemsBackgroundImageName(Component list);
void SetListItemsBackgroundColor(Component list, int32 red, int32 green, int32 blue, int32 alpha);
struct NoColumn
{
    // This is 2 to the power of 32, one more than the largest uint32, so it can never equal a
    // column index that the other functions accept.
    static constexpr float kValue = 4294967296.0f;
};
// A float, because the default for "no column" does not fit a uint32. Column numbers up to
// 16777216 are exact in it.
ScriptDefaulted<float, NoColumn> AddListColumn(Component list);
[[nodiscard]] uint32 GetListColumnCount(Component list);
void SetListColumnTextAlignmentAt(Component list, uint32 column, uint32 horizontal, uint32 vertical);
void SetListColumnWidthAt(Component list, uint32 column, float percent);
[[nodiscard]] float GetListColumnWidthAt(Component list, uint32 column);
void SetListFingerScrollingInertia(Component list, float seconds);
[[nodiscard]] float GetListFingerScrollingInertia(Component list);
void SetListVerticalScrollPos(Component list, float percent);
[[nodiscard]] float GetListVerticalScrollPos(Component list);
// The scroll bar's images from `First` (HUDElement::SetListScrollBarImage): the track's three, the
// thumb's three, the two arrows.
template <uint32 First>
bool SetListScrollBarImages(Component list, ScriptText top, ScriptText middle, ScriptText bottom);
// The arrows are two images without a middle one, so they do not fit the three names of
// SetListScrollBarImages.
bool SetListScrollBarArrowImages(Component list, ScriptText top, ScriptText bottom);

// Movies, render maps and pixel maps.
bool SetMovieClip(Component component, ScriptText name);
bool SetMovieExternalClip(Component component, ScriptText path);
[[nodiscard]] float GetMovieBufferingProgress(MovieComponent movie);
[[nodiscard]] float GetMoviePlaybackProgress(MovieComponent movie);
[[nodiscard]] float GetMoviePlaybackCursor(MovieComponent movie);
// The fourth number is a tolerance, where the other color functions take alpha.
void SetMovieTransparentColor(MovieComponent movie, int32 red, int32 green, int32 blue, int32 tolerance);
void PlayMovie(MovieComponent movie);
void PauseMovie(MovieComponent movie);
void StopMovie(MovieComponent movie);
// The action is optional, so a handle that names nothing is passed on as null instead of making
// the call invalid.
void SetMovieOnStopAction(MovieComponent movie, OptionalAction action);
[[nodiscard]] NewComponent GetListItemChildAt(Component list, uint32 row, uint32 column);
void RemoveListColumnAt(Component list, uint32 column);
void SetRenderMap(Component component, ScriptText name);
[[nodiscard]] String GetRenderMapName(Component component);
// The map comes in as a raw script value, not as text or a typed handle, so it is up to the body
// which kinds it accepts.
bool SetPixelMap(Component component, ScriptMisnamed<QelX::AIVariable> map);
[[nodiscard]] String GetPixelMapName(Component component);
[[nodiscard]] ScriptNewHandle<ScriptHandleTable::kKindPixelMap> GetPixelMap(Component component);
void SetPixelMapUVOffset(Component component, float u, float v);
[[nodiscard]] std::tuple<Float<1>, Float<1>> GetPixelMapUVOffset(Component component);
void SetPixelMapUVScale(Component component, float u, float v);
[[nodiscard]] std::tuple<Float<1>, Float<1>> GetPixelMapUVScale(Component component);

// Progress bars and sliders.
void SetProgressValue(ProgressComponent progress, int32 value);
void SetProgressType(ProgressComponent progress, int32 type);
void SetSliderType(SliderComponent slider, int32 type);
[[nodiscard]] uint32 GetSliderType(SliderComponent slider);
void SetSliderRange(SliderComponent slider, int32 first, int32 last);
// Both ends are signed and optional, so a range may reach below zero and each end can be left
// unset.
[[nodiscard]] std::tuple<ScriptOptional<int32>, ScriptOptional<int32>> GetSliderRange(SliderComponent slider);
void SetSliderValue(SliderComponent slider, int32 value);
[[nodiscard]] int32 GetSliderValue(SliderComponent slider);
bool SetSliderThumbImage(SliderComponent slider, ScriptText name);

// Actions and timers.
void BeginActionCommand(Action action, uint32 code);
void PushActionCommandArgument(Action action, QelX::AIVariable argument);
void PushActionCommandRuntimeArgument(Action action, uint32 code);
void EndActionCommand(Action action);
// False for an unknown tag and for an action that is already running; otherwise the answer of the
// tree. Only the first four stored values find a slot.
bool CallAction(AnyUser user, ScriptText tag, ScriptArguments arguments);
void StopAction(AnyUser user, ScriptText tag);
void PauseAction(AnyUser user, ScriptText tag);
void ResumeAction(AnyUser user, ScriptText tag);
void FinishAction(AnyUser user, ScriptText tag);
extern const ScriptRawFaces oIsActionRunning;
extern const ScriptRawFaces oIsActionPaused;
void StopAllActions(StrictUser user);
void PauseAllActions(StrictUser user);
void ResumeAllActions(StrictUser user);
void FinishAllActions(StrictUser user);
void SetInitialAction(AnyUser user, Action action);
// Action is the kind of handle that must name something, so this call cannot take a timer's action
// away.
void SetTimerOnTickAction(Timer timer, Action action);
void SetTimerTickTime(Timer timer, float seconds);
void StartTimer(Timer timer);
void StopTimer(Timer timer);
}

namespace Quorin::EngineCore
{
// Chosen for every parameter declared as StrictUser, AnyUser or AnyUserEvenRemote. The two
// template flags travel from the type into ResolveUserTree, so a function states its rule for
// users in its signature alone.
template <bool Fallback, bool RefuseRemote>
struct ScriptFaces::Argument<HUDPackage::UserTree<Fallback, RefuseRemote>>
{
    template <typename S>
    static HUDPackage::UserTree<Fallback, RefuseRemote> Read(const S& source, int index, bool& valid)
    {
        HUDTree* tree = HUDPackage::ResolveUserTree(source.Handle(index), Fallback, RefuseRemote);
        // The flag is only ever lowered: once an earlier argument was invalid, a tree that
        // resolves here does not make the call valid again.
        valid = valid && tree;
        return {tree};
    }
};
// Gives the row check the letter for a handle, since a UserTree is read from one.
template <bool Fallback, bool RefuseRemote>
inline constexpr char ScriptRowCheck::kLetter<HUDPackage::UserTree<Fallback, RefuseRemote>> = 'h';
// Adds a check of the component type to the reading of a component handle, so that the functions
// for edits, movies, progress bars and sliders need not test it themselves.
template <uint8 Type>
struct ScriptFaces::Argument<HUDPackage::ComponentOfType<Type>>
{
    template <typename S>
    static HUDPackage::ComponentOfType<Type> Read(const S& source, int index, bool& valid)
    {
        // The cast holds because Target is asked for the HUD component kind alone.
        auto* component = static_cast<HUDElement*>(source.Target(index, ScriptHandleTable::kKindHUDComponent));
        // A component of the wrong type becomes null and so makes the argument invalid: a label
        // passed to SetSliderValue is treated like a handle that names nothing. The null test
        // comes first because GetType reads the component.
        if (component && component->GetType() != Type)
            component = nullptr;
        valid = valid && component;
        return {component};
    }
};
template <uint8 Type>
inline constexpr char ScriptRowCheck::kLetter<HUDPackage::ComponentOfType<Type>> = 'h';
}
