#pragma once

#include "ClientCore/Network/CacheTransfers.h"
#include "ClientCore/Network/KXBIN/KXBINGameLink.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Mutex.h"

namespace Quorin::EngineCore
{
class Buffer;
class Game;
class GamePlayer;
class String;
}

namespace Quorin::ClientCore
{
class NetworkManager;

// The client's link to the running game: starts it for the client engine, unmounts the packs when
// it goes, applies the environment documents that the engine hands it, answers the game's player
// environment and viewport-save callbacks, adds, removes and renames the users that the network
// reports, and sends the messages for remote users out through the binary protocol. Main thread,
// but for the three user calls from other threads, which only queue work.
class GameManager final : public KXBINGameLink, public EngineCore::TaggedObject<EngineCore::kMemoryTagNone>
{
public:
    GameManager() = default;
    ~GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    // The network manager's transfers become the game manager's too.
    void SetNetworkManager(NetworkManager* networkManager);
    NetworkManager* GetNetworkManager() const { return pNetworkManager; }
    // The transfers of the environment and data servers' exchanges; null when there is no network.
    void SetTransfers(CacheTransfers* transfers) { pTransfers = transfers; }
    CacheTransfers* GetTransfers() const { return pTransfers; }
    // Installs the environment, viewport and user callbacks into the game and starts it; null
    // forgets the current one.
    void SetGame(EngineCore::Game* game, const EngineCore::String& packURL);
    EngineCore::Game* GetGame() const override { return pGame; }
    uint32 GetGameIdentifier() const override { return iGameIdentifier; }
    EngineCore::Mutex& GetUserLock() override { return oLock; }
    uint32 AssignUserID() override { return ++iLastAssignedUserID; }
    const EngineCore::String& GetGameIdentifierText() const { return sGameIdentifier; }
    const EngineCore::String& GetSavesFolder() const { return sSavesFolder; }
    // Before the game is unloaded: the network forgets it, distant users go, every mounted pack goes.
    void Reset(bool notifyNetwork);
    // A local environment document ("file:/") goes straight to the network configuration reader; any
    // other URL is fetched from the network. False, with a log line, when nothing will arrive: an
    // empty URL, a file that cannot be read or parsed, or a remote URL while there is no network.
    bool LoadEnvironment(const EngineCore::String& url);
    // Once a frame: applies the users the network reported, then the document's first "VE" element,
    // which it clears.
    void Update();
    EngineCore::XMLObject& GetXMLDocument() { return oDocument; }

    // Any thread: a network configuration document (already known to be whole XML), or a failed
    // configuration transfer. Applied by the next `Update` on the main thread.
    void QueueNetworkConfiguration(const EngineCore::String& text);
    void QueueNetworkConfigurationFailure();
    // Main thread: parses the queued documents into the XML document and applies their servers and
    // users; their "VE" element waits for `Update`.
    void ApplyNetworkConfigurations();
    // Whether a configuration transfer failed since the last call: whoever waits for a document
    // learns that none will come, whichever update applied the failure.
    bool TakeConfigurationFailure();

    // A distant user joined (or moved to another scene), left, or was given another ID: carried
    // out at once on the main thread, queued for the next `Update` from any other. A local user that
    // is removed stays; its peers hear that it left.
    void AddRemoteUser(uint32 userID, uint32 sceneID) override;
    void RemoveUser(uint32 userID) override;
    void ChangeUserID(uint32 oldID, uint32 newID) override;

    // The game's message filter: a message for a remote user, or for a scene's users, leaves as a
    // frame of the binary protocol (true) instead of being delivered here.
    bool FilterMessage(const uint8* record);
    void OnUserSceneChanged(EngineCore::GamePlayer* user);
    void OnUserDestroyed(EngineCore::GamePlayer* user);

