/*
 * Fills an AIModel from an opened model file, whose version decides which blocks and fields are
 * read. Read takes the blocks in file order, ReadBlock bounds and loops over the records, and
 * ReadRecord picks the method and script name format for each kind. Variables carry their initial
 * values in the file, while the other members only name scripts that FetchScript gets from the
 * resource factory. Fields are read purely by position, so the order must mirror AIModel::Save.
 */
#include "EngineCore/HighLevel/AI/AIModelFileReader.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr uint8 kVersionStoredWord = 4;
constexpr uint8 kVersionCurrentLayout = 5;
constexpr uint8 kVersionTableValues = 6;
constexpr uint8 kVersionVariableExtras = 7;
constexpr uint8 kVersionXMLValues = 8;
constexpr uint8 kVersionStateFlags = 9;
constexpr uint8 kVersionXMLTemplateNames = 10;
constexpr uint8 kVersionOldHandlerFlags = 3;
// This one works the other way round: records below version 2 carry extra strings, which
// SkipStrings reads away.
constexpr uint8 kVersionOldRecordTexts = 2;
// A record is at least its section's size field.
constexpr uint32 kMinRecordSize = 4;
}

void AIModelFileReader::Read()
{
    if (iVersion >= kVersionStoredWord)
    {
        uint32 word = 0;
        oFile >> word;
        oModel.SetStoredWord(word);
    }
    if (iVersion >= kVersionCurrentLayout)
    {
        ReadBlock(kVariables);
        ReadBlock(kFunctions);
        ReadBlock(kStates);
        ReadBlock(kHandlers);
    }
    else
    {
        // The older layout spreads variables and functions over two blocks each, which end in the
        // same table. Adding refuses a name already present, so the first block wins and base
        // functions take precedence over meta ones.
        ReadBlock(kOldVariables);
        ReadBlock(kBaseFunctions);
        ReadBlock(kBaseStates);
        ReadBlock(kOldVariables);
        ReadBlock(kMetaFunctions);
        ReadBlock(kMetaHandlers);
    }
}

void AIModelFileReader::ReadBlock(Block block)
{
    uint32 count = 0;
    oFile >> count;
    const uint32 left = oFile.GetDataSize() - oFile.GetCursor();
    // Bounds the loop and the reservation against a false count: with 40 bytes left, 1000
    // announced records become 40 / 4 = 10.
    if (count > left / kMinRecordSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "AI model '%s': a block announces %u records in %u bytes; only the records present are read",
                      oModel.GetName().GetBuffer(), count, left);
        count = left / kMinRecordSize;
    }
    if (iVersion >= kVersionCurrentLayout)
    {
        // Clearing is limited to the current layout: in the older one the meta functions would
        // wipe the base functions just read.
        if (block == kFunctions && oModel.GetFunctions().GetCount())
            oModel.ClearFunctions();
        if (block == kStates && oModel.GetStates().GetCount())
            oModel.ClearStates();
        if (block == kHandlers && oModel.GetHandlers().GetCount())
            oModel.ClearHandlers();
        // The records' count is known, and bounded by the bytes left: their table grows once for all.
        using Table = AIModel::MemberTable;
        const Table table = block == kVariables ? Table::kVariables : block == kFunctions ? Table::kFunctions : block == kStates ? Table::kStates : Table::kHandlers;
        oModel.ReserveMembers(table, count);
    }
    for (uint32 i = 0; i < count && !oFile.HasReadPastEnd(); ++i)
    {
        // Each record is its own section, so a method may stop early, as ReadVariable does on a
        // repeated name, and EndReadSection still brings the cursor to the next record.
        if (!oFile.BeginReadSection())
            continue;
        if (oFile.HasReadPastEnd())
        {
            oFile.EndReadSection();
            break;
        }
        ReadRecord(block);
        oFile.EndReadSection();
    }
    // The name is stored even when there are no states, and leaving it unread would start the next
    // block at the wrong byte.
    if (block == kStates || block == kBaseStates)
    {
        String initial;
        oFile >> initial;
        oModel.SetInitialState(initial);
    }
}

void AIModelFileReader::ReadRecord(Block block)
{
    switch (block)
    {
    case kVariables: ReadVariable(); break;
    case kOldVariables: ReadOldVariable(); break;
    case kFunctions: ReadFunction("%s_Function_%s", false); break;
    case kBaseFunctions: ReadFunction("%s_BaseFunction_%s", true); break;
    case kMetaFunctions: ReadFunction("%s_MetaFunction_%s", false); break;
    // State formats end in "_" because FetchScript appends the handler's name.
    case kStates: ReadState("%s_State_%s_"); break;
    case kBaseStates: ReadState("%s_BaseState_%s_"); break;
    case kHandlers: ReadHandler("%s_Handler_%s"); break;
    case kMetaHandlers: ReadHandler("%s_MetaHandler_%s"); break;
    }
}

