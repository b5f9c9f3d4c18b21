#include "Tools/HUD/HUDTemplateDescription.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace Quorin::EngineCore;
using Desc = HUDTemplate::ElementDesc;

constexpr ToolArguments::NamedValue kKinds[] = {
    {"container", HUDElement::kTypeContainer}, {"button", HUDElement::kTypeButton},     {"list", HUDElement::kTypeList},
    {"label", HUDElement::kTypeLabel},         {"picture", HUDElement::kTypePicture},   {"edit", HUDElement::kTypeEdit},
    {"movie", HUDElement::kTypeMovie},         {"progress", HUDElement::kTypeProgress}, {"videocapture", HUDElement::kTypeVideoCapture},
    {"slider", HUDElement::kTypeSlider},       {"rendermap", HUDElement::kTypeRenderMap}, {"pixelmap", HUDElement::kTypePixelMap},
    {"check", HUDElement::kTypeCheck}};

// The name of a kind, empty for a number that is none.
const char* GetKindName(uint32 kind)
{
    for (const ToolArguments::NamedValue& entry : kKinds)
        if (entry.iValue == kind)
            return entry.pName;
    return "";
}

// A kind by its name or its number, one of the engine's kinds either way.
bool ParseKind(const std::string& text, uint8& kind)
{
    uint32 number = 0;
    if (!(ToolArguments::ParseNumber(text, number) ? *GetKindName(number) != '\0' : ToolArguments::FindNamed(kKinds, text, number)))
        return ToolArguments::Refuse("'%s' is no component kind: 1 to 8, 10 to 12, 14, 15 or their names", text.c_str());
    kind = uint8(number);
    return true;
}

bool ParseFloats(const std::string& text, float* out, uint32 count) { return ToolArguments::ParseExactNumbers(text, ',', out, count); }

bool ParseVector(const std::string& text, Vector2& vector)
{
    float values[2];
    if (!ParseFloats(text, values, 2))
        return false;
    vector = Vector2(values[0], values[1]);
    return true;
}

template <typename Narrow>
auto Number(Narrow Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.*field); };
}
auto Float(float Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.*field); };
}
auto Pair(Vector2 Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return ParseVector(v, d.*field); };
}
auto Text(String Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return (d.*field) = v.c_str(), true; };
}
// A resource's name, empty for none.
auto Name(HUDTemplate::HeldResource Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return ToolArguments::ParseName(v, (d.*field).sName, true); };
}
// An action's tag, empty for none; the save checks that the action is there.
auto Action(String& (*field)(Desc&))
{
    return [field](Desc& d, const std::string& v) { return field(d) = v.c_str(), true; };
}

// The kinds whose record holds a field (a bit for each kind number); the other kinds' records have no
// room for it.
constexpr uint32 Kinds(std::initializer_list<uint8> kinds)
{
    uint32 mask = 0;
    for (uint8 kind : kinds)
        mask |= 1u << kind;
    return mask;
}
constexpr uint32 kAllKinds = 0xFFFFFFFF;
constexpr uint32 kTextKinds = Kinds({HUDElement::kTypeLabel, HUDElement::kTypeButton, HUDElement::kTypeEdit, HUDElement::kTypeCheck});
constexpr uint32 kTextSettingKinds = kTextKinds | Kinds({HUDElement::kTypeList});
constexpr uint32 kListKinds = Kinds({HUDElement::kTypeList});
constexpr uint32 kSliderKinds = Kinds({HUDElement::kTypeSlider});
constexpr uint32 kProgressKinds = Kinds({HUDElement::kTypeProgress});

struct FieldOption
{
    const char* pName;
    std::function<bool(Desc&, const std::string&)> fnApply;
    uint32 iKinds = kAllKinds;
};

