#include "Tools/HUD/HUDTemplateDescription.h"

#include "EngineCore/HighLevel/HUD/HUDElement.h"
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

struct KindName
{
    const char* pName;
    uint8 iKind;
};
constexpr KindName kKinds[] = {{"container", 1}, {"button", 2}, {"list", 3}, {"label", 4},   {"picture", 5},    {"edit", 6},
                               {"movie", 7},     {"progress", 8}, {"slider", 11}, {"rendermap", 12}, {"pixelmap", 14}, {"check", 15}};

bool ParseKind(const std::string& text, uint8& kind)
{
    for (const KindName& entry : kKinds)
        if (text == entry.pName)
            return kind = entry.iKind, true;
    return ToolArguments::ParseNumber(text, kind);
}

bool ParseFloats(const std::string& text, float* out, uint32 count) { return ToolArguments::ParseNumbers(text, ',', out, count) == count; }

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
auto Name(HUDTemplate::HeldResource Desc::*field)
{
    return [field](Desc& d, const std::string& v) { return (d.*field).sName = v.c_str(), true; };
}

struct FieldOption
{
    const char* pName;
    std::function<bool(Desc&, const std::string&)> fnApply;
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
        {"--on-gain-focus", [](Desc& d, const std::string& v) { return d.aEventActions[0] = v.c_str(), true; }},
        {"--on-lose-focus", [](Desc& d, const std::string& v) { return d.aEventActions[1] = v.c_str(), true; }},
        {"--on-mouse-enter", [](Desc& d, const std::string& v) { return d.aEventActions[2] = v.c_str(), true; }},
        {"--on-mouse-leave", [](Desc& d, const std::string& v) { return d.aEventActions[3] = v.c_str(), true; }},
        {"--kind-flags", Number(&Desc::iKindFlags)},
        {"--text", Text(&Desc::sText)},
        {"--text-height", Float(&Desc::fTextHeight)},
        {"--letter-spacing", Float(&Desc::fTextLetterSpacing)},
        {"--line-spacing", Float(&Desc::fTextLineSpacing)},
        {"--case", Number(&Desc::iTextCase)},
        {"--encoding", Number(&Desc::iTextEncoding)},
        {"--direction", Number(&Desc::iTextDirection)},
        {"--align", [](Desc& d, const std::string& v) {
             std::string h, w;
             return ToolArguments::Split(v, ',', h, w) && ToolArguments::ParseNumber(h, d.iTextHorizontalAlignment) &&
                    ToolArguments::ParseNumber(w, d.iTextVerticalAlignment);
         }},
        {"--font", Name(&Desc::oFont)},
        {"--action-1", [](Desc& d, const std::string& v) { return d.aKindActions[0] = v.c_str(), true; }},
        {"--action-2", [](Desc& d, const std::string& v) { return d.aKindActions[1] = v.c_str(), true; }},
        {"--icon", Name(&Desc::oIcon)},
        {"--unchecked-icon", Name(&Desc::oUncheckedIcon)},
        {"--progress", Number(&Desc::iProgressValue)},
        {"--progress-type", Number(&Desc::iProgressType)},
        {"--slider-type", Number(&Desc::iSliderType)},
        {"--range", [](Desc& d, const std::string& v) {
             std::string low, high;
             return ToolArguments::Split(v, ',', low, high) && ToolArguments::ParseNumber(low, d.iSliderRangeMin) && ToolArguments::ParseNumber(high, d.iSliderRangeMax);
         }},
        {"--value", [](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.iSliderValue); }},
        {"--media", Name(&Desc::oMedia)},
        {"--list-flags", Number(&Desc::iListFlags)},
        {"--margins", [](Desc& d, const std::string& v) {
             float margins[2];
             return ParseFloats(v, margins, 2) && ((d.fListTextLeftMargin = margins[0]), (d.fListTextRightMargin = margins[1]), true);
         }},
        {"--row-height", Float(&Desc::fListItemsHeight)},
        {"--rows-image", Name(&Desc::oListItemsImage)},
        {"--selected-rows-image", Name(&Desc::oListSelectedItemsImage)},
        {"--list-color", [](Desc& d, const std::string& v) {
             std::string index, color;
             uint32 i = 0;
             return ToolArguments::Split(v, ':', index, color) && ToolArguments::ParseNumber(index, i) && i < HUDTemplate::kListColorCount &&
                    ToolArguments::ParseNumber(color, d.aListColors[i]);
         }},
        {"--scroll-image", [](Desc& d, const std::string& v) {
             std::string index, name;
             uint32 i = 0;
             return ToolArguments::Split(v, ':', index, name) && ToolArguments::ParseNumber(index, i) && i < HUDTemplate::kListScrollBarImageCount &&
                    ((d.aListScrollBarImages[i].sName = name.c_str()), true);
         }},
        {"--scroll-bar-width", Float(&Desc::fListScrollBarWidth)},
        {"--arrow-height", Float(&Desc::fListScrollBarArrowHeight)},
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
        return false;
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion);
    if (option == "--tag")
        return sTag = value.c_str(), true;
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
        if (!ParseKind(kind, number) || !(pElement = pTemplate->AddElementDesc(tag.c_str(), number)))
            return false;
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
        return (pAction = pTemplate->AddActionDesc(value.c_str())) != nullptr;
    if (option == "--command" || option == "--do")
    {
        std::string text = value;
        if (!pAction || (option == "--do" && !ComposeCommand(value, text)))
            return false;
        return pAction->aCommands.Add(text.c_str()) != kNotFound;
    }
    if (option == "--note")
        return pAction && ((pAction->sNote = value.c_str()), true);
    if (option == "--timer")
    {
        // TAG:PERIOD:ACTION, the period in milliseconds.
        std::string tag, rest, period, action;
        HUDTemplate::TimerDesc* timer = nullptr;
        if (!ToolArguments::Split(value, ':', tag, rest) || !ToolArguments::Split(rest, ':', period, action) || !(timer = pTemplate->AddTimerDesc(tag.c_str())))
            return false;
        timer->sAction = action.c_str();
        return ToolArguments::ParseNumber(period, timer->iPeriod);
    }
    for (const FieldOption& field : FieldOptions())
        if (option == field.pName)
            return pElement && field.fnApply(*pElement, value);
    return false;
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
