/*
 * Builds a HUD template description from option and value pairs and checks it before it is saved.
 * Apply handles the options for the template, its actions, commands and timers itself, and looks
 * up the rest in a table that ties an option to a field of a component. Order matters: --element
 * and --action choose the component and the action that later options change, kept in pElement and
 * pAction. A walk over the component's record tells whether its kind holds a field and from which
 * version, and oNeeded gathers those versions. Tags may name parts that are added later, so Check
 * resolves them once everything is given.
 */
#include "Tools/HUD/HUDTemplateDescription.h"

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplateFields.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace Quorin::Tools
{
namespace
{
using namespace Quorin::EngineCore;
using Desc = HUDTemplate::ElementDesc;

// Serves both directions: ParseKind looks names up here, and a number counts as a kind only if it
// stands in this table. A kind left out is therefore refused in either form.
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
    // An empty string rather than null, because ParseKind reads its first character and the error
    // messages print it with %s.
    return "";
}

// A kind by its name or its number, one of the engine's kinds either way.
bool ParseKind(const std::string& text, uint8& kind)
{
    uint32 number = 0;
    // A text that parses as a number must have a name in the table, so 9 is refused although it is
    // a number; any other text is looked up as a name. Either way number ends up as one of the
    // table's values.
    if (!(ToolArguments::ParseNumber(text, number) ? *GetKindName(number) != '\0' : ToolArguments::FindNamed(kKinds, text, number)))
        return ToolArguments::Refuse("'%s' is no component kind: 1 to 8, 10 to 12, 14, 15 or their names", text.c_str());
    // The cast loses nothing, since the kinds end at 15.
    kind = uint8(number);
    return true;
}

// The count is exact: with count 2, both "1" and "1,2,3" are refused.
bool ParseFloats(const std::string& text, float* out, uint32 count) { return ToolArguments::ParseExactNumbers(text, ',', out, count); }

bool ParseVector(const std::string& text, Vector2& vector)
{
    // Parsed into a local array first, so a refused text leaves the vector as it was.
    float values[2];
    if (!ParseFloats(text, values, 2))
        return false;
    vector = Vector2(values[0], values[1]);
    return true;
}

// Two whole numbers "A,B", each within its range.
template <typename Narrow>
bool ParseTwo(const std::string& text, Narrow& first, Narrow& second, Narrow least, Narrow most)
{
    std::string a, b;
    // Stops at the first part that is refused, so the first number may already be stored when the
    // second one fails. A caller that needs both or neither passes locals, as --range does.
    return ToolArguments::Split(text, ',', a, b) && ToolArguments::ParseNumber(a, first, least, most) && ToolArguments::ParseNumber(b, second, least, most);
}

// How an option sets a field of the current component, and the field it sets (the first, for options
// that set several), whose place in the record says which kinds and versions hold it.
struct FieldAccess
{
    // Parses the text into the component; false when the value is refused.
    std::function<bool(Desc&, const std::string&)> fnApply;
    // Gives an address that FieldFinder compares with the fields it visits; it is not read
    // through.
    std::function<const void*(Desc&)> fnField;
};

// Without limits the whole range of the field's type is allowed; --origin narrows it to 0 to 8.
// The lambdas capture the member pointer and the limits by value, so they outlive this call and
// work on whichever component is passed in later.
template <typename Narrow>
FieldAccess Number(Narrow Desc::*field, Narrow least = std::numeric_limits<Narrow>::min(), Narrow most = std::numeric_limits<Narrow>::max())
{
    return {[=](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.*field, least, most); }, [field](Desc& d) { return &(d.*field); }};
}
FieldAccess Float(float Desc::*field)
{
    return {[=](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.*field); }, [field](Desc& d) { return &(d.*field); }};
}
FieldAccess Float(float Desc::*field, float least, float most)
{
    // Takes the limits that the overload above lacks; --radius uses it for 0 to 1.
    return {[=](Desc& d, const std::string& v) { return ToolArguments::ParseNumber(v, d.*field, least, most); }, [field](Desc& d) { return &(d.*field); }};
}
// A height in the component's space: at 0 or below, what it sizes draws nothing.
FieldAccess Height(float Desc::*field)
{
    // The number is stored first and then compared, so the field already holds it when it is
    // refused. Since the test asks for more than 0, a NaN would fail it too.
    return {[=](Desc& d, const std::string& v) {
                return ToolArguments::ParseNumber(v, d.*field) &&
                       (d.*field > 0.0f || ToolArguments::Refuse("'%s' is no height above 0: nothing of that height is drawn", v.c_str()));
            },
            [field](Desc& d) { return &(d.*field); }};
}
FieldAccess Pair(Vector2 Desc::*field)
{
    return {[field](Desc& d, const std::string& v) { return ParseVector(v, d.*field); }, [field](Desc& d) { return &(d.*field); }};
}
FieldAccess Text(String Desc::*field)
{
    // Takes the text as it stands, empty included; the comma expression assigns and then yields
    // true.
    return {[field](Desc& d, const std::string& v) { return (d.*field) = v.c_str(), true; }, [field](Desc& d) { return &(d.*field); }};
}
// A resource's name, empty for none.
FieldAccess Name(HUDTemplate::HeldResource Desc::*field)
{
    return {[field](Desc& d, const std::string& v) { return ToolArguments::ParseName(v, (d.*field).sName, true); }, [field](Desc& d) { return &(d.*field); }};
}
// An action's tag, empty for none; the save checks that the action is there.
FieldAccess Action(String& (*field)(Desc&))
{
    // Takes a function instead of a member pointer because the actions are elements of arrays, and
    // a member pointer cannot name a single element. The same function serves to write the tag and
    // to give its address.
    return {[field](Desc& d, const std::string& v) { return field(d) = v.c_str(), true; }, [field](Desc& d) { return &field(d); }};
}
// Options that read their own form, with the field they set first.
FieldAccess Custom(bool (*apply)(Desc&, const std::string&), const void* (*field)(Desc&)) { return {apply, field}; }

