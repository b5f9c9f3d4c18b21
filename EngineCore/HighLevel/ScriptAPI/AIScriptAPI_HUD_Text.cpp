#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Functions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD_Resources.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>

namespace Quorin::EngineCore::HUDPackage
{
void SetLabelText(Component component, ScriptText text) { component->SetText(Borrowed(text)); }

// Cut to the maximum length, the cursor after it.
void SetEditText(Component component, ScriptText text) { component->SetEditText(Borrowed(text)); }

String GetText(Component component) { return component->GetText(); }

void SetTextAlignment(Component component, uint32 horizontal, uint32 vertical)
{
    component->iTextHorizontalAlignment = uint8(horizontal);
    component->iTextVerticalAlignment = uint8(vertical);
}

std::tuple<uint32, uint32> GetTextAlignment(Component component) { return {component->iTextHorizontalAlignment, component->iTextVerticalAlignment}; }

// The glyphs of the text are prepared again in the new encoding.
void SetTextEncoding(Component component, uint32 encoding) { component->SetEditTextEncoding(uint8(encoding)); }

bool SetFont(Component component, ScriptText name)
{
    return SetNamedResource<GFXFont>(name, [&](GFXFont* font) { component->SetFont(font); }) != NameLookup::kMissing;
}

String GetFontName(Component component) { return component->GetFont() ? component->GetFont()->GetName() : String(); }

float GetTextTotalLineCount(Component component) { return float(component->GetTextTotalLineCount()); }

// Each bound truncated, its low 16 bits kept.
void SetTextDisplayRange(Component component, int32 first, int32 end)
{
    component->iTextDisplayRangeMin = uint16(first);
    component->iTextDisplayRangeMax = uint16(end);
}

std::tuple<uint32, Count<65535>> GetTextDisplayRange(Component component)
{
    return {component->iTextDisplayRangeMin, {component->iTextDisplayRangeMax}};
}

// The text in place is not cut: the limit holds for the texts that come.
void SetEditTextMaxLength(Component component, int32 length) { component->iEditTextMaxLength = uint16(length); }

uint32 GetEditTextMaxLength(Component component) { return component->iEditTextMaxLength; }

void SetEditSecure(Component component, bool secure) { component->SetEditSecure(secure); }

// In characters; a negative position is a large one, which the edit takes as its text's end.
// Unsigned and saturating: a negative position is the start; past the text (and past 16 bits), the end.
void SetEditCursorPosition(EditComponent edit, uint32 position)
{
    edit->SetEditCursorPosition(uint16(std::min<uint32>(position, 0xFFFF)), true);
}

uint32 GetEditCursorPosition(EditComponent edit) { return edit->GetEditCursorPosition(true); }

String GetEditTextBeforeCursor(EditComponent edit) { return edit->GetEditTextBeforeCursor(); }

String GetEditTextAfterCursor(EditComponent edit) { return edit->GetEditTextAfterCursor(); }

// True when at least one named icon was found and set: clearing one is no success.
bool SetCheckIcons(Component component, ScriptText checked, ScriptText unchecked)
{
    const NameLookup first = SetNamedResource<GFXTexture>(checked, [&](GFXTexture* icon) { component->SetCheckCheckedIcon(icon); });
    const NameLookup second = SetNamedResource<GFXTexture>(unchecked, [&](GFXTexture* icon) { component->SetCheckUncheckedIcon(icon); });
    return first == NameLookup::kSet || second == NameLookup::kSet;
}

void SetCheckState(Component component, bool checked) { component->SetCheckState(checked); }
}
