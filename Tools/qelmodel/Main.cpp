// qelmodel: writes object model files (".mdo"), or one object record in its section as scenes and
// groups hold it, from command-line options or files of them.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "Tools/Object/ObjectModelWriter.h"
#include "Tools/Object/ObjectRecordWriter.h"
#include "Tools/Pack/ToolArguments.h"
#include "Tools/Pack/WriterOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::ObjectModelDescription;
using Quorin::Tools::ObjectModelWriter;
using Quorin::Tools::ObjectRecordDescription;
using Quorin::Tools::ObjectRecordWriter;
using Quorin::Tools::ToolArguments;
using Quorin::Tools::WriterOutput;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelmodel model <file.mdo> [option]... [@file]...\n"
                         "       qelmodel record <file> [option]... [@file]...   (the template's record alone, in its section)\n"
                         "  --version N              model file version, 0 to 6 (default 6)\n"
                         "  --tag TAG                RwX (default), RwI or RwP\n"
                         "  --flags N                the model's flags\n"
                         "  --record-version N       record version of the current object and those after it (default 52)\n"
                         "  --child ID               starts a child of the current object's group; it becomes current\n"
                         "  --up N                   back N levels towards the template\n"
                         "  --type BITS              type bits (before record version 8 the old kind number)\n"
                         "  --id N                   the object's ID\n"
                         "  --state BITS             state bits\n"
                         "  --object-model NAME      the model the object is an instance of\n"
                         "  --translation X,Y,Z      the object's translation\n"
                         "  --light KIND:RRGGBBAA[:FLAGS]  light attributes (kind 1 point, 2 directional)\n"
                         "  --projector KEY=VALUE[,KEY=VALUE]...  projector attributes: flags, near, far, aspect, fov (radians),\n"
                         "                           size (orthographic), color RRGGBBAA, mode, map KIND:NAME, clip-mask\n"
                         "  --resource KIND:NAME     a resource the object references (repeatable)\n"
                         "  --child-count N          written in place of the number of children\n"
                         "An argument @file reads further options from the file, one per line; '#' starts a comment.\n");
    return kExitUsage;
}

void PrintLine(uint32, const char* text) { std::fprintf(stderr, "qelmodel: %s\n", text); }

bool ParseByte(const std::string& value, uint8& byte)
{
    uint32 number = 0;
    if (!ToolArguments::ParseNumber(value, number) || number > 255)
        return false;
    byte = uint8(number);
    return true;
}

bool ParseVector(const std::string& value, Vector3& vector)
{
    float* components[] = {&vector.x, &vector.y, &vector.z};
    const char* cursor = value.c_str();
    for (uint32 i = 0; i < 3; ++i)
    {
        char* end = nullptr;
        *components[i] = std::strtof(cursor, &end);
        if (end == cursor || (i < 2 && *end != ','))
            return false;
        cursor = end + (i < 2 ? 1 : 0);
    }
    return !*cursor;
}

// RRGGBBAA in hexadecimal.
bool ParseColor(const std::string& text, uint32& color)
{
    char* end = nullptr;
    const unsigned long rgba = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end || rgba > 0xFFFFFFFFul)
        return false;
    color = uint32(rgba);
    return true;
}

// A whole number no larger than `largest`.
template <typename T>
bool ParseBounded(const std::string& text, uint32 largest, T& value)
{
    uint32 number = 0;
    if (!ToolArguments::ParseNumber(text, number) || number > largest)
        return false;
    value = T(number);
    return true;
}

bool ParseLight(const std::string& value, ObjectRecordDescription& object)
{
    std::string kind, rest, color, flags;
    uint16 kindNumber = 0;
    uint32 flagsNumber = 0, rgba = 0;
    if (!ToolArguments::Split(value, ':', kind, rest) || !ParseBounded(kind, 0xFFFF, kindNumber))
        return false;
    if (!ToolArguments::Split(rest, ':', color, flags))
        color = rest;
    else if (!ToolArguments::ParseNumber(flags, flagsNumber))
        return false;
    if (!ParseColor(color, rgba))
        return false;
    object.AddLight(kindNumber, rgba, flagsNumber);
    return true;
}

