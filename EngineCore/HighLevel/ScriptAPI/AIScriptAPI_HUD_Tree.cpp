/*
 * Backs the script calls on a user's HUD tree: making, finding and destroying its components,
 * actions, timers and template instances, and handling its defaults, focus, modal mode and cursor.
 * A script's user handle is turned into the tree it stands for by ResolveUserTree, while calls
 * that take a component, action or timer reach the tree through that object. The functions hold no
 * state of their own; they convert tags, percentages, colors and narrow integers, then forward to
 * the tree.
 */
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace Quorin::EngineCore::HUDPackage
{
// Finds the tree in two steps, first by the handle, then, if `fallback` is set, by the current
// game's main user. Null means there is no tree to work on.
HUDTree* ResolveUserTree(uint64 handle, bool fallback, bool refuseRemote)
{
    // The kind is part of the lookup, so the cast to GamePlayer relies on the handle being asked
    // for as a user.
    const GamePlayer* user = static_cast<const GamePlayer*>(ScriptValues::ResolveHandle(handle, ScriptHandleTable::kKindUser));
    if (!user && fallback)
    {
        const Game* game = Kernel::GetInstance()->GetCurrentGame();
        // Without a running game there is no main user either, and the test below turns that into
        // null.
        user = game ? game->GetPlayer(game->GetMainUserID()) : nullptr;
    }
    // Tested after the fallback, so a main user who is not local is refused as well when
    // `refuseRemote` is set.
    if (!user || (refuseRemote && !user->IsLocal()))
        return nullptr;
    return user->GetHUDTree();
}

// An untagged object is made for an absent tag; the empty text is a tag like any other.
static const char* TagOf(const ScriptOptional<ScriptText>& tag) { return tag.bPresent ? tag.oValue.pText : nullptr; }

// A prefix left out or nil reaches the tree as none, which it refuses; the empty text is a prefix.
bool NewTemplateInstance(StrictUser user, ScriptText name, ScriptNonNil<ScriptText> prefix)
{
    if (!name.iLength)
        return false;
    // Carries the tree's answer out of the lambda, which returns true even when the tree made
    // nothing. It stays false if no template has this name.
    bool created = false;
    AIScriptAPIConventions::UseResource(HUDTemplate::kResourceType, name, [&](Resource* pattern) {
        created = user->CreateTemplateInstance(static_cast<const HUDTemplate*>(pattern), TagOf(prefix));
        return true;
    });
    return created;
}

void DestroyTemplateInstance(StrictUser user, ScriptText prefix) { user->DestroyTemplateInstance(prefix.pText); }

// The type keeps its low 8 bits, so 256 arrives as 0. An omitted tag goes on as null, which is not
// the same as an empty one.
NewComponent NewHUDComponent(AnyUser user, uint32 type, ScriptOptional<ScriptText> tag) { return {user->CreateComponent(uint8(type), TagOf(tag))}; }

NewAction NewHUDAction(AnyUser user, ScriptOptionalLast<ScriptText> tag) { return {user->CreateAction(TagOf(tag))}; }

NewTimer NewHUDTimer(AnyUser user, ScriptOptionalLast<ScriptText> tag) { return {user->CreateTimer(TagOf(tag))}; }

// No user is passed here: the component names the tree that owns it, so it cannot be destroyed
// through another user's tree.
void DestroyComponent(Component component) { component->GetTree()->DestroyComponent(component.pTarget); }

void DestroyAction(Action action) { action->GetTree()->DestroyAction(action.pTarget); }

// A timer exposes its tree as a field, where components and actions have GetTree.
void DestroyTimer(Timer timer) { timer->pTree->DestroyTimer(timer.pTarget); }

uint32 GetComponentCount(StrictUser user) { return user->GetComponentCount(); }

uint32 GetActionCount(StrictUser user) { return user->GetActionCount(); }

uint32 GetTimerCount(StrictUser user) { return user->GetTimerCount(); }

NewComponent GetComponentAt(StrictUser user, uint32 index) { return {user->GetComponentAt(index)}; }

NewAction GetActionAt(StrictUser user, uint32 index) { return {user->GetActionAt(index)}; }

NewTimer GetTimerAt(StrictUser user, uint32 index) { return {user->GetTimerAt(index)}; }

NewComponent GetComponent(AnyUser user, ScriptText tag) { return {user->GetComponent(tag.ToString())}; }

NewAction GetAction(AnyUser user, ScriptText tag) { return {user->GetAction(tag.ToString())}; }

NewTimer GetTimer(AnyUser user, ScriptText tag) { return {user->GetTimer(tag.ToString())}; }

// Default font and shadow ------------------------------------------------------------------------------

bool SetDefaultFont(AnyUserEvenRemote user, ScriptText name)
{
    // An empty name removes the default font and counts as success; a name that finds no font
    // returns false.
    if (!name.iLength)
    {
        user->SetDefaultFont(nullptr);
        return true;
    }
    return AIScriptAPIConventions::UseResource(GFXFont::kResourceType, name, [&](Resource* font) {
        user->SetDefaultFont(static_cast<GFXFont*>(font));
        return true;
    });
}

String GetDefaultFontName(AnyUser user) { return user->GetDefaultFont() ? user->GetDefaultFont()->GetName() : String(); }

void SetDefaultTextShadowColor(AnyUser user, int32 red, int32 green, int32 blue, int32 alpha)
{
    // The four channels travel as one packed color, which the getter below unpacks again.
    user->SetDefaultTextShadowColor(PackColor(red, green, blue, alpha));
}

Color GetDefaultTextShadowColor(AnyUser user) { return UnpackColor(user->GetDefaultTextShadowColor()); }

// Focus and modal mode -----------------------------------------------------------------------------------

bool SetFocus(Component component) { return component->GetTree()->SetFocus(component.pTarget); }

// Focusing null clears the focus. The tree's own answer is dropped, so the script gets true even
// if nothing had the focus.
bool KillFocus(StrictUser user)
{
    user->SetFocus(nullptr);
    return true;
}

NewComponent GetFocusedComponent(StrictUser user) { return {user->GetFocusedComponent()}; }

bool EnterModalMode(Component component) { return component->GetTree()->EnterModalMode(component.pTarget); }

void LeaveModalMode(Component component) { component->GetTree()->LeaveModalMode(component.pTarget); }

// Cursor, hit tests and outputs ----------------------------------------------------------------------------

void SetCursorVisible(StrictUser user, bool visible) { user->SetCursorVisible(visible); }

// Scripts give positions in percent, and both axes are converted before the tree sees them;
// GetCursorPosition converts back.
void SetCursorPosition(StrictUser user, float x, float y) { user->SetCursorPosition(FromPercent(x), FromPercent(y)); }

std::tuple<Float<50>, Float<50>> GetCursorPosition(StrictUser user)
{
    const Vector2& position = user->GetCursorPosition();
    return {{ToPercent(position.x)}, {ToPercent(position.y)}};
}

// Narrowed to 8 bits, so -1 reaches the tree as 255.
void ForceCursorShape(StrictUser user, int32 shape) { user->ForceCursorShape(uint8(shape)); }

NewComponent GetUnderCursorComponent(StrictUser user) { return {user->GetComponentUnderCursor()}; }

// Gives the list item under the cursor, or no value when the cursor is elsewhere.
ScriptOptional<uint32> GetUnderCursorListItem(StrictUser user)
{
    const HUDElement* component = user->GetComponentUnderCursor();
    constexpr int32 kPartRows = 1;
    // The component is tested for null before its type is read, and the part must be the rows, so
    // other parts of a list give nothing. The sign test guards the cast below, where -1 would turn
    // into 4294967295.
    if (!component || component->GetType() != HUDElement::kTypeList || user->GetPartUnderCursor() != kPartRows || user->GetListItemUnderCursor() < 0)
        return {};
    return {uint32(user->GetListItemUnderCursor()), true};
}

// The point takes the same percent conversion as the cursor position, so the two can be compared
// directly.
NewComponent GetComponentAtPoint(StrictUser user, float x, float y) { return {user->GetComponentAtPoint(Vector2(FromPercent(x), FromPercent(y)))}; }

bool EnableOffscreenOutput(StrictUser user, ScriptText renderMap, bool enable) { return user->EnableOffscreenOutput(renderMap.ToString(), enable); }

bool CheckValidity(StrictUser user) { return user->CheckValidity(); }

void SetDefaultOnClickAction(AnyUser user, Action action) { user->SetDefaultOnClickAction(action.pTarget); }

void SetDefaultOnClickedAction(AnyUser user, Action action) { user->SetDefaultOnClickedAction(action.pTarget); }

// In Lua's calling convention the returned 0 is the number of results, so a retired function still
// accepts a call but gives nothing back.
static int RetiredLua(lua_State*) { return 0; }
// The plug-in counterpart, which leaves its arguments and its result untouched.
static int RetiredNative(int, const QelX::AIVariable*, QelX::AIVariable*) { return 0; }
constinit const ScriptRawFaces oRetired{&RetiredLua, &RetiredNative};
}
