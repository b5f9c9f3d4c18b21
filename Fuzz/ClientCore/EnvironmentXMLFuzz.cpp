// Reads arbitrary text as an environment document into a game's users, writes what they then hold
// and reads that back into a second game: the written text always parses and gives the same
// environment, so no value or name can add, drop or change a variable on the way. Nil variables
// are left out on both sides: a document never carries them.
#include "ClientCore/Messaging/MessageBuilder.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HighLevelServices.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "Tools/Game/GameFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using namespace Quorin;
using namespace Quorin::EngineCore;
using ClientCore::MessageBuilder;
using ClientCore::MessageParser;

// Both games get users 0, 1 and 2, so what is written for an ID in the first game can be looked up
// under the same ID in the second.
constexpr uint32 kUserCount = 3;

Buffer gGameFile;
Game* gGames[2] = {};

// Answers any requested path with the one game file built at start-up, so no game is read from
// disk.
bool Serve(String&, Buffer& file, float&, uint32&, uint32&, void*)
{
    return file.AddData(gGameFile.GetDataSize(), gGameFile.GetData());
}

// Changes the user as well as writing it, since nil variables are removed first. The loop runs
// from the last index down, so a removal does not shift entries still to be visited: three
// variables are visited as 2, 1, 0, and an empty table ends the loop at once.
std::string Written(GamePlayer* user)
{
    for (uint32 i = user->GetEnvironment().oVariables.GetCount(); i-- > 0;)
        if (user->GetEnvironment().oVariables.GetAt(i).GetType() == AIVariable::kTypeNil)
            user->UnsetEnvironmentVariableAt(i);
    Buffer out;
    if (!MessageBuilder::WriteEnvironmentXML(user, user->GetEnvironment().sName, &out))
        std::abort();
    // The length is passed explicitly, so a zero byte in the output would not shorten the text
    // being compared.
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetDataSize());
}

// Accepts VE as the root or as a direct child of it. The result is null if there is no root or no
// such child, and the caller passes that on unchanged.
const XMLNode* EnvironmentElement(const XMLObject& document)
{
    const XMLNode* root = document.GetRootElement();
    if (root && root->GetName() != "VE")
        root = root->GetFirstChild("VE");
    return root;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::MuteMessages();
    Log::MuteWarnings();
    if (!HighLevelServices::Install() || !Kernel::GetInstance()->Init(1) ||
        !Tools::GameFileWriter::WriteToBuffer(Tools::GameDescription(), gGameFile))
        std::abort();
    // Must be set before the GetGame calls below, which rely on it for their file.
    File::SetOpenFileCallback(&Serve, nullptr);
    const char* names[2] = {"Source", "Copy"};
    for (uint32 g = 0; g < 2; ++g)
    {
        gGames[g] = Kernel::GetInstance()->GetGameFactory()->GetGame(names[g]);
        // A game that failed to load skips this loop and is caught by the check after it.
        for (uint32 id = 0; gGames[g] && id < kUserCount; ++id)
            if (!gGames[g]->CreatePlayer(id, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID))
                std::abort();
    }
    if (!gGames[0] || !gGames[1])
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy supplies the terminator that the raw input lacks. Parsing takes a C string, so
    // bytes after the first zero byte are not seen.
    const std::string text(reinterpret_cast<const char*>(data), size);
    XMLObject document;
    if (!MessageParser::ParseXML(document, text.c_str()))
        return 0;
    const XMLNode* element = EnvironmentElement(document);
    // The games outlive the input, so both sides are cleared; otherwise variables from an earlier
    // document could hide or cause a difference.
    for (uint32 id = 0; id < kUserCount; ++id)
    {
        gGames[0]->GetPlayer(id)->ClearEnvironment();
        gGames[1]->GetPlayer(id)->ClearEnvironment();
    }
    // The result is ignored: even if the document is refused, whatever the users hold afterwards
    // has to survive the round trip.
    MessageParser::ReadEnvironmentXML(element, gGames[0]);

    for (uint32 id = 0; id < kUserCount; ++id)
    {
        GamePlayer* source = gGames[0]->GetPlayer(id);
        const std::string written = Written(source);
        XMLObject again;
        // The root is passed directly, without the search for VE used on the input, so the written
        // text must have an element at its root that the reader accepts.
        if (!MessageParser::ParseXML(again, written.c_str()) || !MessageParser::ReadEnvironmentXML(again.GetRootElement(), gGames[1]))
            std::abort();
        GamePlayer* copy = gGames[1]->GetPlayer(id);
        // Comparing the two texts covers names, values and their order in one step.
        if (Written(copy) != written)
            std::abort();
    }
    return 0;
}
