/*
 * Builds an AI model resource from a source folder and saves it with its scripts. Read checks the
 * model's name, creates the model and passes it through the manifest, function, state and handler
 * readers in that order, stopping at the first failure. The script readers list a folder, claim
 * each member name in one shared table, compile the code and hand it to the model, while a scope
 * guard drops their own reference. The initial state is applied last, because the manifest names
 * it before the states exist. Write saves the model file and then the scripts; Build joins the two
 * and releases the model.
 */
#include "Tools/AI/AIModelSource.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/AI/AIVariableSource.h"
#include "Tools/AI/LuaChunkCompiler.h"
#include "Tools/Common/ToolArguments.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Quorin::Tools
{
using namespace Quorin::EngineCore;

namespace
{
// Indexed by handler number, which is also the handler's bit in a state's flags. ReadStates cuts
// the last four characters to get the member's name, so every entry has to end in ".lua".
constexpr const char* kStateHandlerFiles[AIState::kHandlerCount] = {"onEnter.lua", "onLoop.lua", "onLeave.lua"};

// Gives back one script reference when the scope ends, early returns included. A copy would share
// the pointer and release it twice, so it is built in place.
struct ReleaseScript
{
    Script* pScript = nullptr;
    ~ReleaseScript()
    {
        if (pScript)
            pScript->Release();
    }
};

// The whole file, through the tools' regular-file check: a pipe under the name would hold the tool, and
// a folder or a device is no source.
bool ReadText(const String& path, String& text)
{
    std::string bytes;
    text.Empty();
    if (!ToolArguments::ReadFileText(path.GetBuffer(), bytes))
        return false;
    // An empty file is a success with an empty text; only a refused read returns false.
    if (!bytes.empty())
        text.AddData(uint32(bytes.size()), bytes.data());
    return true;
}

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }


// The members the model's scripts define, each with the file that defines it: two files defining one
// member would overwrite each other's code when the model runs.
class Members
{
public:
    // Functions, state handlers and handlers all claim here, so functions/Idle_onEnter.lua clashes
    // with onEnter.lua of the state Idle.
    bool Claim(const String& member, const String& path)
    {
        if (!AIVariableSource::IsLuaName(member.GetBuffer()))
            return Log::ErrorF(LogCategory::kNone, "%s: '%s' is no Lua name (letters, digits and '_', not first a digit, no reserved word)", path.GetBuffer(),
                               member.GetBuffer()),
                   false;
        // emplace leaves an existing entry alone, so on a clash `at` still holds the file that
        // claimed the member first, for the message.
        const auto [at, added] = mPaths.emplace(member.GetBuffer(), path.GetBuffer());
        if (!added)
            return Log::ErrorF(LogCategory::kNone, "%s: defines the member '%s' that %s defines already", path.GetBuffer(), member.GetBuffer(), at->second.c_str()),
                   false;
        return true;
    }

private:
    std::map<std::string, std::string> mPaths;
};

const char* SkipSpaces(const char* at)
{
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')
        ++at;
    return at;
}

// Whether `source` defines `Model.member`, as "function Model.member (" or "Model.member = function".
bool DefinesMember(const String& source, const String& member)
{
    // This is a text search, not a parse, and its answer only decides whether CompileSource goes
    // on to its second check and a warning.
    const char* text = source.GetBuffer();
    const size_t length = member.GetCharCount();
    if (!text || !length)
        return false;
    for (const char* at = std::strstr(text, member.GetBuffer()); at; at = std::strstr(at + 1, member.GetBuffer()))
    {
        // The name has to stand whole after a dot: for onInit, "Guard.onInitAll" fails on the 'A'
        // that follows. Testing `at == text` first keeps at[-1] inside the text.
        if (at == text || at[-1] != '.' || IsNameCharacter(at[length]))
            continue;
        const char* after = SkipSpaces(at + length);
        // The test for a second '=' keeps a comparison such as "Guard.onInit == f" from passing
        // for an assignment.
        if (*after == '=' && after[1] != '=' && std::strncmp(SkipSpaces(after + 1), "function", 8) == 0)
            return true;
        // A '(' follows a call as well as a definition; only the keyword before the model's name
        // tells them apart.
        if (*after != '(')
            continue;
        // Back over the model's name and the spaces before it to the keyword.
        const char* back = at - 1;
        // In "function Guard.onInit(" the member starts at 15 and the dot is at 14; `back` goes to
        // 9, the 'G', then over the space to 8, just past the keyword.
        while (back > text && IsNameCharacter(back[-1]))
            --back;
        while (back > text && (back[-1] == ' ' || back[-1] == '\t'))
            --back;
        // The length test keeps back - 8 inside the text, and back[-9] is read only when a
        // character precedes the keyword; it turns away names such as "myfunction".
        if (back - text >= 8 && std::strncmp(back - 8, "function", 8) == 0 && (back - text == 8 || !IsNameCharacter(back[-9])))
            return true;
    }
    return false;
}

// The script named `scriptName`, from `source` (read from `path`), compiled; null with a log line.
Script* CompileSource(const String& source, const String& path, const String& scriptName, const String& member)
{
    String error, declared;
    Buffer chunk;
    if (!LuaChunkCompiler::Compile(source, scriptName, chunk, error))
    {
        Log::ErrorF(LogCategory::kNone, "%s: %s", path.GetBuffer(), error.GetBuffer());
        return nullptr;
    }
    Resource* resource = nullptr;
    if (!Script::Create(resource))
        return nullptr;
    Script* script = static_cast<Script*>(resource);
    script->SetName(scriptName);
    // The script carries the text as well as the chunk, since WriteScript saves both.
    script->SetText(source);
    if (!script->SetChunk(chunk.GetDataSize(), chunk.GetData()))
    {
        script->Release();
        return nullptr;
    }
    // The runtime finds the code by the member's name: a file that never defines it leaves the member
    // empty. Helpers declared before the handler are fine.
    if (!DefinesMember(source, member) && (!script->GetFunctionName(declared) || !(declared == member)))
        Log::WarningF(LogCategory::kNone, "%s: declares '%s' where '%s' is expected", path.GetBuffer(), declared.GetBuffer(), member.GetBuffer());
    return script;
}

// The script named `scriptName`, from the Lua file at `path`, compiled; null with a log line.
Script* CompileScript(const String& path, const String& scriptName, const String& member)
{
    String source;
    if (!ReadText(path, source))
    {
        // The refusal goes through "%s" so that a '%' in it, from a path for instance, is not read
        // as a format.
        Log::ErrorF(LogCategory::kNone, "%s", ToolArguments::GetRefusal().c_str());
        return nullptr;
    }
    return CompileSource(source, path, scriptName, member);
}

// The engine fetches a state's three scripts whatever its flags say: a handler without code gets one
// that does nothing, so that loading the model finds every script it names.
Script* CompileEmptyHandler(const String& path, const String& modelName, const String& scriptName, const String& member)
{
    // "Enemies/Guard" with the member Idle_onLoop gives "function Guard.Idle_onLoop ( )" and
    // "end". `path` names the absent file and serves only the log messages.
    const uint32 slash = modelName.FindLast("/");
    String source;
    source.Format("function %s.%s ( )\nend\n", slash == kNotFound ? modelName.GetBuffer() : modelName.GetBuffer() + slash + 1, member.GetBuffer());
    return CompileSource(source, path, scriptName, member);
}

// The file names of `folder` that end with `suffix`, without it, in ascending order; false, with a log
// line, for such a name that is no regular file (a folder, a pipe), which would leave the model without it.
bool ListNames(const String& folder, const char* suffix, bool directories, Array<String>& names)
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error code passed, a missing folder gives an empty range, so the functions, states
    // and handlers folders are each optional.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder.GetBuffer(), error))
    {
        const std::string name = entry.path().filename().string();
        // Hidden entries are skipped, and so is a name that is nothing but the suffix, which would
        // leave an empty member name. The empty suffix used for states matches every other name.
        if (name[0] == '.' || !name.ends_with(suffix) || name.size() <= std::strlen(suffix))
            continue;
        if (directories ? !entry.is_directory(error) : !entry.is_regular_file(error))
        {
            // Plain files lying beside the state folders are ignored, whereas a folder called
            // functions/Aim.lua stops the build.
            if (directories)
                continue;
            Log::ErrorF(LogCategory::kNone, "%s/%s: is not a regular file (a folder, a pipe or a device), and the model would be written without it",
                        folder.GetBuffer(), name.c_str());
            return false;
        }
        found.push_back(name.substr(0, name.size() - std::strlen(suffix)));
    }
    // Directory order is unspecified; sorting adds functions, states and handlers to the model in
    // the same order on every run.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found)
        names.Add(String(name.c_str()));
    return true;
}

