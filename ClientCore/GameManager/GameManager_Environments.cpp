// The player environments of `GameManager`: the environment server's requests, ".kxs" files in the
// saves folder, and viewport saves.
#include "ClientCore/GameManager/GameManager.h"

#include "ClientCore/GameManager/EnvironmentPayload.h"
#include "ClientCore/Messaging/MessageBuilder.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <sys/stat.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The first byte of an environment file tells the form of its payload. Saves write the binary form
// only; a load treats every value but this one as binary.
constexpr uint8 kPayloadXML = 1;
constexpr uint8 kPayloadBinary = 2;
// One byte for the form and four for the size of the payload before compression.
constexpr uint32 kFileHeaderSize = 5;
// zlib expands at most about 1032 times; a stored size beyond that (or past this cap) is a lie.
constexpr uint64 kMaxExpansion = 1032;
// 64 MiB, or 67108864 bytes, of uncompressed payload. Saving and loading test the same limit, so a
// save is not written that a load would refuse for its size.
constexpr uint64 kMaxPayloadSize = 64u << 20;
// Load states of environment variables.
constexpr uint16 kStateLoaded = 0;
constexpr uint16 kStateNotLoaded = 1;
// Set on the selected variables when a load begins. A local load settles them before it returns,
// while a request to a server leaves them in this state.
constexpr uint16 kStatePending = 2;

bool Matches(const String& name, const String* filter)
{
    if (!filter)
        return true;
    // Only a "*" makes the filter a pattern: "hp*" selects "hpMax", while "hp" selects just the
    // variable of that name.
    return filter->FindFirst("*") != kNotFound ? name.WildcardMatch(filter->GetBuffer()) : name == *filter;
}

// The binary payload of the selected variables of a table, for the file `name`; empty when none is
// selected. False, with nothing built and the reason logged, when it would be larger than a load
// accepts (a save that could never be read back must not replace the file) or its memory is refused
// (a running script's save counts against its scripts' limit).
template <typename Table>
bool WritePayload(Buffer& out, const Table& table, const String* filter, const String& name)
{
    uint32 count = 0;
    // Starts at 4 for the count that leads the payload. With a single number named "hp", which
    // takes 12 bytes, the total is 16.
    uint64 size = 4;
    for (uint32 i = 0; i < table.GetCount(); ++i)
        if (Matches(table.GetKeyAt(i), filter))
        {
            ++count;
            size += EnvironmentPayload::MeasureVariable(table.GetKeyAt(i), table.GetAt(i));
        }
    if (size > kMaxPayloadSize)
    {
        Log::WarningF(LogCategory::kEnvironment, "Refused to write local player environment %s: larger than the %u bytes a save may hold.", name.GetBuffer(),
                      uint32(kMaxPayloadSize));
        return false;
    }
    // The buffer stays empty, which `WriteLocalEnvironment` takes as the order to delete the file.
    if (!count)
        return true;
    // All the room is taken before the first byte is written, because the writers do not check
    // each addition. The limit above also keeps the size within the 32 bits of this cast.
    if (!out.Reserve(uint32(size)))
    {
        Log::WarningF(LogCategory::kEnvironment, "Did not write local player environment %s: not enough memory for its %llu bytes; the file stays as it was.",
                      name.GetBuffer(), static_cast<unsigned long long>(size));
        return false;
    }
    EnvironmentPayload::WriteCount(out, count);
    // Selects with the same test as the first pass. The count already written and the room
    // reserved hold only if both passes pick the same variables.
    for (uint32 i = 0; i < table.GetCount(); ++i)
        if (Matches(table.GetKeyAt(i), filter))
            EnvironmentPayload::WriteVariable(out, table.GetKeyAt(i), table.GetAt(i));
    return true;
}

String ValueText(const AIVariable& value)
{
    String text;
    switch (value.GetType())
    {
    // Printed with six decimals, so 1.5 is sent as "1.500000". Tables, objects and XML values have
    // no text here and give an empty one.
    case AIVariable::kTypeNumber: text.Format("%f", double(value.GetNumberValue())); break;
    case AIVariable::kTypeString: text = value.GetStringValue(); break;
    case AIVariable::kTypeBoolean: text = value.GetBooleanValue() ? "true" : "false"; break;
    default: break;
    }
    return text;
}