const std::vector<FieldOption>& FieldOptions()
{
    static const std::vector<FieldOption> options = {
        {"--flags", Number(&Desc::iFlags)},
        {"--origin", Number(&Desc::iOrigin)},
        {"--position", Pair(&Desc::oPosition)},
        {"--size", Pair(&Desc::oSize)},
        {"--rotation", Float(&Desc::fRotation)},
        {"--opacity", Number(&Desc::iOpacity)},
        {"--fill", Number(&Desc::iFillMode)},
        {"--blend", Number(&Desc::iBlendMode)},
        {"--shape", Number(&Desc::iShapeType)},
        {"--zorder", Number(&Desc::iZOrder)},
        {"--radius", Float(&Desc::fCornerRadius)},
        {"--background", Number(&Desc::iBackgroundColor)},
        {"--foreground", Number(&Desc::iForegroundColor)},
        {"--border", Number(&Desc::iBorderColor)},
        {"--image", Name(&Desc::oBackgroundImage)},
        {"--uv-offset", Pair(&Desc::oUVOffset)},
        {"--uv-scale", Pair(&Desc::oUVScale)},
        {"--addressing", [](Desc& d, const std::string& v) {
             std::string u, w;
             return ToolArguments::Split(v, ',', u, w) && ToolArguments::ParseNumber(u, d.iAddressingModeU) && ToolArguments::ParseNumber(w, d.iAddressingModeV);
         }},
        {"--on-gain-focus", Action([](Desc& d) -> String& { return d.aEventActions[0]; })},
        {"--on-lose-focus", Action([](Desc& d) -> String& { return d.aEventActions[1]; })},
        {"--on-mouse-enter", Action([](Desc& d) -> String& { return d.aEventActions[2]; })},
        {"--on-mouse-leave", Action([](Desc& d) -> String& { return d.aEventActions[3]; })},
        {"--kind-flags", Number(&Desc::iKindFlags), Kinds({HUDElement::kTypeEdit, HUDElement::kTypeCheck})},
        {"--text", Text(&Desc::sText), kTextKinds},
        {"--text-height", Float(&Desc::fTextHeight), kTextSettingKinds},
        {"--letter-spacing", Float(&Desc::fTextLetterSpacing), kTextSettingKinds},
        {"--line-spacing", Float(&Desc::fTextLineSpacing), kTextSettingKinds},
        {"--case", Number(&Desc::iTextCase), kTextSettingKinds},
        {"--encoding", Number(&Desc::iTextEncoding), kTextSettingKinds},
        {"--direction", Number(&Desc::iTextDirection), kTextSettingKinds},
        {"--align", [](Desc& d, const std::string& v) {
             std::string h, w;
             return ToolArguments::Split(v, ',', h, w) && ToolArguments::ParseNumber(h, d.iTextHorizontalAlignment) &&
                    ToolArguments::ParseNumber(w, d.iTextVerticalAlignment);
         }, kTextKinds},
        {"--font", Name(&Desc::oFont), kTextSettingKinds},
        {"--action-1", Action([](Desc& d) -> String& { return d.aKindActions[0]; }),
         Kinds({HUDElement::kTypeButton, HUDElement::kTypeEdit, HUDElement::kTypeCheck, HUDElement::kTypeSlider, HUDElement::kTypeList})},
        {"--action-2", Action([](Desc& d) -> String& { return d.aKindActions[1]; }), Kinds({HUDElement::kTypeButton, HUDElement::kTypeCheck})},
        {"--icon", Name(&Desc::oIcon), Kinds({HUDElement::kTypeCheck, HUDElement::kTypeSlider})},
        {"--unchecked-icon", Name(&Desc::oUncheckedIcon), Kinds({HUDElement::kTypeCheck})},
        {"--progress", Number(&Desc::iProgressValue), kProgressKinds},
        {"--progress-type", Number(&Desc::iProgressType), kProgressKinds},
        {"--slider-type", Number(&Desc::iSliderType), kSliderKinds},
        {"--range", [](Desc& d, const std::string& v) {
             std::string low, high;
             return ToolArguments::Split(v, ',', low, high) && ToolArguments::ParseNumber(low, d.iSliderRangeMin) && ToolArguments::ParseNumber(high, d.iSliderRangeMax);
         }, kSliderKinds},
        {"--value", [](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.iSliderValue); }, kSliderKinds},
        {"--media", Name(&Desc::oMedia), Kinds({HUDElement::kTypeMovie, HUDElement::kTypeRenderMap, HUDElement::kTypePixelMap})},
        {"--list-flags", Number(&Desc::iListFlags), kListKinds},
        {"--margins", [](Desc& d, const std::string& v) {
             float margins[2];
             return ParseFloats(v, margins, 2) && ((d.fListTextLeftMargin = margins[0]), (d.fListTextRightMargin = margins[1]), true);
         }, kListKinds},
        {"--row-height", Float(&Desc::fListItemsHeight), kListKinds},
        {"--rows-image", Name(&Desc::oListItemsImage), kListKinds},
        {"--selected-rows-image", Name(&Desc::oListSelectedItemsImage), kListKinds},
        {"--list-color", [](Desc& d, const std::string& v) {
             std::string index, color;
             uint32 i = 0;
             return ToolArguments::Split(v, ':', index, color) && ToolArguments::ParseNumber(index, i, 0u, uint32(HUDTemplate::kListColorCount - 1)) &&
                    ToolArguments::ParseNumber(color, d.aListColors[i]);
         }, kListKinds},
        {"--scroll-image", [](Desc& d, const std::string& v) {
             std::string index, name;
             uint32 i = 0;
             return ToolArguments::Split(v, ':', index, name) && ToolArguments::ParseNumber(index, i, 0u, HUDTemplate::kListScrollBarImageCount - 1) &&
                    ToolArguments::ParseName(name, d.aListScrollBarImages[i].sName);
         }, kListKinds},
        {"--scroll-bar-width", Float(&Desc::fListScrollBarWidth), kListKinds},
        {"--arrow-height", Float(&Desc::fListScrollBarArrowHeight), kListKinds},
    };
    return options;
}
}