    // Player environments: the environment server when the network names one, else ".kxs" files in
    // the saves folder.
    bool LoadPlayerEnvironment(EngineCore::GamePlayer* user, const EngineCore::String& name);
    bool LoadPlayerEnvironmentVariable(EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String& variable);
    bool SavePlayerEnvironment(EngineCore::GamePlayer* user, const EngineCore::String& name);
    bool SavePlayerEnvironmentVariable(EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String& variable);
    // Reads the environment's file into the environment table.
    bool LoadLocalEnvironment(const EngineCore::String& name);
    // Writes a binary payload through a temporary file, or deletes the file for an empty payload.
    bool WriteLocalEnvironment(const EngineCore::String& name, const EngineCore::Buffer& payload);
    bool DeleteLocalEnvironment(const EngineCore::String& name);
    // A viewport save: uploaded to the data server when there is one, else written to the saves folder.
    bool SaveUserFile(const EngineCore::String& fileName, const EngineCore::Buffer& content);
    const EngineCore::AIVariable::HashTable& GetEnvironmentTable() const { return oEnvironmentTable; }

private:
    // A user change the network thread asked for.
    struct UserRequest
    {
        enum Kind : uint8
        {
            kAdd,
            kRemove,
            kChangeID
        };
        Kind eKind;
        uint32 iFirst;
        uint32 iSecond;
    };

    void InstallCallbacks(EngineCore::Game* game, bool install);
    void ApplyUserRequests();
    void ApplyUserRequest(const UserRequest& request);
    void QueueOrApply(const UserRequest& request);
    // Asks the server for an id for each additional local user that has no connection yet.
    void RequestUserIDs();
    // The microphone of each local user that diffuses, as audio blocks to the users it chose.
    void SendAudioStreams();
    bool IsNetworkLive() const;
    // Fills the network information from the servers and users of the document just parsed.
    void ApplyNetworkConfiguration();
    void RemoveDistantUsers();
    // The environment file's path; empty, with a log line, for a name that would leave the saves folder.
    EngineCore::String LocalPath(const EngineCore::String& name, const char* extension) const;
    // The ".kxs" file of an environment; empty, with a log line, unless the name is a plain file name.
    EngineCore::String EnvironmentPath(const EngineCore::String& name) const;
    bool PrepareSavesFolder();
    // Moves a save of `name` from the folder all games once shared to `path`, unless `path` exists.
    void ClaimSharedEnvironment(const EngineCore::String& name, const EngineCore::String& path);
    // Sets the user's variables from the environment table, those the filter selects (all without one).
    void ApplyEnvironmentTable(EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String* filter);
    bool SaveEnvironment(EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String* filter);
    // The table's variables as the environment's file; refused, with a log line, when a load could
    // not take them back.
    template <typename Table>
    bool WriteLocalPayload(const EngineCore::String& name, EngineCore::Buffer& payload, const Table& table);
    bool LoadEnvironment(EngineCore::GamePlayer* user, const EngineCore::String& name, const EngineCore::String* filter);
    // Posts an environment request to the environment server; false when there is none with a URL.
    bool PostToEnvironmentServer(const EngineCore::Buffer& form, bool load);
    // Callbacks owned by this manager, so that its destructor can cancel them.
    CacheTransfers::Callbacks OwnCallbacks(bool answered) const;

    EngineCore::XMLObject oDocument;
    NetworkManager* pNetworkManager = nullptr;
    CacheTransfers* pTransfers = nullptr;
    EngineCore::Game* pGame = nullptr;
    uint32 iGameIdentifier = 0;
    EngineCore::String sGameIdentifier;
    EngineCore::String sSavesFolder;
    bool bSavesFolderReady = false;
    EngineCore::AIVariable::HashTable oEnvironmentTable;
    EngineCore::Mutex oLock;
    EngineCore::Array<UserRequest, EngineCore::kMemoryTagNone> aUserRequests;
    uint32 iLastAssignedUserID = kFirstLastAssignedUserID;
    // Local users whose id was asked for and whose connection is not there yet.
    EngineCore::Array<uint32, EngineCore::kMemoryTagNone> aPendingUserIDs;
    EngineCore::Buffer oMessageFrame;
    EngineCore::Buffer oStreamBuffer;
    EngineCore::Buffer oStreamFrame;
    EngineCore::Array<EngineCore::String, EngineCore::kMemoryTagNone> aConfigurations;
    bool bConfigurationFailed = false;
    bool bConfigurationFailureSeen = false;
};
}