// Variables still waiting for a load that ends here are not loaded.
template <typename Table>
void EndPending(Table& variables)
{
    for (uint32 i = 0; i < variables.GetCount(); ++i)
        if (variables.GetAt(i).GetStatus() == kStatePending)
            variables.GetAt(i).SetStatus(kStateNotLoaded);
}

String Decimal(uint32 value)
{
    String text;
    text.Format("%u", value);
    return text;
}

// The elements that hold the variables of an XML payload.
const XMLNode* XMLVariables(const XMLObject& document)
{
    // A child of the root is preferred to the root itself, and "VE" to "Environnement". The node
    // returned belongs to the document and is valid only as long as that lives.
    const XMLNode* root = document.GetRootElement();
    if (!root)
        return nullptr;
    if (const XMLNode* element = root->GetFirstChild("VE"))
        return element;
    if (const XMLNode* element = root->GetFirstChild("Environnement"))
        return element;
    return root->GetName() == "VE" || root->GetName() == "Environnement" ? root : nullptr;
}

// A selected server's entry when it has a URL.
ServerInfos* ServerWithURL(ServerInfos* server) { return server && !server->sURL.IsEmpty() ? server : nullptr; }
}

bool GameManager::PrepareSavesFolder()
{
    // A failed creation is tried again at the next call. `SetGame` and a change of a user's ID
    // clear the flag, so the folder is then ensured once more.
    if (!bSavesFolderReady)
        bSavesFolderReady = FileUtils::CreateDirectoryAt(FileUtils::kLocationSaves, sSavesFolder);
    return bSavesFolderReady;
}

String GameManager::LocalPath(const String& name, const char* extension) const
{
    // An empty result is the refusal that callers test for. The saves folder itself is empty until
    // a game has been set.
    if (!FileUtils::IsConfinedPath(name) || sSavesFolder.IsEmpty())
    {
        Log::WarningF(LogCategory::kEnvironment, "Refused the save name %s: it would leave the saves folder", name.GetBuffer());
        return String();
    }
    // For the game identifier 0x1A2B, the name "save1" and the extension ".kxs", the path ends in
    // "Saves/00001a2b/save1.kxs".
    String path(sSavesFolder);
    path += "/";
    path += name;
    path += extension;
    return path;
}

String GameManager::EnvironmentPath(const String& name) const
{
    // The name, from a script, is the file's own name: it names no other folder and no hidden file.
    if (!FileUtils::IsPlainFileName(name))
    {
        Log::WarningF(LogCategory::kEnvironment, "Refused the player environment name %s: it is no plain file name", name.GetBuffer());
        return String();
    }
    return LocalPath(name, ".kxs");
}

