// qelai: compiles folders of Lua sources into AI models ("aim") and their scripts ("lub", "lua").

#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "Tools/AI/AIModelSource.h"
#include "Tools/Common/ToolArguments.h"

#include <cstdio>
#include <cstring>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using Quorin::Tools::ToolArguments;

// Builds one AI model from each model folder on the command line, in the order given, through
// AIModelSource::Build. The arguments are walked once, so a --prefix holds for the folders after
// it until the next one. The resource factory and root path are registered in CoreServices before
// the first build, and both point at locals of main. The first refused argument or failed build
// ends the run, and main does not remove the models built before it.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fprintf(stderr, "usage: qelai <output folder> [--prefix FOLDER/] <model folder>...\n"
                         "  Each model folder (named after its model) holds model.txt, functions/NAME.lua,\n"
                         "  states/NAME/onEnter.lua|onLoop.lua|onLeave.lua and handlers/NAME.lua. The model and\n"
                         "  its scripts are written where the engine loads them: <output folder>/Resources/AIModels\n"
                         "  and Resources/Scripts, behind the model's folder when it has one.\n"
                         "  --prefix puts the following models in a folder of models (\"Enemies/\", ending in '/'), inside the\n"
                         "  output folder (given again, it changes the folder for the models after it). A model is given\n"
                         "  once; its name (the folder's) and every function, state and handler name are Lua names, and no\n"
                         "  two files define one member (a function 'Idle_onLoop' and\n"
                         "  the state Idle's onLoop); model.txt names one initial state.\n"
                         "  A state without a handler's file gets a script that does nothing, flagged as having no code.\n"
                         "  model.txt declares 'variable NAME TYPE [VALUE]' and 'initial STATE' lines (see docs/Tools.md);\n"
                         "  a line the engine would read otherwise is refused with its line number and why.\n"
                         "  An XML variable may name an XML template of the output folder.\n");
    return kExitUsage;
}

}

int main(int argc, char** argv)
{
    ToolArguments::PrintLogUnder("qelai");
    // At least an output folder and one further argument are needed; whether that argument is a
    // model shows only at the end.
    if (argc < 3)
        return Usage();
    // Root names get the ending slash if it is missing, so "out" and "out/" mean the same folder.
    String root(argv[1]);
    if (!root.EndsWith("/"))
        root += "/";
    // XML variables may name templates: they are looked for in the output folder, where the game's
    // resources gather.
    ResourceFactory factory;
    factory.SetCreateFunction(XMLTemplate::kResourceType, &XMLTemplate::Create);
    // CoreServices gets the addresses of these locals, so they must stay alive for as long as
    // models are built.
    CoreServices::SetResourceFactory(&factory);
    CoreServices::SetRootPath(&root);
    String prefix;
    Array<String> written;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--prefix") == 0)
        {
            // The value is consumed here by moving i on, so the loop does not take it for a model
            // folder. An empty value is accepted and puts the following models back at the top
            // level.
            if (++i >= argc)
                return Usage();
            prefix = argv[i];
            // The prefix is a folder: without its '/' it would run into the model's name.
            if (!prefix.IsEmpty() && !prefix.EndsWith("/"))
            {
                std::fprintf(stderr, "qelai: bad option '--prefix %s': a prefix is a folder ending in '/' (\"%s/\")\n", argv[i], argv[i]);
                return kExitUsage;
            }
            continue;
        }
        if (std::strncmp(argv[i], "--", 2) == 0)
        {
            std::fprintf(stderr, "qelai: unknown option '%s'\n", argv[i]);
            return kExitUsage;
        }
        String folder(argv[i]);
        // "src/Guard/" must give the name "Guard": with its ending slash kept, the part after the
        // last slash would be empty.
        folder.TrimRight("/");
        const uint32 slash = folder.FindLast("/");
        // With the prefix "Enemies/", the folder "src/Guard" gives "Enemies/Guard"; a folder
        // without a slash is its own name.
        String name(prefix);
        name += slash == kNotFound ? folder.GetBuffer() : folder.GetBuffer() + slash + 1;
        // The name places the model and its scripts: it must stay inside the output folder.
        if (!FileUtils::IsConfinedPath(name))
        {
            std::fprintf(stderr, "qelai: bad option '--prefix %s': the model '%s' would be written outside the output folder\n", prefix.GetBuffer(),
                         name.GetBuffer());
            return kExitUsage;
        }
        // A second model of one name would overwrite the first.
        if (written.Find(name) != kNotFound)
        {
            std::fprintf(stderr, "qelai: the model '%s' is given twice\n", name.GetBuffer());
            return kExitUsage;
        }
        // The name is kept with its prefix, so "Guard" and "Enemies/Guard" can both be built in
        // one run.
        written.Add(name);
        if (!Quorin::Tools::AIModelSource::Build(folder, name, root))
        {
            std::fprintf(stderr, "qelai: model '%s' not written\n", name.GetBuffer());
            return kExitFailure;
        }
    }
    // Arguments made of prefixes alone get this far with no model built, which counts as wrong
    // usage.
    return written.GetCount() ? 0 : Usage();
}