// Adds the declared variables to the model but only hands back the initial state's name, since no
// state has been added yet. A folder without model.txt is accepted and leaves both as they were.
bool ReadManifest(const String& folder, AIModel& model, String& initialState)
{
    String path(folder);
    path += "/model.txt";
    String text;
    if (!FileUtils::FileExists(path))
        return true;
    if (!ReadText(path, text))
    {
        Log::ErrorF(LogCategory::kNone, "%s", ToolArguments::GetRefusal().c_str());
        return false;
    }
    uint32 lineNumber = 0;
    // `line` points into `text`, which must stay unchanged during the loop. The last line may end
    // without a newline, and blank lines count too, so the logged number matches the file.
    for (const char* line = text.GetBuffer(); *line;)
    {
        const char* end = std::strchr(line, '\n');
        String current;
        current.AddData(uint32(end ? end - line : std::strlen(line)), line);
        line = end ? end + 1 : line + std::strlen(line);
        ++lineNumber;
        // A '#' inside a quoted text is the text's.
        const size_t comment = AIVariableSource::FindComment(current.GetBuffer());
        if (comment != std::string::npos)
            current.RemoveData(uint32(comment), current.GetCharCount() - uint32(comment));
        // Trimming comes after the comment is cut, so the blanks before a '#' go as well. The '\r'
        // is dropped so that a file with CRLF line ends reads the same.
        current.TrimLeft(" \t").TrimRight(" \t\r");
        if (current.IsEmpty())
            continue;
        AIVariableTemplate variable;
        String name;
        bool ok = false;
        // Clears the reason an earlier call left, so that the one logged below belongs to this
        // line.
        ToolArguments::ClearRefusal();
        // Cut from a std::string: gcc takes an empty String's buffer for a one-byte constant and warns.
        const std::string declaration(current.GetBuffer());
        // The offsets 9 and 8 are the lengths of "variable " and "initial ", space included. The
        // keyword needs that space: after trimming, a bare "variable" falls to the last branch. A
        // second 'initial' line is refused, and so is a variable the model does not add.
        if (declaration.starts_with("variable "))
            ok = AIVariableSource::Parse(declaration.c_str() + 9, name, variable) &&
                 (model.AddVariable(name, variable) || ToolArguments::Refuse("the variable '%s' is declared already", name.GetBuffer()));
        else if (declaration.starts_with("initial "))
            ok = (initialState.IsEmpty() || ToolArguments::Refuse("the initial state is '%s' already", initialState.GetBuffer())) &&
                 (initialState = declaration.c_str() + 8, true);
        else
            ToolArguments::Refuse("a line is 'variable NAME TYPE [VALUE]' or 'initial STATE'");
        if (!ok)
        {
            Log::ErrorF(LogCategory::kNone, "%s:%u: bad line '%s': %s", path.GetBuffer(), lineNumber, current.GetBuffer(),
                        ToolArguments::GetRefusal().c_str());
            return false;
        }
    }
    return true;
}