HUDTemplateDescription::HUDTemplateDescription()
{
    Resource* resource = nullptr;
    if (HUDTemplate::Create(resource))
        pTemplate = static_cast<HUDTemplate*>(resource);
}

HUDTemplateDescription::~HUDTemplateDescription()
{
    if (pTemplate)
        pTemplate->Release();
}

bool HUDTemplateDescription::Apply(const std::string& option, const std::string& value)
{
    if (!pTemplate)
        return ToolArguments::Refuse("no template could be made");
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), HUDTemplate::kVersion);
    if (option == "--tag")
        return ToolArguments::ParseFileTag(value, sTag);
    if (option == "--initial")
        return pTemplate->SetInitialAction(value.c_str()), true;
    if (option == "--element")
    {
        // TAG:KIND or TAG:KIND:PARENT.
        std::string tag, rest, kind, parent;
        uint8 number = 0;
        if (!ToolArguments::Split(value, ':', tag, rest))
            return false;
        if (!ToolArguments::Split(rest, ':', kind, parent))
            kind = rest;
        if (!ParseKind(kind, number))
            return false;
        if (!(pElement = pTemplate->AddElementDesc(tag.c_str(), number)))
            return ToolArguments::Refuse(tag.empty() ? "a component's tag is not empty" : "there is a component '%s' already", tag.c_str());
        // What a new component of the engine shows, so that a bare element is a visible one.
        pElement->iFlags = HUDElement::kFlagVisible | HUDElement::kFlagActive;
        pElement->iOpacity = 255;
        pElement->iZOrder = 127;
        pElement->iForegroundColor = HUDElement::kDefaultForegroundColor;
        pElement->oUVScale = Vector2(1.0f, 1.0f);
        pElement->iAddressingModeU = pElement->iAddressingModeV = 1;
        pElement->sParentTag = parent.c_str();
        return true;
    }
    if (option == "--action")
        return (pAction = pTemplate->AddActionDesc(value.c_str())) != nullptr ||
               ToolArguments::Refuse(value.empty() ? "an action's tag is not empty" : "there is an action '%s' already", value.c_str());
    if (option == "--command" || option == "--do")
    {
        std::string text = value;
        if (!pAction)
            return ToolArguments::Refuse("no action is current: give --action first");
        if (option == "--do" && !ComposeCommand(value, text))
            return ToolArguments::GetRefusal().empty() ? ToolArguments::Refuse("'%s' is not CODE ARG... (args n:number s:text b:flag c:component t:timer a:action r:runtime value)", value.c_str()) : false;
        return pAction->aCommands.Add(text.c_str()) != kNotFound;
    }
    if (option == "--note")
        return (pAction || ToolArguments::Refuse("no action is current: give --action first")) && ((pAction->sNote = value.c_str()), true);
    if (option == "--timer")
    {
        // TAG:PERIOD:ACTION, the period in milliseconds.
        std::string tag, rest, period, action;
        uint32 milliseconds = 0;
        if (!ToolArguments::Split(value, ':', tag, rest) || !ToolArguments::Split(rest, ':', period, action) || !ToolArguments::ParseNumber(period, milliseconds))
            return false;
        HUDTemplate::TimerDesc* timer = pTemplate->AddTimerDesc(tag.c_str());
        if (!timer)
            return ToolArguments::Refuse(tag.empty() ? "a timer's tag is not empty" : "there is a timer '%s' already", tag.c_str());
        timer->sAction = action.c_str();
        timer->iPeriod = milliseconds;
        return true;
    }
    for (const FieldOption& field : FieldOptions())
        if (option == field.pName)
        {
            if (!pElement)
                return ToolArguments::Refuse("no component is current: give --element first");
            if (!(field.iKinds & (1u << pElement->iKind)))
                return pElement->iKind == HUDElement::kTypeContainer && option == "--kind-flags"
                           ? ToolArguments::Refuse("a container's record holds no flags: a script sets its clipping (hud.setContainerClipChildren)")
                           : ToolArguments::Refuse("a %s's record holds no %s", GetKindName(pElement->iKind), field.pName);
            return field.fnApply(*pElement, value);
        }
    return false;
}