// The longest text argument an instance keeps whole.
constexpr uint32 kMostCommandTextBytes = 1023;

// The component flags a record keeps; the other bits are dropped when an instance is built.
constexpr uint32 kRecordFlags = 0x7B;

// One row of the option table: the option as it is typed and the access to its field.
struct FieldOption
{
    const char* pName;
    FieldAccess oAccess;
};

// The table is built on the first call and shared from then on. It holds no component, only ways
// to reach a field of one, so one table serves every component. Apply searches it from the top and
// takes the first matching name.
const std::vector<FieldOption>& FieldOptions()
{
    static const std::vector<FieldOption> options = {
        {"--flags", Custom([](Desc& d, const std::string& v) {
             // Parsed into a local, so refused flags do not reach the record.
             uint32 flags = 0;
             if (!ToolArguments::ParseNumber(v, flags))
                 return false;
             // Finds bits outside the kept set: 0x3 leaves 0 and passes, while 0x4 stays 0x4 and
             // is refused instead of being lost when an instance is built.
             if (flags & ~kRecordFlags)
                 return ToolArguments::Refuse("'%s' sets bits a record does not keep: 0x1 visible, 0x2 active, 0x8 aspect invariant, 0x10 text antialiasing, "
                                              "0x20 ignored by mouse, 0x40 nearest pixels",
                                              v.c_str());
             return d.iFlags = flags, true;
         }, [](Desc& d) -> const void* { return &d.iFlags; })},
        {"--origin", Number(&Desc::iOrigin, uint8(0), uint8(8))},
        {"--position", Pair(&Desc::oPosition)},
        {"--size", Pair(&Desc::oSize)},
        {"--rotation", Float(&Desc::fRotation)},
        {"--opacity", Number(&Desc::iOpacity)},
        {"--fill", Number(&Desc::iFillMode, uint8(0), uint8(2))},
        {"--blend", Number(&Desc::iBlendMode, uint8(0), uint8(2))},
        {"--shape", Number(&Desc::iShapeType, uint8(0), uint8(2))},
        {"--zorder", Number(&Desc::iZOrder)},
        {"--radius", Float(&Desc::fCornerRadius, 0.0f, 1.0f)},
        {"--background", Number(&Desc::iBackgroundColor)},
        {"--foreground", Number(&Desc::iForegroundColor)},
        {"--border", Number(&Desc::iBorderColor)},
        {"--image", Name(&Desc::oBackgroundImage)},
        {"--uv-offset", Pair(&Desc::oUVOffset)},
        {"--uv-scale", Pair(&Desc::oUVScale)},
        {"--addressing", Custom([](Desc& d, const std::string& v) { return ParseTwo(v, d.iAddressingModeU, d.iAddressingModeV, uint8(0), uint8(1)); },
                                [](Desc& d) -> const void* { return &d.iAddressingModeU; })},
        {"--on-gain-focus", Action([](Desc& d) -> String& { return d.aEventActions[0]; })},
        {"--on-lose-focus", Action([](Desc& d) -> String& { return d.aEventActions[1]; })},
        {"--on-mouse-enter", Action([](Desc& d) -> String& { return d.aEventActions[2]; })},
        {"--on-mouse-leave", Action([](Desc& d) -> String& { return d.aEventActions[3]; })},
        {"--kind-flags", Number(&Desc::iKindFlags, uint8(0), uint8(1))},
        {"--text", Text(&Desc::sText)},
        {"--text-height", Height(&Desc::fTextHeight)},
        {"--letter-spacing", Float(&Desc::fTextLetterSpacing)},
        {"--line-spacing", Float(&Desc::fTextLineSpacing)},
        {"--case", Number(&Desc::iTextCase, uint8(0), uint8(1))},
        {"--encoding", Number(&Desc::iTextEncoding, uint8(0), uint8(1))},
        {"--direction", Number(&Desc::iTextDirection, uint8(0), uint8(1))},
        {"--align", Custom([](Desc& d, const std::string& v) {
             std::string h, w;
             uint8 vertical = 0;
             // The horizontal value goes straight into the record, the vertical one into a local
             // until it is known to be 0 or 4. "1,4" sets both; "1,2" is refused by the vertical
             // test below.
             if (!ToolArguments::Split(v, ',', h, w) || !ToolArguments::ParseNumber(h, d.iTextHorizontalAlignment, uint8(0), uint8(3)) ||
                 !ToolArguments::ParseNumber(w, vertical))
                 return false;
             // The text is centred (0) or starts at the top (4, and every other value).
             if (vertical != 0 && vertical != 4)
                 return ToolArguments::Refuse("the vertical alignment '%s' is 0 (centre) or 4 (top)", w.c_str());
             return d.iTextVerticalAlignment = vertical, true;
         }, [](Desc& d) -> const void* { return &d.iTextHorizontalAlignment; })},
        {"--font", Name(&Desc::oFont)},
        {"--action-1", Action([](Desc& d) -> String& { return d.aKindActions[0]; })},
        {"--action-2", Action([](Desc& d) -> String& { return d.aKindActions[1]; })},
        {"--icon", Name(&Desc::oIcon)},
        {"--unchecked-icon", Name(&Desc::oUncheckedIcon)},
        {"--progress", Number(&Desc::iProgressValue)},
        {"--progress-type", Number(&Desc::iProgressType, uint8(0), uint8(3))},
        {"--slider-type", Number(&Desc::iSliderType, uint8(0), uint8(3))},
        {"--range", Custom([](Desc& d, const std::string& v) {
             int16 least = 0, most = 0;
             // Both ends go to locals, so that they can be compared before either is stored.
             // "-10,10" passes, while "5,5" is refused because the range would have no width.
             if (!ParseTwo(v, least, most, std::numeric_limits<int16>::min(), std::numeric_limits<int16>::max()))
                 return false;
             // The thumb's place divides by the range's width.
             if (least >= most)
                 return ToolArguments::Refuse("the range's minimum %d is not below its maximum %d", least, most);
             return d.iSliderRangeMin = least, d.iSliderRangeMax = most, true;
         }, [](Desc& d) -> const void* { return &d.iSliderRangeMin; })},
        {"--value", Number(&Desc::iSliderValue)},
        {"--media", Name(&Desc::oMedia)},
        {"--list-flags", Number(&Desc::iListFlags, uint8(0), uint8(0x7F))},
        {"--margins", Custom([](Desc& d, const std::string& v) {
             float margins[2];
             // The margins are assigned only after both have parsed; the comma expressions store
             // them and yield true, whatever their values.
             return ParseFloats(v, margins, 2) && ((d.fListTextLeftMargin = margins[0]), (d.fListTextRightMargin = margins[1]), true);
         }, [](Desc& d) -> const void* { return &d.fListTextLeftMargin; })},
        {"--row-height", Height(&Desc::fListItemsHeight)},
        {"--rows-image", Name(&Desc::oListItemsImage)},
        {"--selected-rows-image", Name(&Desc::oListSelectedItemsImage)},
        {"--list-color", Custom([](Desc& d, const std::string& v) {
             std::string index, color;
             uint32 i = 0;
             // The index is checked against the last colour before it is used on the array, so the
             // order of these tests must stay. The address given below is that of the first
             // colour, which stands for the whole array when the record is searched.
             return ToolArguments::Split(v, ':', index, color) && ToolArguments::ParseNumber(index, i, 0u, uint32(HUDTemplate::kListColorCount - 1)) &&
                    ToolArguments::ParseNumber(color, d.aListColors[i]);
         }, [](Desc& d) -> const void* { return &d.aListColors[0]; })},
        {"--scroll-image", Custom([](Desc& d, const std::string& v) {
             std::string index, name;
             uint32 i = 0;
             // As with the colours, the index is bounded before it picks the image whose name is
             // set.
             return ToolArguments::Split(v, ':', index, name) && ToolArguments::ParseNumber(index, i, 0u, HUDTemplate::kListScrollBarImageCount - 1) &&
                    ToolArguments::ParseName(name, d.aListScrollBarImages[i].sName);
         }, [](Desc& d) -> const void* { return &d.aListScrollBarImages[0]; })},
        {"--scroll-bar-width", Float(&Desc::fListScrollBarWidth)},
        {"--arrow-height", Float(&Desc::fListScrollBarArrowHeight)},
    };
    return options;
}