void GameManager::ClaimSharedEnvironment(const String& name, const String& path)
{
    // Saves made before each game had its own folder lay in one folder for all: the first game that
    // asks for such a name takes the file into its own folder, so it is read once and by one game.
    String shared(Kernel::GetInstance()->GetRootPath());
    // The name goes into the path unchecked here, so the caller must have passed it through
    // `EnvironmentPath` first, as `LoadLocalEnvironment` does.
    shared += "Saves/";
    shared += name;
    shared += ".kxs";
    struct stat status{};
    // The game's own file takes precedence over a shared one. `lstat` does not follow symbolic
    // links, so a link fails the regular-file test just as a folder does.
    if (FileUtils::FileExists(path) || ::lstat(shared.GetBuffer(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (std::rename(shared.GetBuffer(), path.GetBuffer()) == 0)
        Log::MessageF(LogCategory::kEnvironment, "Moved the shared player environment %s to %s.", shared.GetBuffer(), path.GetBuffer());
    else
        Log::WarningF(LogCategory::kEnvironment, "Failed to move the shared player environment %s to %s.", shared.GetBuffer(), path.GetBuffer());
}

bool GameManager::LoadLocalEnvironment(const String& name)
{
    PrepareSavesFolder();
    const String first = EnvironmentPath(name);
    if (first.IsEmpty())
        return false;
    // A second place to read from. Saves go to the first path only, so once the environment is
    // saved the copy there is the one found.
    String second(Kernel::GetInstance()->GetRootPath());
    second += ".saves/";
    second += sGameIdentifier;
    second += "/";
    second += name;
    second += ".kxs";
    // Done before the first read, so that a file just moved is found by it.
    ClaimSharedEnvironment(name, first);
    Buffer bytes;
    const String* path = &first;
    if (!FileUtils::ReadFileToBuffer(FileUtils::kLocationSaves, first, bytes))
    {
        path = &second;
        // Drops whatever the failed read may have left before the second attempt.
        bytes.SetDataSize(0);
        if (!FileUtils::ReadFileToBuffer(FileUtils::kLocationSaves, second, bytes))
        {
            Log::WarningF(LogCategory::kEnvironment, "Failed to load local player environment %s.", second.GetBuffer());
            return false;
        }
    }

    const uint8* data = bytes.GetData();
    // A file with nothing after its header counts as 0 compressed bytes. The next line then does
    // not touch the header, which a shorter file would not even have.
    const uint32 compressed = bytes.GetDataSize() > kFileHeaderSize ? bytes.GetDataSize() - kFileHeaderSize : 0;
    const uint32 stored = compressed ? uint32(data[1]) | uint32(data[2]) << 8 | uint32(data[3]) << 16 | uint32(data[4]) << 24 : 0;
    Buffer payload;
    // Goes into the decompression as the room for its output and comes back as the number of bytes
    // produced, which becomes the payload's size.
    uint32 produced = stored;
    // The stored size is checked against what the compressed bytes can expand to before any room
    // is taken for it; one byte more for the terminator of an XML text.
    const bool sane = compressed && stored && uint64(stored) <= uint64(compressed) * kMaxExpansion && stored <= kMaxPayloadSize;
    // The order matters: room is reserved only for a size that passed the check, and the data size
    // is set only after the bytes are there. By that check, 100 compressed bytes can claim at most
    // 103200.
    if (!sane || !payload.Reserve(stored + 1) ||
        !Compression::ZlibUncompress(data + kFileHeaderSize, compressed, payload.GetData(), &produced) || !payload.SetDataSize(produced))
    {
        Log::WarningF(LogCategory::kEnvironment, "Corrupted local player environment %s.", path->GetBuffer());
        return false;
    }

    // Emptied only now, so a file that is missing or does not decompress leaves the table as it
    // was.
    oEnvironmentTable.RemoveAll();
    bool read = true;
    if (data[0] == kPayloadXML)
    {
        // The parser takes a terminated text; this byte fills the extra one reserved above.
        payload.AddData(1, "");
        XMLObject document;
        const XMLNode* variables = MessageParser::ParseXML(document, reinterpret_cast<const char*>(payload.GetData())) ? XMLVariables(document) : nullptr;
        for (uint32 i = 0; variables && i < variables->GetChildCount(); ++i)
        {
            AIVariable value;
            const String variableName = MessageParser::ReadVariableXML(value, variables->GetChildAt(i));
            // An element that yields no name has nothing to be stored under and is skipped.
            if (variableName.IsEmpty())
                continue;
            EnvironmentPayload::Store(oEnvironmentTable, variableName, value);
        }
    }
    else
        read = EnvironmentPayload::Read(payload.GetData(), payload.GetDataSize(), oEnvironmentTable);
    if (!read)
    {
        // `Read` keeps what it got before it failed. Dropping it prevents half an environment from
        // being applied to a user or saved back.
        oEnvironmentTable.RemoveAll();
        Log::WarningF(LogCategory::kEnvironment, "Corrupted local player environment %s.", path->GetBuffer());
        return false;
    }
    Log::MessageF(LogCategory::kEnvironment, "Loaded local player environment %s.", path->GetBuffer());
    return true;
}

bool GameManager::WriteLocalEnvironment(const String& name, const Buffer& payload)
{
    PrepareSavesFolder();
    const String path = EnvironmentPath(name);
    if (path.IsEmpty())
        return false;
    // Nothing to store means no file. The result is true whether or not there was one to delete.
    if (!payload.GetDataSize())
    {
        FileUtils::DeleteFile(FileUtils::kLocationSaves, path);
        return true;
    }
    const uint32 size = payload.GetDataSize();
    // Room for data that does not compress, which zlib can make slightly larger: 10000 bytes get
    // 10000 + 10 + 32 = 10042.
    const uint64 capacity = uint64(size) + size / 1000 + 32;
    Buffer file;
    uint32 produced = uint32(capacity);
    // The range test comes first, because the sums after it are made in 32 bits and could
    // otherwise wrap to a small buffer.
    if (capacity > 0xFFFFFFFFull - kFileHeaderSize || !file.Reserve(uint32(capacity) + kFileHeaderSize) ||
        !file.SetDataSize(uint32(capacity) + kFileHeaderSize))
    {
        Log::WarningF(LogCategory::kEnvironment, "Did not write local player environment %s: not enough memory for its %llu bytes; the file stays as it was.",
                      name.GetBuffer(), static_cast<unsigned long long>(capacity + kFileHeaderSize));
        return false;
    }
    // The compressed bytes go straight to their place behind the header, which is filled in
    // afterwards. `produced` goes in as the room and comes back as the size used.
    if (!Compression::ZlibCompress(payload.GetData(), size, file.GetData() + kFileHeaderSize, &produced))
    {
        Log::WarningF(LogCategory::kEnvironment, "Failed to compress local player environment %s.", path.GetBuffer());
        return false;
    }
    // Holds the size before compression, lowest byte first: a payload of 300 bytes gives 2, 44, 1,
    // 0, 0. A load needs it to reserve its buffer.
    const uint8 header[kFileHeaderSize] = {kPayloadBinary, uint8(size), uint8(size >> 8), uint8(size >> 16), uint8(size >> 24)};
    file.SetDataAt(kFileHeaderSize, header, 0);
    // Cuts the buffer from the worst case to what was really produced, so that no unused bytes
    // reach the file.
    file.SetDataSize(produced + kFileHeaderSize);
    if (!FileUtils::WriteFileFromBuffer(FileUtils::kLocationSaves, path, file))
    {
        Log::WarningF(LogCategory::kEnvironment, "Failed to write local player environment %s.", path.GetBuffer());
        return false;
    }
    Log::MessageF(LogCategory::kEnvironment, "Wrote local player environment %s.", path.GetBuffer());
    return true;
}

bool GameManager::DeleteLocalEnvironment(const String& name)
{
    if (pNetworkManager && ServerWithURL(pNetworkManager->GetNetworkInfos().GetDataServer()))
        return false;
    const String path = EnvironmentPath(name);
    // A file that could not be deleted gives the same false as a refused name.
    if (path.IsEmpty() || !FileUtils::DeleteFile(FileUtils::kLocationSaves, path))
        return false;
    Log::MessageF(LogCategory::kEnvironment, "Deleted local player environment %s.", path.GetBuffer());
    return true;
}

bool GameManager::PostToEnvironmentServer(const Buffer& form, bool load)
{
    ServerInfos* server = pNetworkManager ? ServerWithURL(pNetworkManager->GetNetworkInfos().GetEnvironmentServer()) : nullptr;
    if (!server)
        return false;
    // The true below says only that there is a server with a URL, not that a request was sent or
    // has succeeded.
    if (pTransfers)
    {
        // Answers to loads are environment documents; saves expect none.
        String body;
        body.AddData(uint32(form.GetDataSize()), reinterpret_cast<const char*>(form.GetData()));
        // Post data stays with the transfers object until it is cleared, so the fields of an
        // earlier request would otherwise go out with this one.
        pTransfers->ClearPostData();
        pTransfers->AddPostData(body);
        pTransfers->CreatePostRequest(server->sURL, server->sCookie, OwnCallbacks(load));
    }
    return true;
}

void GameManager::ApplyEnvironmentTable(GamePlayer* user, const String& name, const String* filter)
{
    user->GetEnvironment().sName = name;
    bool any = false;
    for (uint32 i = 0; i < oEnvironmentTable.GetCount(); ++i)
        if (Matches(oEnvironmentTable.GetKeyAt(i), filter))
            if (AIVariable* stored = user->SetEnvironmentVariable(oEnvironmentTable.GetKeyAt(i), oEnvironmentTable.GetAt(i)))
            {
                // The state is set on the user's own variable, which `SetEnvironmentVariable`
                // returned, and not on the entry of the table.
                stored->SetStatus(kStateLoaded);
                any = true;
            }
    // A complete load that set nothing leaves one nil variable behind, so the environment is not
    // empty after it. A filtered load does not add it.
    if (!filter && !any)
        user->SetEnvironmentVariable("__Dummy__", AIVariable());
}

bool GameManager::LoadEnvironment(GamePlayer* user, const String& name, const String* filter)
{
    if (!user)
        return false;
    // Comes before the server lookup below, so that the choice between server and file rests on
    // the current connections.
    if (pNetworkManager)
        pNetworkManager->UpdateConnections();
    auto& variables = user->GetEnvironment().oVariables;
    if (!filter)
        user->ClearEnvironment();
    // Marked before the source is chosen, so that a variable the load does not supply can be told
    // apart afterwards.
    for (uint32 i = 0; i < variables.GetCount(); ++i)
        if (Matches(variables.GetKeyAt(i), filter))
            variables.GetAt(i).SetStatus(kStatePending);

    NetworkInfos* infos = pNetworkManager ? &pNetworkManager->GetNetworkInfos() : nullptr;
    if (infos && infos->iEnvironmentServer)
    {
        Buffer form;
        // "VAR" is sent only for a filtered load; without it the request is for the whole
        // environment.
        if (MessageBuilder::AddFormValue(form, "ENVNAME", name) && MessageBuilder::AddFormValue(form, "PLAYER", Decimal(user->GetID())) &&
            (!filter || MessageBuilder::AddFormValue(form, "VAR", *filter)))
        {
            // A server without URL loads nothing, and the pending variables wait.
            PostToEnvironmentServer(form, true);
            // True means that the load was handed over, not that it is done: the variables stay
            // pending when this returns.
            return true;
        }
        // Nothing was sent, so no answer can end the pending state of these variables.
        EndPending(variables);
        return false;
    }
    const bool loaded = LoadLocalEnvironment(name);
    if (loaded)
        ApplyEnvironmentTable(user, name, filter);
    // Runs after the table is applied, so only the variables that the file did not supply are
    // still pending. After a failed load that is each one marked above.
    EndPending(variables);
    return loaded;
}

bool GameManager::SaveEnvironment(GamePlayer* user, const String& name, const String* filter)
{
    if (!user)
        return false;
    if (pNetworkManager)
        pNetworkManager->UpdateConnections();
    const auto& variables = user->GetEnvironment().oVariables;
    // A selected server without a URL is passed over here and the save goes to the local file,
    // whereas a load stops at such a server.
    if (pNetworkManager && ServerWithURL(pNetworkManager->GetNetworkInfos().GetEnvironmentServer()))
    {
        Buffer form;
        // The option picks the format: one form field for each variable, or a single field with an
        // XML document. Without a game the form fields are used.
        if (!pGame || pGame->GetOption(kOptionDistantEnvironmentSendMethod))
        {
            // An estimate of 100 bytes for each variable, only to avoid growing the buffer step by
            // step: ten variables reserve 1050 bytes.
            form.Reserve(variables.GetCount() * 100 + 50);
            bool built = MessageBuilder::AddFormValue(form, "SAVE_ENVNAME", name) && MessageBuilder::AddFormValue(form, "SAVE_PLAYER", Decimal(user->GetID()));
            // A variable that is not selected counts as built, so the loop stops early only when a
            // field could not be added.
            for (uint32 i = 0; built && i < variables.GetCount(); ++i)
                built = !Matches(variables.GetKeyAt(i), filter) || MessageBuilder::AddFormValue(form, variables.GetKeyAt(i), ValueText(variables.GetAt(i)));
            if (!built)
                return false;
        }
        else
        {
            Buffer xml;
            const bool built = filter ? MessageBuilder::WriteEnvironmentVariablesXML(user, name, *filter, &xml)
                                      : MessageBuilder::WriteEnvironmentXML(user, name, &xml);
            // The terminator is needed because the XML is passed on below as a plain C string.
            if (!built || !xml.AddData(1, ""))
            {
                Log::Warning(LogCategory::kEnvironment, "fail to build XML Player Environment");
                return false;
            }
            if (!MessageBuilder::AddFormValue(form, "kxm", reinterpret_cast<const char*>(xml.GetData())))
                return false;
        }
        return PostToEnvironmentServer(form, false);
    }

    Buffer payload;
    // A complete save does not read the old file: variables that the user no longer has disappear
    // from it.
    if (!filter)
        return WriteLocalPayload(name, payload, variables);
    // One variable (or pattern) joins what the file already holds.
    oEnvironmentTable.RemoveAll();
    // A file that is there but cannot be read is kept as it is rather than replaced by one variable.
    const String path = EnvironmentPath(name);
    // With no file yet, the load fails without touching the table and the save goes on. Emptying
    // the table beforehand is then what keeps the variables of an earlier environment out of this
    // file. The existence test follows the load because the load may first move a shared file to
    // this path.
    if (path.IsEmpty() || (!LoadLocalEnvironment(name) && FileUtils::FileExists(path)))
    {
        Log::WarningF(LogCategory::kEnvironment, "Did not save into local player environment %s: it cannot be read.", name.GetBuffer());
        return false;
    }
    // With a=1 and b=2 in the file, a user holding a=5 and b=9 and the filter "a", the result is
    // a=5 and b=2.
    for (uint32 i = 0; i < variables.GetCount(); ++i)
        if (Matches(variables.GetKeyAt(i), filter))
            EnvironmentPayload::Store(oEnvironmentTable, variables.GetKeyAt(i), variables.GetAt(i));
    return WriteLocalPayload(name, payload, oEnvironmentTable);
}

template <typename Table>
bool GameManager::WriteLocalPayload(const String& name, Buffer& payload, const Table& table)
{
    // No filter is passed, because the table already holds just what the file should contain. The
    // file is touched only after the whole payload has been built. The buffer must come in empty,
    // since the payload is appended to it.
    return WritePayload(payload, table, nullptr, name) && WriteLocalEnvironment(name, payload);
}

bool GameManager::LoadPlayerEnvironment(GamePlayer* user, const String& name) { return LoadEnvironment(user, name, nullptr); }

bool GameManager::LoadPlayerEnvironmentVariable(GamePlayer* user, const String& name, const String& variable)
{
    return LoadEnvironment(user, name, &variable);
}

bool GameManager::SavePlayerEnvironment(GamePlayer* user, const String& name) { return SaveEnvironment(user, name, nullptr); }

bool GameManager::SavePlayerEnvironmentVariable(GamePlayer* user, const String& name, const String& variable)
{
    return SaveEnvironment(user, name, &variable);
}

bool GameManager::SaveUserFile(const String& fileName, const Buffer& content)
{
    ServerInfos* server = pNetworkManager ? ServerWithURL(pNetworkManager->GetNetworkInfos().GetDataServer()) : nullptr;
    if (server)
    {
        if (pTransfers)
            pTransfers->CreateFilePostRequest(server->sURL, server->sCookie, content, fileName, OwnCallbacks(false));
        // The upload is not waited for, so this does not tell whether the server took the file.
        return true;
    }
    PrepareSavesFolder();
    // The file name brings its own extension. Unlike an environment's name, it need not be a plain
    // file name, only a path that stays inside the saves folder.
    const String path = LocalPath(fileName, "");
    if (path.IsEmpty() || !FileUtils::WriteFileFromBuffer(FileUtils::kLocationSaves, path, content))
        return false;
    Log::MessageF(LogCategory::kEnvironment, "Write local GamePlayerFile %s.", path.GetBuffer());
    return true;
}
}
