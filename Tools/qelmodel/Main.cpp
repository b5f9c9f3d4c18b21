// qelmodel: writes object model files (".mdo"), or one object record in its section as scenes and
// groups hold it, from command-line options or files of them.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Common/GivenOnce.h"
#include "Tools/Common/ToolArguments.h"
#include "Tools/Common/WriterOutput.h"
#include "Tools/Object/ObjectModelWriter.h"
#include "Tools/Object/ObjectAnimationOptions.h"
#include "Tools/Object/ObjectBodyOptions.h"
#include "Tools/Object/ObjectPlacementOptions.h"
#include "Tools/Object/ObjectRecordBuilder.h"
#include "Tools/Object/ObjectRecordOptions.h"
#include "Tools/Object/ObjectRecordWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::ObjectModelDescription;
using Quorin::Tools::ObjectModelWriter;
using Quorin::Tools::ObjectRecordBuilder;
using Quorin::Tools::ObjectRecordDescription;
using Quorin::Tools::ObjectRecordOptions;
using Quorin::Tools::ObjectRecordWriter;
using Quorin::Tools::ToolArguments;
using Quorin::Tools::WriterOutput;

// Exit statuses: 1 when reading the arguments, completing the record or writing fails, 2 when the
// command line is wrong and the usage is printed.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "%s%s", "usage: qelmodel model <file.mdo> [option]... [@file]...\n"
                         "       qelmodel record <file> [option]... [@file]...   (the template's record alone, in its section)\n"
                         "  A game finds an object model as Models/NAME.mdo (beside Games/ and Scenes/, not under Resources/).\n"
                         "  --version N              model file version, 1 to 6 (default 6; the engine refuses 0)\n"
                         "  --tag TAG                RwX (default), RwI or RwP\n"
                         "  --flags N                the model's flags (default 1: bit 0 enables it; the engine draws\n"
                         "                           no instance of a model without it)\n"
                         , ObjectRecordBuilder::GetUsage());
    // Each group of options supplies its own help text, so a new option is described where it is
    // handled and not here.
    std::fprintf(stderr, "%s%s%s%s", ObjectRecordOptions::GetUsage(), Quorin::Tools::ObjectBodyOptions::GetUsage(),
                 Quorin::Tools::ObjectPlacementOptions::GetUsage(), Quorin::Tools::ObjectAnimationOptions::GetUsage());
    std::fprintf(stderr, "An argument @file reads further options from the file, an option and its value a line; '#' starts a comment.\n");
    std::fputs(Quorin::Tools::GivenOnce::DescribeRepeating(ObjectRecordDescription::GetRepeatingOptions()).c_str(), stderr);
    std::fputs("  (--body-setting and --animation-setting once a key; an object's other options once an object; --child,\n"
               "  --up and --record-version as often as needed)\n", stderr);
    return kExitUsage;
}


// The model and the objects from its template down to the current one.
struct Builder
{
    // The records work on oModel.oTemplate itself: main writes that object, and Apply is never
    // handed the model again. A Builder is therefore used in place, by reference, and not copied.
    Builder() { oRecords.Start(oModel.oTemplate); }

    ObjectModelDescription oModel;
    ObjectRecordBuilder oRecords;
    // Watches the three options of the model only; the options of the records pass to oRecords
    // without being noted here.
    Quorin::Tools::GivenOnce oGiven;

    // Takes the model's own options and hands every other one to the records, whose answer then
    // decides whether the option is known.
    bool ApplyModel(const std::string& option, const std::string& value)
    {
        // The name is tested before Take, so that an option of an object, which may rightly come
        // again for the next object, is not counted as given twice.
        if ((option == "--version" || option == "--tag" || option == "--flags") && !oGiven.Take(option, value))
            return false;
        if (option == "--version")
            return ToolArguments::ParseNumber(value, oModel.iVersion, uint8(1), ObjectModel::kVersion);
        if (option == "--tag")
            return ToolArguments::ParseFileTag(value, oModel.sTag);
        if (option == "--flags")
            return ToolArguments::ParseNumber(value, oModel.iFlags);
        return oRecords.Apply(option, value);
    }
};
}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qelmodel");
    if (argc < 3)
        return Usage();
    // After the next check there are just two cases, so a false modelFile can stand for "record"
    // further down.
    const bool modelFile = std::strcmp(argv[1], "model") == 0;
    if (!modelFile && std::strcmp(argv[1], "record") != 0)
        return Usage();
    std::vector<std::string> arguments;
    // Options start at index 3, behind the mode and the output path.
    if (!ToolArguments::Collect(argc, argv, 3, "qelmodel", arguments))
        return kExitFailure;
    Builder builder;
    // The options apply strictly in order, as each record option concerns the object that is
    // current at that point.
    if (!ToolArguments::ApplyPairs(arguments, "qelmodel", [&builder](const std::string& option, const std::string& value) { return builder.ApplyModel(option, value); }))
        return Usage();
    // Runs after the last option, when the tree of objects can no longer change, and before either
    // writer, so that a record that cannot be completed leaves no file written.
    if (!ObjectRecordBuilder::Complete(builder.oModel.oTemplate))
        return kExitFailure;
    if (modelFile)
        return ObjectModelWriter::WriteToFile(builder.oModel, argv[2]) ? 0 : kExitFailure;
    // Only the template goes into the section; the version, tag and flags of the model belong to
    // the model file and have no part in this output.
    return WriterOutput::ToFile(&ObjectRecordWriter::WriteSection, builder.oModel.oTemplate, argv[2], "object record") ? 0 : kExitFailure;
}