// Walks a record as the file lays it out for the record's kind and finds where one field stands: whether
// the kind's record holds it and from which version.
class FieldFinder
{
public:
    // Takes the address to look for, which must lie in the same component that is then visited.
    explicit FieldFinder(const void* field) : pField(field) {}

    // Accepts a field of whatever type by reference, since it is the address that identifies it; a
    // copy would never match. The unnamed third parameter is not used.
    template <typename T>
    void Field(const T& value, uint8 since = 0, const T& = T())
    {
        Find(&value, since);
    }
    // Has no address to compare, so it cannot be a match.
    void Ignored() {}
    // Compares the address of the held resource itself, which is what the options made by Name
    // give; the kind of resource makes no difference here.
    void Resource(const HUDTemplate::HeldResource& held, const HUDTemplateFields::ResourceKind&, uint8 since = 0) { Find(&held, since); }

    // False after the walk means that this kind's record does not hold the field.
    bool bFound = false;
    // The first version that holds the field; it means something only when bFound is true.
    uint8 iSince = 0;

private:
    void Find(const void* field, uint8 since)
    {
        // The first match wins, so a field visited twice keeps the version of its first place.
        if (field == pField && !bFound)
            bFound = true, iSince = since;
    }
    const void* pField;
};

// Walks a template's parent links from each component; the first component met twice closes a cycle,
// named with the components on it.
template <typename Table>
bool CheckParentCycles(const Table& elements)
{
    // Each component is taken as a start in turn, because a walk only notices a cycle that returns
    // to its own start.
    for (uint32 i = 0; i < elements.GetCount(); ++i)
    {
        std::vector<std::string> chain = {elements.GetKeyAt(i).GetBuffer()};
        // The length limit ends a walk that enters a cycle its start is not on. With three
        // components where A is under B, B under C and C under B, the walk from A stops at A, B,
        // C, B, as four tags are more than three components. The walk from B then returns to B and
        // reports the cycle.
        for (const Desc* element = elements.GetAt(i); !element->sParentTag.IsEmpty() && chain.size() <= elements.GetCount();)
        {
            const std::string parent = element->sParentTag.GetBuffer();
            chain.push_back(parent);
            if (parent == chain.front())
            {
                std::string names;
                // Builds the path as it was walked, for example 'B' under 'C' under 'B'.
                for (const std::string& name : chain)
                    names += (names.empty() ? "'" : " under '") + name + "'";
                return Log::ErrorF(LogCategory::kExport, "Component parents form a cycle: %s", names.c_str()), false;
            }
            Desc* const* next = elements.Get(element->sParentTag);
            // A parent that is not in the table ends the walk without an error here; Check reports
            // it afterwards with the name of the component.
            if (!next)
                break;
            element = *next;
        }
    }
    return true;
}
}