// Claims each name before compiling, so a clash is reported without compiling the second file.
bool ReadFunctions(const String& folder, AIModel& model, Members& members)
{
    Array<String> names;
    if (!ListNames(String(folder) += "/functions", ".lua", false, names))
        return false;
    String scriptName, path;
    for (const String& name : names)
    {
        AIModel::BuildFunctionScriptName(scriptName, model.GetName(), name);
        path.Format("%s/functions/%s.lua", folder.GetBuffer(), name.GetBuffer());
        if (!members.Claim(name, path))
            return false;
        // The guard drops the creation reference at the end of each pass, so the model has to hold
        // its own by then.
        ReleaseScript script{CompileScript(path, scriptName, name)};
        if (!script.pScript || !model.AddFunction(name, script.pScript))
            return false;
    }
    return true;
}

// Adds one state per subfolder, with a script in every handler slot whether or not its file
// exists.
bool ReadStates(const String& folder, AIModel& model, Members& members)
{
    Array<String> names;
    if (!ListNames(String(folder) += "/states", "", true, names))
        return false;
    String scriptName, path, member;
    for (const String& name : names)
    {
        // The guards own the references and `held` is the plain array AddState takes. When a later
        // handler fails, the scripts compiled before it for this state are released on return.
        ReleaseScript scripts[AIState::kHandlerCount];
        Script* held[AIState::kHandlerCount] = {};
        uint8 flags = 0;
        for (uint32 h = 0; h < AIState::kHandlerCount; ++h)
        {
            path.Format("%s/states/%s/%s", folder.GetBuffer(), name.GetBuffer(), kStateHandlerFiles[h]);
            AIModel::BuildStateScriptName(scriptName, model.GetName(), name, h);
            // Minus 4 drops ".lua": onEnter.lua has 11 characters, 7 are printed, and the state
            // Idle gives Idle_onEnter.
            member.Format("%s_%.*s", name.GetBuffer(), int(std::strlen(kStateHandlerFiles[h]) - 4), kStateHandlerFiles[h]);
            // Claimed even when the file is absent, because the empty handler defines the same
            // member.
            if (!members.Claim(member, path))
                return false;
            const bool code = FileUtils::FileExists(path);
            // A set bit marks a handler without code: with only onLoop.lua present, bits 0 and 2
            // are set and `flags` is 5.
            flags |= code ? 0 : uint8(1u << h);
            held[h] = scripts[h].pScript =
                code ? CompileScript(path, scriptName, member) : CompileEmptyHandler(path, model.GetName(), scriptName, member);
            if (!held[h])
                return false;
        }
        if (!model.AddState(name, held, flags))
            return false;
    }
    return true;
}