bool HUDTemplateDescription::Check() const
{
    // Every tag the template names must be one of its own.
    const auto known = [](const auto& table, const String& tag) { return tag.IsEmpty() || table.Contains(tag); };
    const auto& elements = pTemplate->GetElementDescs();
    const auto& actions = pTemplate->GetActionDescs();
    const auto missing = [](const char* what, const String& tag, const char* owner) {
        return Log::ErrorF(LogCategory::kExport, "%s names the %s '%s', which the template does not have", owner, what, tag.GetBuffer()), false;
    };
    if (!known(actions, pTemplate->GetInitialAction()))
        return missing("action", pTemplate->GetInitialAction(), "--initial");
    for (uint32 i = 0; i < elements.GetCount(); ++i)
    {
        const Desc& element = *elements.GetAt(i);
        const std::string owner = "Component '" + std::string(elements.GetKeyAt(i).GetBuffer()) + "'";
        if (!known(elements, element.sParentTag) || element.sParentTag == elements.GetKeyAt(i))
            return missing("parent", element.sParentTag, owner.c_str());
        for (const String& action : element.aEventActions)
            if (!known(actions, action))
                return missing("action", action, owner.c_str());
        for (const String& action : element.aKindActions)
            if (!known(actions, action))
                return missing("action", action, owner.c_str());
    }
    const auto& timers = pTemplate->GetTimerDescs();
    for (uint32 i = 0; i < timers.GetCount(); ++i)
        if (!known(actions, timers.GetAt(i)->sAction) || timers.GetAt(i)->sAction.IsEmpty())
            return missing("action", timers.GetAt(i)->sAction, ("Timer '" + std::string(timers.GetKeyAt(i).GetBuffer()) + "'").c_str());
    return true;
}

bool HUDTemplateDescription::ComposeCommand(const std::string& readable, std::string& text)
{
    static constexpr struct
    {
        char cLetter;
        uint32 iKind;
    } kArguments[] = {{'n', 1}, {'s', 2}, {'b', 3}, {'c', 4}, {'t', 5}, {'a', 6}, {'r', 8}};
    size_t at = readable.find(' ');
    const std::string code = readable.substr(0, at);
    uint32 number = 0;
    if (!ToolArguments::ParseNumber(code, number))
        return false;
    text = "<" + std::to_string(number) + ">";
    while (at != std::string::npos)
    {
        const size_t next = readable.find(' ', at + 1);
        const std::string argument = readable.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        if (argument.empty())
            continue;
        if (argument.size() < 2 || argument[1] != ':')
            return false;
        uint32 kind = 0;
        for (const auto& entry : kArguments)
            kind = entry.cLetter == argument[0] ? entry.iKind : kind;
        if (!kind)
            return false;
        const std::string payload = argument.substr(2);
        text += "<" + std::to_string(kind) + "," + std::to_string(payload.size()) + ">" + payload;
    }
    return true;
}
}