HUDTemplateDescription::HUDTemplateDescription()
{
    // When no template can be created pTemplate stays null, and Apply refuses every option.
    Resource* resource = nullptr;
    if (HUDTemplate::Create(resource))
        pTemplate = static_cast<HUDTemplate*>(resource);
}

HUDTemplateDescription::~HUDTemplateDescription()
{
    // Gives up the reference taken at construction. Copying is deleted in the class, so it is
    // released once.
    if (pTemplate)
        pTemplate->Release();
}

// Runs the tests common to all options first, then the options of the template and of its actions
// and timers, and last the table of component fields. References to other parts are stored as tags
// without a lookup; Check does that.
bool HUDTemplateDescription::Apply(const std::string& option, const std::string& value)
{
    if (!pTemplate)
        return ToolArguments::Refuse("no template could be made");
    // Comes before any parsing, so an option given once too often is refused before it can replace
    // the earlier value.
    if (!oGiven.TakeOption(option, value))
        return false;
    // A colour or an image of a list by its index.
    if ((option == "--list-color" || option == "--scroll-image") && !oGiven.Take(option + " " + value.substr(0, value.find(':')), value))
        return false;
    // Starts the count of options afresh for the new component, so that each component may have
    // its own --size, for example.
    if (option == "--element")
        oGiven.StartPart();
    // The version is only stored here. What the other options need is gathered in oNeeded and
    // compared in Check, so --version may come before or after them.
    if (option == "--version")
        return ToolArguments::ParseNumber(value, iVersion, uint8(0), HUDTemplate::kVersion);
    if (option == "--tag")
        return ToolArguments::ParseFileTag(value, sTag);
    // The action may be added later, so its tag is not looked up yet.
    if (option == "--initial")
        return pTemplate->SetInitialAction(value.c_str()), true;
    if (option == "--element")
    {
        // TAG:KIND or TAG:KIND:PARENT.
        std::string tag, rest, kind, parent;
        uint8 number = 0;
        if (!ToolArguments::Split(value, ':', tag, rest))
            return false;
        // For "ok:button:panel" the first split gives "ok" and "button:panel", the second "button"
        // and "panel". With "ok:button" the second split fails, the whole rest is the kind and the
        // component has no parent.
        if (!ToolArguments::Split(rest, ':', kind, parent))
            kind = rest;
        // Precedes the adding, so an unknown kind leaves no component behind.
        if (!ParseKind(kind, number))
            return false;
        // The result is assigned inside the test: after an empty or repeated tag no component is
        // current, and field options are refused instead of changing the previous component.
        if (!(pElement = pTemplate->AddElementDesc(tag.c_str(), number)))
            return ToolArguments::Refuse(tag.empty() ? "a component's tag is not empty" : "there is a component '%s' already", tag.c_str());
        // What a new component of the engine shows, so that a bare element is a visible one.
        pElement->iFlags = HUDElement::kFlagVisible | HUDElement::kFlagActive;
        pElement->iOpacity = 255;
        pElement->iZOrder = 127;
        pElement->iForegroundColor = HUDElement::kDefaultForegroundColor;
        // Its text too: a height of 0 would draw a label's or a list's rows' text nowhere.
        const HUDElement fresh;
        pElement->fTextHeight = fresh.fTextHeight;
        pElement->fTextLetterSpacing = fresh.fTextLetterSpacing;
        pElement->fTextLineSpacing = fresh.fTextLineSpacing;
        pElement->oUVScale = Vector2(1.0f, 1.0f);
        pElement->iAddressingModeU = pElement->iAddressingModeV = 1;
        // A slider's thumb is placed by its value over the range's width, which 0..0 would leave none.
        pElement->iSliderRangeMax = number == HUDElement::kTypeSlider ? 255 : 0;
        if (number == HUDElement::kTypeList)
        {
            // A new list's rows, selected text and scroll bar: a list written with none shows its
            // selected rows' text, and rows and a scroll bar of a size.
            std::copy(std::begin(HUDTemplateFields::kListColorsBeforeImages), std::end(HUDTemplateFields::kListColorsBeforeImages), pElement->aListColors);
            pElement->fListItemsHeight = fresh.fListItemsHeight;
            pElement->fListScrollBarWidth = fresh.fListVerticalScrollBarWidth;
            pElement->fListScrollBarArrowHeight = fresh.fListVerticalScrollBarArrowHeight;
        }
        // Kept as a tag, so a child may be given before its parent.
        pElement->sParentTag = parent.c_str();
        return true;
    }
    // The file counts actions, an action's commands and timers in 16 bits.
    constexpr uint32 kMostEntries = 0xFFFF;
    // Tested before adding: with 65535 actions present the next is refused, as its count would no
    // longer fit in 16 bits.
    if (option == "--action" && pTemplate->GetActionDescs().GetCount() >= kMostEntries)
        return ToolArguments::Refuse("a template holds at most %u actions", kMostEntries);
    // Makes the new action current and keeps its tag for --note. If it is refused, pAction becomes
    // null and later commands are refused too, rather than going to the action before it.
    if (option == "--action")
        return ((pAction = pTemplate->AddActionDesc(value.c_str())) != nullptr && (sActionTag = value, true)) ||
               ToolArguments::Refuse(value.empty() ? "an action's tag is not empty" : "there is an action '%s' already", value.c_str());
    if (option == "--command" || option == "--do")
    {
        // Holds the text form in the end: --command gives it directly, --do has it replaced by
        // ComposeCommand.
        std::string text = value;
        if (!pAction)
            return ToolArguments::Refuse("no action is current: give --action first");
        if (pAction->aCommands.GetCount() >= kMostEntries)
            return ToolArguments::Refuse("an action holds at most %u commands", kMostEntries);
        // A reason already recorded while composing is kept; the general message about the form is
        // used only when there is none.
        if (option == "--do" && !ComposeCommand(value, text))
            return ToolArguments::GetRefusal().empty() ? ToolArguments::Refuse("'%s' is not CODE ARG... (args n:number s:text b:flag c:component t:timer a:action r:runtime value)", value.c_str()) : false;
        // Both options pass through the same check, so a command composed by --do is also tested
        // for a code the interpreter runs.
        return CheckCommandText(text) && pAction->aCommands.Add(text.c_str()) != kNotFound;
    }
    if (option == "--timer")
    {
        // TAG:PERIOD:ACTION, the period in milliseconds.
        std::string tag, rest, period, action;
        uint32 milliseconds = 0;
        // All three parts are read before the timer is added, so a malformed value leaves none
        // behind. "blink:500:toggle" gives the tag blink, 500 milliseconds and the action toggle.
        if (!ToolArguments::Split(value, ':', tag, rest) || !ToolArguments::Split(rest, ':', period, action) || !ToolArguments::ParseNumber(period, milliseconds))
            return false;
        if (pTemplate->GetTimerDescs().GetCount() >= kMostEntries)
            return ToolArguments::Refuse("a template holds at most %u timers", kMostEntries);
        HUDTemplate::TimerDesc* timer = pTemplate->AddTimerDesc(tag.c_str());
        if (!timer)
            return ToolArguments::Refuse(tag.empty() ? "a timer's tag is not empty" : "there is a timer '%s' already", tag.c_str());
        // Stored without a lookup; Check refuses a timer whose action is empty or not in the
        // template.
        timer->sAction = action.c_str();
        timer->iPeriod = milliseconds;
        return true;
    }
    if (option == "--note")
        return (pAction || ToolArguments::Refuse("no action is current: give --action first")) &&
               oGiven.Take(option + " " + sActionTag, value, "the action") && ((pAction->sNote = value.c_str()), true) && oNeeded.Need(9, option);
    for (const FieldOption& field : FieldOptions())
        if (option == field.pName)
        {
            // The kind of the current component decides which fields exist, so there is nothing to
            // search without one.
            if (!pElement)
                return ToolArguments::Refuse("no component is current: give --element first");
            // Where the kind's record keeps the field says whether it holds it and from which version.
            FieldFinder finder(field.oAccess.fnField(*pElement));
            // Visits the fields of this component's kind; the finder matches by address, so it
            // must be given the very record it took the address from.
            HUDTemplateFields::VisitElement(finder, *pElement);
            if (!finder.bFound)
                return pElement->iKind == HUDElement::kTypeContainer && option == "--kind-flags"
                           ? ToolArguments::Refuse("a container's record holds no flags: a script sets its clipping (hud.setContainerClipChildren)")
                           : ToolArguments::Refuse("a %s's record holds no %s", GetKindName(pElement->iKind), field.pName);
            // The value is applied first, so a refused one adds no version need. A field that the
            // record holds from version 5, say, makes Check refuse a lower --version.
            return field.oAccess.fnApply(*pElement, value) && oNeeded.Need(finder.iSince, option);
        }
    // Reached only by an option that matches no branch above and no row of the table.
    return false;
}