void AIModelFileReader::ReadVariable()
{
    String name;
    oFile >> name;
    if (!oModel.AddVariable(name, AIVariableTemplate()))
        return;
    AIVariableTemplate& variable = *oModel.GetVariable(name);
    AIVariable& value = variable.oValue;
    uint32 type = 0;
    oFile >> type >> variable.sText1;
    value.SetType(uint8(type));
    switch (type)
    {
    case AIVariable::kTypeNumber:
    {
        float number = 0.0f;
        oFile >> number;
        value.SetNumberValue(number);
        break;
    }
    case AIVariable::kTypeString:
    {
        String text;
        oFile >> text;
        value.SetStringValue(text);
        break;
    }
    case AIVariable::kTypeBoolean:
    {
        uint8 flag = 0;
        oFile >> flag;
        value.SetBooleanValue(flag != 0);
        break;
    }
    case AIVariable::kTypeTable:
        if (iVersion >= kVersionTableValues)
        {
            uint32 count = 0;
            oFile >> count;
            value.LoadTableElements(oFile, count);
        }
        break;
    case AIVariable::kTypeHashTable:
    {
        uint32 ignored = 0;
        oFile >> ignored;
        break;
    }
    case AIVariable::kTypeXML:
        if (iVersion >= kVersionXMLValues)
        {
            String text;
            oFile >> text;
            value.LoadXMLText(text, iVersion >= kVersionXMLTemplateNames);
        }
        break;
    default: break;
    }
    // These follow the value directly, so each case above must consume exactly the bytes stored
    // for its type.
    if (iVersion >= kVersionVariableExtras)
        oFile >> variable.iByte1 >> variable.iByte2 >> variable.sText2;
}

// Only numbers, strings and booleans have a value read in this layout; other types keep just the
// type.
void AIModelFileReader::ReadOldVariable()
{
    String name;
    oFile >> name;
    if (!oModel.AddVariable(name, AIVariableTemplate()))
        return;
    AIVariableTemplate& variable = *oModel.GetVariable(name);
    uint32 type = 0;
    uint8 dropped = 0;
    oFile >> type >> variable.sText1 >> dropped;
    variable.oValue.SetType(uint8(type));
    if (type == AIVariable::kTypeNumber)
    {
        float number = 0.0f;
        oFile >> number;
        variable.oValue.SetNumberValue(number);
    }
    else if (type == AIVariable::kTypeString)
    {
        String text;
        oFile >> text;
        variable.oValue.SetStringValue(text);
    }
    else if (type == AIVariable::kTypeBoolean)
    {
        uint8 flag = 0;
        oFile >> flag;
        variable.oValue.SetBooleanValue(flag != 0);
    }
}

void AIModelFileReader::ReadFunction(const char* format, bool droppedByte)
{
    String name;
    oFile >> name;
    if (droppedByte)
    {
        uint8 dropped = 0;
        oFile >> dropped;
    }
    if (iVersion < kVersionOldRecordTexts)
        SkipStrings(1);
    // The reference from FetchScript belongs to this method: AddFunction takes one of its own, and
    // the Release below drops this one whether or not the name was accepted.
    Script* script = FetchScript(format, name, nullptr);
    oModel.AddFunction(name, script);
    if (script)
        script->Release();
}

void AIModelFileReader::ReadState(const char* format)
{
    String name;
    uint8 flags = 0;
    oFile >> name;
    // Before version 9 the flags stay 0, which marks all three handlers as having code.
    if (iVersion >= kVersionStateFlags)
        oFile >> flags;
    if (iVersion < kVersionOldRecordTexts)
        SkipStrings(4);
    Script* scripts[AIState::kHandlerCount] = {};
    for (uint32 i = 0; i < AIState::kHandlerCount; ++i)
        scripts[i] = FetchScript(format, name, AIState::kHandlerNames[i]);
    oModel.AddState(name, scripts, flags);
    for (Script* script : scripts)
        if (script)
            script->Release();
}

void AIModelFileReader::ReadHandler(const char* format)
{
    String name;
    uint8 flags = 0;
    oFile >> name;
    if (iVersion < kVersionOldRecordTexts)
        SkipStrings(1);
    // Version 1 has a string after the name, version 2 only the name, and version 3 on a flags
    // byte. Without stored flags the name decides: "onGuardHit" gets 0x2, "onInit" gets 0.
    if (iVersion >= kVersionOldHandlerFlags)
        oFile >> flags;
    else
        flags = AIModel::IsBuiltInHandlerName(name) ? 0 : AIHandler::kFlagUser;
    Script* script = FetchScript(format, name, nullptr);
    oModel.AddScriptHandler(name, script, flags);
    if (script)
        script->Release();
}

// The caller must release the result, which may be null. Format "%s_State_%s_" with model "Guard",
// member "Idle" and suffix "onLoop" asks for "Guard_State_Idle_onLoop". The current formats must
// match AIModel's script name builders, or Save would take the scripts for old ones and copy them.
Script* AIModelFileReader::FetchScript(const char* format, const String& member, const char* suffix)
{
    ResourceFactory* factory = Resource::GetFactory();
    if (!factory || member.IsEmpty())
        return nullptr;
    String name;
    name.Format(format, oModel.GetName().GetBuffer(), member.GetBuffer());
    if (suffix)
        name += suffix;
    return static_cast<Script*>(factory->GetResource(Script::kResourceType, name, String(), false));
}

void AIModelFileReader::SkipStrings(uint32 count)
{
    String dropped;
    for (uint32 i = 0; i < count; ++i)
        oFile >> dropped;
}
}