// One "key=value" setting of a projector.
bool ApplyProjectorSetting(const std::string& key, const std::string& text, ObjectRecordDescription::Projector& projector)
{
    const std::pair<const char*, float*> distances[] = {{"near", &projector.fMinClipDistance}, {"far", &projector.fMaxClipDistance},
                                                        {"aspect", &projector.fAspectRatio},   {"fov", &projector.fFieldOfView},
                                                        {"size", &projector.fOrthographicSize}};
    for (const auto& [name, field] : distances)
        if (key == name)
        {
            char* end = nullptr;
            *field = std::strtof(text.c_str(), &end);
            return !text.empty() && !*end;
        }
    if (key == "flags")
        return ToolArguments::ParseNumber(text, projector.iFlags);
    if (key == "color")
        return ParseColor(text, projector.iColor);
    if (key == "mode")
        return ParseBounded(text, 0xFF, projector.iMode);
    if (key == "clip-mask")
        return ParseBounded(text, 0xFFFF, projector.iClipMask);
    std::string kind, name;
    if (key != "map" || !ToolArguments::Split(text, ':', kind, name))
        return false;
    projector.sMapName = name.c_str();
    return ParseBounded(kind, 0xFF, projector.iMapKind);
}

// Comma-separated settings; those not given keep the engine's defaults.
bool ParseProjector(const std::string& value, ObjectRecordDescription& object)
{
    ObjectRecordDescription::Projector projector;
    std::string rest = value;
    while (!rest.empty())
    {
        std::string setting, after, key, text;
        if (!ToolArguments::Split(rest, ',', setting, after))
            setting = rest;
        if (!ToolArguments::Split(setting, '=', key, text) || !ApplyProjectorSetting(key, text, projector))
            return false;
        rest = after;
    }
    object.AddProjector(projector);
    return true;
}

// The model, the objects from its template down to the current one, and the record version that
// new objects take.
struct Builder
{
    ObjectModelDescription oModel;
    std::vector<ObjectRecordDescription*> aPath{&oModel.oTemplate};
    uint8 iRecordVersion = ObjectRecord::kVersion;

    ObjectRecordDescription& Current() { return *aPath.back(); }

    bool ApplyModel(const std::string& option, const std::string& value)
    {
        if (option == "--version")
            return ParseByte(value, oModel.iVersion);
        if (option == "--tag")
            return oModel.sTag = value.c_str(), true;
        if (option == "--flags")
            return ToolArguments::ParseNumber(value, oModel.iFlags);
        if (option == "--record-version")
            return ParseByte(value, iRecordVersion) && (Current().iVersion = iRecordVersion, true);
        if (option == "--child")
        {
            ObjectRecordDescription& child = Current().AddChild();
            child.iVersion = iRecordVersion;
            aPath.push_back(&child);
            return ToolArguments::ParseNumber(value, child.iID);
        }
        uint32 levels = 0;
        if (option == "--up")
        {
            if (!ToolArguments::ParseNumber(value, levels) || levels >= aPath.size())
                return false;
            aPath.resize(aPath.size() - levels);
            return true;
        }
        return ApplyObject(option, value, Current());
    }

    static bool ApplyObject(const std::string& option, const std::string& value, ObjectRecordDescription& object)
    {
        if (option == "--type")
            return ToolArguments::ParseNumber(value, object.iTypeFlags);
        if (option == "--id")
            return ToolArguments::ParseNumber(value, object.iID);
        if (option == "--state")
            return ToolArguments::ParseNumber(value, object.iStateFlags);
        if (option == "--object-model")
            return object.sModelName = value.c_str(), true;
        if (option == "--translation")
            return ParseVector(value, object.oTranslation);
        if (option == "--light")
            return ParseLight(value, object);
        if (option == "--projector")
            return ParseProjector(value, object);
        if (option == "--child-count")
        {
            uint32 count = 0;
            return ToolArguments::ParseNumber(value, count) && (object.iChildCount = count, true);
        }
        if (option != "--resource")
            return false;
        std::string kind, name;
        uint32 kindNumber = 0;
        if (!ToolArguments::Split(value, ':', kind, name) || !ToolArguments::ParseNumber(kind, kindNumber) || kindNumber > 255)
            return false;
        object.AddReferencedResource(uint8(kindNumber), name.c_str());
        return true;
    }
};
}

int main(int argc, char** argv)
{
    Log::SetWarningCallback(PrintLine);
    Log::SetErrorCallback(PrintLine);
    if (argc < 3)
        return Usage();
    const bool modelFile = std::strcmp(argv[1], "model") == 0;
    if (!modelFile && std::strcmp(argv[1], "record") != 0)
        return Usage();
    std::vector<std::string> arguments;
    if (!ToolArguments::Collect(argc, argv, 3, "qelmodel", arguments))
        return kExitFailure;
    Builder builder;
    if (!ToolArguments::ApplyPairs(arguments, "qelmodel", [&builder](const std::string& option, const std::string& value) { return builder.ApplyModel(option, value); }))
        return Usage();
    if (modelFile)
        return ObjectModelWriter::WriteToFile(builder.oModel, argv[2]) ? 0 : kExitFailure;
    return WriterOutput::ToFile(&ObjectRecordWriter::WriteSection, builder.oModel.oTemplate, argv[2], "object record") ? 0 : kExitFailure;
}