// Meant to run after the last option, since parents, actions and the version may be given in any
// order. It stops at the first problem and logs it; the template is not changed.
bool HUDTemplateDescription::Check() const
{
    // Every tag the template names must be one of its own.
    const auto known = [](const auto& table, const String& tag) { return tag.IsEmpty() || table.Contains(tag); };
    const auto& elements = pTemplate->GetElementDescs();
    const auto& actions = pTemplate->GetActionDescs();
    // Logs the error and yields false, so that callers can return its result directly.
    const auto missing = [](const char* what, const String& tag, const char* owner) {
        return Log::ErrorF(LogCategory::kExport, "%s names the %s '%s', which the template does not have", owner, what, tag.GetBuffer()), false;
    };
    if (!oNeeded.Check(iVersion, "HUD template"))
        return false;
    if (!known(actions, pTemplate->GetInitialAction()))
        return missing("action", pTemplate->GetInitialAction(), "--initial");
    // Run over the whole table before the single components are checked; it passes over parents
    // that do not exist, which the loop below reports.
    if (!CheckParentCycles(elements))
        return false;
    for (uint32 i = 0; i < elements.GetCount(); ++i)
    {
        const Desc& element = *elements.GetAt(i);
        const std::string owner = "Component '" + std::string(elements.GetKeyAt(i).GetBuffer()) + "'";
        // Must stay ahead of the parent's kind below, which dereferences the result of Get without
        // testing it.
        if (!known(elements, element.sParentTag))
            return missing("parent", element.sParentTag, owner.c_str());
        // Only containers and lists take children: under any other the component would stay at top level.
        const uint8 parentKind = element.sParentTag.IsEmpty() ? uint8(HUDElement::kTypeContainer) : (*elements.Get(element.sParentTag))->iKind;
        // A component without a parent was given the container kind above, so it passes here as a
        // top-level one.
        if (parentKind != HUDElement::kTypeContainer && parentKind != HUDElement::kTypeList)
            return Log::ErrorF(LogCategory::kExport, "%s names the parent '%s', a %s, which takes no children (a container or a list does)", owner.c_str(),
                               element.sParentTag.GetBuffer(), GetKindName(parentKind)),
                   false;
        // An instance clamps the value into the range, which may have been given after it.
        if (element.iKind == HUDElement::kTypeSlider && (element.iSliderValue < element.iSliderRangeMin || element.iSliderValue > element.iSliderRangeMax))
            return Log::ErrorF(LogCategory::kExport, "%s has the value %d outside its range %d to %d", owner.c_str(), element.iSliderValue, element.iSliderRangeMin,
                               element.iSliderRangeMax),
                   false;
        // Unused entries are empty tags, which known lets through.
        for (const String& action : element.aEventActions)
            if (!known(actions, action))
                return missing("action", action, owner.c_str());
        for (const String& action : element.aKindActions)
            if (!known(actions, action))
                return missing("action", action, owner.c_str());
    }
    const auto& timers = pTemplate->GetTimerDescs();
    // Unlike a component's actions, a timer's action may not be empty, hence the second test after
    // known has let an empty tag pass.
    for (uint32 i = 0; i < timers.GetCount(); ++i)
        if (!known(actions, timers.GetAt(i)->sAction) || timers.GetAt(i)->sAction.IsEmpty())
            return missing("action", timers.GetAt(i)->sAction, ("Timer '" + std::string(timers.GetKeyAt(i).GetBuffer()) + "'").c_str());
    return true;
}

