/*
 * Keeps a path of pointers into the record tree, its last entry being the current record, and
 * passes each option to the class that handles it. --child lengthens the path and --up shortens
 * it, while the other object options are first noted in the current record and then applied to it.
 * Start has to come before any option except --record-version. Once the options are through,
 * Complete walks the finished tree and stops at the first record whose flags and content disagree.
 */
#include "Tools/Object/ObjectRecordBuilder.h"

#include "Tools/Object/ObjectAnimationOptions.h"
#include "Tools/Object/ObjectBodyOptions.h"
#include "Tools/Object/ObjectPlacementOptions.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Common/ToolArguments.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <bit>
#include <iterator>

namespace Quorin::Tools
{
// A version given before any object reaches the root here. The builder keeps only a pointer, so
// `root` must stay in place while options are applied.
void ObjectRecordBuilder::Start(ObjectRecordDescription& root)
{
    root.iVersion = iRecordVersion;
    aPath.assign(1, &root);
}

bool ObjectRecordBuilder::Apply(const std::string& option, const std::string& value)
{
    if (option == "--record-version")
    {
        uint8 version = 0;
        if (!ToolArguments::ParseNumber(value, version, uint8(0), EngineCore::ObjectRecord::kVersion))
            return false;
        // Sections are written in the form of the version they were given under.
        if (!aPath.empty() && (Current().aAttributeSections.GetCount() || Current().aControllerSections.GetCount() || Current().aChildren.GetCount()))
            return ToolArguments::Refuse("the current object has content already: give --record-version before it");
        // The version stays in force after --up too: a new child takes the one given last, not its
        // parent's.
        iRecordVersion = version;
        if (!aPath.empty())
            Current().iVersion = version;
        return true;
    }
    if (aPath.empty())
        return ToolArguments::Refuse("no object is current: give --object first");
    if (option == "--child")
    {
        uint32 id = 0;
        // The id is parsed first, so a bad one leaves the current record's type untouched.
        if (!ToolArguments::ParseNumber(value, id) || !MakeGroup(Current()))
            return false;
        // The array may move its earlier children as it grows, but none of them is on the path,
        // whose last entry is their parent. The pointers in aPath stay valid.
        ObjectRecordDescription& child = Current().AddChild();
        child.iVersion = iRecordVersion;
        child.iID = id;
        aPath.push_back(&child);
        return true;
    }
    if (option == "--up")
    {
        uint32 levels = 0;
        // The limit keeps the root on the path: with three records on it, 0 to 2 levels are taken,
        // and 2 makes the root current.
        return ToolArguments::ParseNumber(value, levels, uint32(0), uint32(aPath.size() - 1)) && (aPath.resize(aPath.size() - levels), true);
    }
    ObjectRecordDescription& object = Current();
    // The note is kept per record, so a child can be given an option its parent already had. For a
    // setting `k=1` the name taken below is the option followed by `k`, which lets different keys
    // repeat.
    if (!object.oGiven.TakeOption(option, value))
        return false;
    // A body's and an animation's settings by their key.
    if ((option == "--body-setting" || option == "--animation-setting") && !object.oGiven.Take(option + " " + value.substr(0, value.find('=')), value))
        return false;
    if (ObjectBodyOptions::Handles(option))
        return ObjectBodyOptions::Apply(option, value, Current());
    if (ObjectPlacementOptions::Handles(option))
        return ObjectPlacementOptions::Apply(option, value, Current());
    if (ObjectAnimationOptions::Handles(option))
        return ObjectAnimationOptions::Apply(option, value, Current());
    return ObjectRecordOptions::Apply(option, value, Current());
}

bool ObjectRecordBuilder::MakeGroup(ObjectRecordDescription& record)
{
    using EngineCore::ObjectRecord;
    // Kinds are separate bits here, so the group bit joins those already set.
    if (record.iVersion >= ObjectRecord::kVersionTypeBits)
        return record.iTypeFlags |= EngineCore::Object::kTypeGroup, true;
    // Older records hold one kind number.
    constexpr uint32 kOldGroupKind = 3;
    // Kind 0 counts as not chosen yet and may still become a group.
    if (record.iTypeFlags != 0 && ObjectRecord::ConvertOldKind(record.iTypeFlags) != EngineCore::Object::kTypeGroup)
        return ToolArguments::Refuse("the current object's kind %u is not a group, the only kind with children in records of version %u",
                                     record.iTypeFlags, record.iVersion);
    record.iTypeFlags = kOldGroupKind;
    return true;
}

bool ObjectRecordBuilder::Complete(ObjectRecordDescription& record)
{
    // The option that gives each kind's content, by type bit.
    static constexpr const char* kAttributeOptions[] = {"--camera", "--child", "--light",  "--particles", "--shape",
                                                        "--sensor", "--occluder", "--collider", "--reflector", "--projector"};
    // The table is indexed by bit number: type bit 4 has two trailing zeros and so picks entry 2,
    // --light. The assertion stops a new kind from being added without its option.
    static_assert(std::size(kAttributeOptions) == EngineCore::Object::kAttributeKindCount);
    uint32 typeBit = 0, stateBit = 0;
    if (!record.Complete(typeBit, stateBit))
    {
        const bool set = (typeBit ? record.GetTypeBits() : record.iStateFlags) & (typeBit | stateBit);
        const char* option = typeBit ? kAttributeOptions[std::countr_zero(typeBit)] : GetControllerOption(stateBit);
        if (set)
            EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Object %u: %s bit 0x%x is set without its content: give %s", record.iID,
                                    typeBit ? "type" : "state", typeBit | stateBit, option);
        else
            EngineCore::Log::ErrorF(EngineCore::LogCategory::kExport, "Object %u: its %s content is left out by its %s bits 0x%x", record.iID, option,
                                    typeBit ? "type" : "state", typeBit ? record.GetTypeBits() : record.iStateFlags);
        return false;
    }
    if (!ObjectBodyOptions::CheckComplete(record) || !ObjectAnimationOptions::CheckComplete(record))
        return false;
    // Parents are checked before their children, and the first failure ends the walk.
    for (ObjectRecordDescription& child : record.aChildren)
        if (!Complete(child))
            return false;
    return true;
}

// Whatever is not one of the first three is answered with --sounds, which holds for the four
// controller bits that the record's Complete can give back.
const char* ObjectRecordBuilder::GetControllerOption(uint32 stateBit)
{
    using EngineCore::Object;
    return stateBit == Object::kFlagHasAIController     ? "--ai-model"
           : stateBit == Object::kFlagHasAnimController ? "--animation"
           : stateBit == Object::kFlagHasDYNController  ? "--body"
                                                        : "--sounds";
}

const char* ObjectRecordBuilder::GetUsage()
{
    return "  --record-version N       record version, 0 to 52, of the current object and those after it (default\n"
           "                           52); give it before the object's content\n"
           "  --child ID               starts a child of the current object, which becomes a group; the child\n"
           "                           becomes current\n"
           "  --up N                   back N levels\n";
}
}