// Takes the same steps as ReadFunctions, except that the model also gets a flag telling the two
// kinds of handler apart.
bool ReadHandlers(const String& folder, AIModel& model, Members& members)
{
    Array<String> names;
    if (!ListNames(String(folder) += "/handlers", ".lua", false, names))
        return false;
    String scriptName, path;
    for (const String& name : names)
    {
        AIModel::BuildHandlerScriptName(scriptName, model.GetName(), name);
        path.Format("%s/handlers/%s.lua", folder.GetBuffer(), name.GetBuffer());
        if (!members.Claim(name, path))
            return false;
        ReleaseScript script{CompileScript(path, scriptName, name)};
        if (!script.pScript)
            return false;
        // Any name that is not built in gets the user flag, so a misspelt built-in name is passed
        // on as a user handler.
        if (!model.AddScriptHandler(name, script.pScript, AIModel::IsBuiltInHandlerName(name) ? 0 : AIHandler::kFlagUser))
            return false;
    }
    return true;
}

// Saves the chunk first and the text second under the same name; if the chunk fails, no text is
// written.
bool WriteScript(const Script* script, const String& root)
{
    String path;
    ResourceFactory::BuildNamedFilePath(path, root, script->GetName(), Script::kResourceType, "lub");
    FileUtils::CreateDirectory(path.GetDirectory(false, true));
    if (!script->SaveChunk(path))
        return false;
    // Swaps the last letter, so Guard_Handler_onInit.lub becomes Guard_Handler_onInit.lua beside
    // it.
    path.RemoveData(path.GetCharCount() - 1, 1) += 'a';
    return const_cast<Script*>(script)->Save(path);
}
}