// Reads the code and then one argument after another, with at as the position of the next unread
// byte. Needs no template, so it checks the form of a command and not whether the tags in it
// exist.
bool HUDTemplateDescription::CheckCommandText(const std::string& text)
{
    // The text form: "<CODE>" then "<KIND,LENGTH>PAYLOAD" arguments, as an instance reads them.
    const auto decimal = [&text](size_t& at, char end, uint32& value) {
        // Reads the number from at up to the end character and leaves at just after it. In "<12>"
        // it starts at 1, finds the bracket at 3, reads 12 and leaves at as 4. On failure at stays
        // where it was.
        const size_t stop = text.find(end, at);
        if (stop == std::string::npos || !ToolArguments::ParseNumber(text.substr(at, stop - at), value))
            return false;
        at = stop + 1;
        return true;
    };
    size_t at = 1;
    uint32 code = 0;
    // The empty test comes first, before the first byte is looked at; at already stands behind the
    // opening bracket.
    if (text.empty() || text[0] != '<' || !decimal(at, '>', code))
        return ToolArguments::GetRefusal().empty() ? ToolArguments::Refuse("'%s' does not start with <CODE>", text.c_str()) : false;
    // Other codes are skipped by the interpreter byte by byte, reading their arguments as commands.
    if (code < HUDAction::kCommandCallAction || code > HUDAction::kCommandInterpolateBackgroundImageUVScale)
        return ToolArguments::Refuse("the command code %u is none the interpreter runs (%u to %u)", code, uint32(HUDAction::kCommandCallAction),
                                     uint32(HUDAction::kCommandInterpolateBackgroundImageUVScale));
    while (at < text.size())
    {
        uint32 kind = 0, length = 0;
        // For "<12><1,3>0.5" the argument starts at 4, its header ends before 9, and its length 3
        // equals the 12 - 9 bytes left. At never passes the end of the text, so the subtraction
        // cannot wrap. The tests run left to right, each moving at for the next.
        if (text[at] != '<' || !decimal(++at, ',', kind) || !decimal(at, '>', length) || length > text.size() - at)
            return ToolArguments::Refuse("'%s' has an argument that is not <KIND,LENGTH>PAYLOAD at byte %zu", text.c_str(), at);
        // Taken by its length, not by a closing mark, so a payload may contain brackets and
        // commas.
        const std::string payload = text.substr(at, length);
        at += length;
        float number = 0.0f;
        uint32 whole = 0;
        switch (kind)
        {
        case 1:
        case 7:
            if (!ToolArguments::ParseNumber(payload, number))
                return false;
            break;
        case 2:
            // 1023 bytes pass and 1024 are refused, so a text is not silently shortened in an
            // instance.
            if (length > kMostCommandTextBytes)
                return ToolArguments::Refuse("a text argument of %u bytes is cut to %u", length, kMostCommandTextBytes);
            break;
        case 3:
            // Read as digits: a word such as "true" has none and reads as false.
            if (!ToolArguments::ParseNumber(payload, whole, 0u, 1u))
                return false;
            break;
        case 8:
            if (!ToolArguments::ParseNumber(payload, whole))
                return false;
            break;
        // Component, timer and action tags pass as they are, there being no template here to look
        // them up in.
        case 4:
        case 5:
        case 6:
            break;
        default:
            return ToolArguments::Refuse("the argument kind %u is none an instance reads (1 or 7 number, 2 text, 3 flag, 4 component, 5 timer, 6 action, 8 runtime value)", kind);
        }
    }
    return true;
}