// The caller has to release the returned model, as Build does. On a failure after its creation the
// model is released here and null is returned.
AIModel* AIModelSource::Read(const String& folder, const String& modelName)
{
    if (!FileUtils::DirectoryExists(folder))
    {
        Log::ErrorF(LogCategory::kNone, "%s: no such model folder", folder.GetBuffer());
        return nullptr;
    }
    // The scripts define their members on the model's own name, the last part of its full one.
    const uint32 slash = modelName.FindLast("/");
    const char* bare = slash == kNotFound ? modelName.GetBuffer() : modelName.GetBuffer() + slash + 1;
    if (!AIVariableSource::IsLuaName(bare))
    {
        Log::ErrorF(LogCategory::kNone, "%s: the model's name '%s' is no Lua name (letters, digits and '_', not first a digit, no reserved word)",
                    folder.GetBuffer(), bare);
        return nullptr;
    }
    Resource* resource = nullptr;
    if (!AIModel::Create(resource))
        return nullptr;
    AIModel* model = static_cast<AIModel*>(resource);
    // Named before the readers run, since they build the script names from model.GetName().
    model->SetName(modelName);
    String initialState;
    Members members;
    if (!ReadManifest(folder, *model, initialState) || !ReadFunctions(folder, *model, members) || !ReadStates(folder, *model, members) ||
        !ReadHandlers(folder, *model, members))
    {
        model->Release();
        return nullptr;
    }
    model->SetInitialState(initialState);
    // The model's getter is the test: a name was given but GetInitialState is empty, so no state
    // matched. Without an 'initial' line the check passes.
    if (!initialState.IsEmpty() && model->GetInitialState().IsEmpty())
    {
        Log::ErrorF(LogCategory::kNone, "%s: the initial state '%s' is not among the states", folder.GetBuffer(), initialState.GetBuffer());
        model->Release();
        return nullptr;
    }
    return model;
}

// Returns before any script is written when the model file cannot be saved.
bool AIModelSource::Write(AIModel& model, const String& root)
{
    String path;
    ResourceFactory::BuildNamedFilePath(path, root, model.GetName(), AIModel::kResourceType, "aim");
    FileUtils::CreateDirectory(path.GetDirectory(false, true));
    if (!model.Save(path))
        return false;
    Array<Script*, kMemoryTagAI> scripts;
    model.CollectScripts(scripts);
    // The engine fetches a state's three scripts, those of handlers without code too.
    const AIModel::StateTable& states = model.GetStates();
    // The Find test keeps a script that CollectScripts already returned from being written twice.
    for (uint32 i = 0; i < states.GetCount(); ++i)
        for (Script* script : states.GetAt(i).apScripts)
            if (script && scripts.Find(script) == kNotFound)
                scripts.Add(script);
    bool written = true;
    // WriteScript stands left of && so that each script is tried even after one has failed; one
    // failure makes the result false.
    for (const Script* script : scripts)
        written = WriteScript(script, root) && written;
    return written;
}

// The model is released only after Write, which works with the scripts it holds, and whether or
// not the writing succeeded.
bool AIModelSource::Build(const String& folder, const String& modelName, const String& root)
{
    AIModel* model = Read(folder, modelName);
    if (!model)
        return false;
    const bool written = Write(*model, root);
    model->Release();
    return written;
}
}