// Turns "12 n:0.5 s:hello" into "<12><1,3>0.5<2,5>hello". It checks the form only; whether the
// interpreter runs the code is left to CheckCommandText. The two parameters must be different
// strings, because text is cleared while readable is still being read.
bool HUDTemplateDescription::ComposeCommand(const std::string& readable, std::string& text)
{
    // Maps the letter before the colon to the argument kind. Kind 7, which CheckCommandText also
    // reads as a number, has no letter and can be given only through --command.
    static constexpr struct
    {
        char cLetter;
        uint32 iKind;
    } kArguments[] = {{'n', 1}, {'s', 2}, {'b', 3}, {'c', 4}, {'t', 5}, {'a', 6}, {'r', 8}};
    // Without a space this is npos: the whole text is then the code and the loop below does not
    // run.
    size_t at = readable.find(' ');
    const std::string code = readable.substr(0, at);
    uint32 number = 0;
    if (!ToolArguments::ParseNumber(code, number))
        return false;
    // Appended piece by piece: a literal added in front of a string, or assigned to one, makes g++ 12
    // warn of an overlap that cannot happen.
    text.clear();
    text.append(1, '<').append(std::to_string(number)).append(1, '>');
    while (at != std::string::npos)
    {
        const size_t next = readable.find(' ', at + 1);
        const std::string argument = readable.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // Moved on before the tests below, so that skipping an empty argument still advances to
        // the next space.
        at = next;
        // Two spaces in a row, or one at the end, give an empty argument that is passed over. As a
        // space always separates, a text containing one needs --command: in "s:two words" the
        // second word has no colon and is refused.
        if (argument.empty())
            continue;
        // The size test protects the look at the second character. "s:" is long enough and gives
        // an empty payload, written as "<2,0>".
        if (argument.size() < 2 || argument[1] != ':')
            return false;
        uint32 kind = 0;
        for (const auto& entry : kArguments)
            kind = entry.cLetter == argument[0] ? entry.iKind : kind;
        // No row of the table has the kind 0, so it means that the letter was not found.
        if (!kind)
            return false;
        const std::string payload = argument.substr(2);
        // The length counts bytes, not characters, which is how CheckCommandText steps over the
        // payload.
        text.append("<").append(std::to_string(kind)).append(",").append(std::to_string(payload.size())).append(">").append(payload);
    }
    return true;
}
}
