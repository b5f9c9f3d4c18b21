#pragma once

#include "EngineCore/Kernel/KernelHooks.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace QelX
{
struct AIFunction;
}

namespace Quorin::EngineCore
{
class GFXIndexBuffer;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class Scene;

// The engine singleton: owns every engine-wide service from `Init` to `Shutdown`, runs one frame in
// `Update` and keeps the engine-wide paths and settings. Main thread only.
class Kernel
{
public:
    struct NetworkInfos;
    struct ServerInfos;
    struct SessionInfos;

    // Never null, before `Init` and after `Shutdown` too (the services are then null).
    [[nodiscard]] static Kernel* GetInstance() { return &oInstance; }

    // Creates every service; a second call does nothing. Always true: a service that cannot be made
    // stays null.
    bool Init(uint32 mode);
    // Waits for pending resource work, then stops and destroys every service. Nothing when not
    // initialised.
    void Shutdown();
    // One frame: false when not initialised or shutting down, else whether every game update succeeded.
    bool Update();
    // Draws the current game into the main render target.
    void Render(bool presentFirst);
    // The frame's step of resources with background work: textures on their way to the device get
    // the frame's upload budget, then the pending resources are polled. How many are still pending.
    uint32 UpdatePendingResources();

    void RequestShutdown() { bShutdownRequested = true; }
    [[nodiscard]] bool IsShutdownRequested() const { return bShutdownRequested; }
    [[nodiscard]] bool IsInitialized() const { return bInitialized; }
    [[nodiscard]] bool HasRenderFailed() const { return bRenderFailed; }

    // Takes effect at the next `Init`; refused while initialised, so every service is unmade the way
    // it was made.
    bool SetHooks(const KernelHooks& hooks);
    [[nodiscard]] const KernelHooks& GetHooks() const { return oHooks; }

    // Holds one reference on the game while it is current.
    void SetCurrentGame(Game* game);
    [[nodiscard]] Game* GetCurrentGame() const { return pCurrentGame; }
    // Only while initialised.
    void SetStandaloneScene(Scene* scene);
    [[nodiscard]] Scene* GetStandaloneScene() const { return pStandaloneScene; }
    // Keeps one reference on the script whose chunk failed to load; null clears it.
    void SetFailedScript(RefCounter* script);
    // Made on first use once the graphics device is initialised; null before.
    [[nodiscard]] Renderer* GetRenderer();
    [[nodiscard]] bool HasRenderer() const { return pRenderer != nullptr; }
    // Holds one reference on the target while it is set.
    void SetMainRenderTarget(GFXRenderTarget* target);
    [[nodiscard]] GFXRenderTarget* GetMainRenderTarget() const { return pMainRenderTarget; }

    // The pack reader's report of an entry that failed its checks; nothing more to do here.
    static void OnDataCorruption() {}

    [[nodiscard]] uint32 GetEngineMode() const { return iEngineMode; }
    [[nodiscard]] uint32 GetEmbeddedClient() const { return iEmbeddedClient; }
    void SetEmbeddedClient(uint32 embedded) { iEmbeddedClient = embedded; }
    [[nodiscard]] uint32 GetDefaultSaveFormat() const { return iDefaultSaveFormat; }
    [[nodiscard]] ThreadID GetMainThreadID() const { return oMainThreadID; }

    [[nodiscard]] Timer* GetTimer() const { return pTimer; }
    [[nodiscard]] ObjectFactory* GetObjectFactory() const { return pObjectFactory; }
    [[nodiscard]] ObjectModelFactory* GetObjectModelFactory() const { return pObjectModelFactory; }
    [[nodiscard]] ResourceFactory* GetResourceFactory() const { return pResourceFactory; }
    [[nodiscard]] SceneFactory* GetSceneFactory() const { return pSceneFactory; }
    [[nodiscard]] GameFactory* GetGameFactory() const { return pGameFactory; }
    [[nodiscard]] ScriptAPI* GetAIScriptAPI() const { return pAIScriptAPI; }
    [[nodiscard]] AINativeAPI* GetAINativeAPI() const { return pAINativeAPI; }
    [[nodiscard]] GFXDevice* GetGFXDevice() const { return pGFXDevice; }
    [[nodiscard]] INPDevice* GetINPDevice() const { return pINPDevice; }
    [[nodiscard]] SNDDevice* GetSNDDevice() const { return pSNDDevice; }
    [[nodiscard]] MOVMovieManager* GetMOVMovieManager() const { return pMOVMovieManager; }
    [[nodiscard]] VIDDevice* GetVIDDevice() const { return pVIDDevice; }
    [[nodiscard]] GFXParticleSystemUpdater* GetGFXParticleSystemUpdater() const { return pGFXParticleSystemUpdater; }
    [[nodiscard]] SceneOceanUpdater* GetSceneOceanUpdater() const { return pSceneOceanUpdater; }
    [[nodiscard]] FileManager* GetFileManager() const { return pFileManager; }
    [[nodiscard]] Localization* GetLocalization() const { return pLocalization; }
    [[nodiscard]] NetworkInfos* GetNetworkInfos() const { return pNetworkInfos; }
    [[nodiscard]] LocationManager* GetLocationManager() const { return pLocationManager; }

    [[nodiscard]] const String& GetRootPath() const { return sRootPath; }
    // Ends with "/" when not empty.
    void SetRootPath(const String& path);
    [[nodiscard]] const String& GetOverrideRootPath() const { return sOverrideRootPath; }
    [[nodiscard]] const String& GetPrimaryDataRootPath() const { return sPrimaryDataRootPath; }
    [[nodiscard]] const String& GetDefaultDataRootPath() const { return sDefaultDataRootPath; }
    // A starting game stores its data root here.
    void SetDefaultDataRootPath(const String& path) { sDefaultDataRootPath = path; }
    [[nodiscard]] const String& GetDataRootPath() const { return sPrimaryDataRootPath.IsEmpty() ? sDefaultDataRootPath : sPrimaryDataRootPath; }

    // The folders of the files being loaded: loaders push theirs before loading what the file names
    // and prepend the top to those names.
    void PushResourcePathPrefix(const String& prefix);
    void PopResourcePathPrefix();
    // The default prefix (empty) when nothing is being loaded.
    [[nodiscard]] const String& GetResourcePathPrefix() const;

    // Always true; nothing is kept before `Init`.
    bool SetEnvironmentURL(const String& url);
    [[nodiscard]] const String& GetEnvironmentURL() const;

    // The host's callbacks and the forwarders to them.
    [[nodiscard]] KernelHost& GetHost() { return oHost; }
    [[nodiscard]] const KernelHost& GetHost() const { return oHost; }

    // Options of the configuration that the client does not know itself; kept only while a game is
    // loaded, and a name keeps its first value.
    void SetClientOption(const String& name, const String& value);
    [[nodiscard]] const HashTable<String, String>& GetClientOptions() const { return oClientOptions; }
    // False when the name is taken. The function record stays the caller's.
    bool RegisterClientFunction(const String& name, const QelX::AIFunction* function);
    [[nodiscard]] const QelX::AIFunction* GetClientFunction(const String& name) const;

    // Every live device object, in creation order.
    void RegisterVertexBuffer(GFXVertexBuffer* buffer) { aVertexBuffers.Add(buffer); }
    void RegisterIndexBuffer(GFXIndexBuffer* buffer) { aIndexBuffers.Add(buffer); }
    void RegisterTexture(GFXTexture* texture) { aTextures.Add(texture); }
    void UnregisterVertexBuffer(GFXVertexBuffer* buffer) { RemoveFirst(aVertexBuffers, buffer); }
    void UnregisterIndexBuffer(GFXIndexBuffer* buffer) { RemoveFirst(aIndexBuffers, buffer); }
    void UnregisterTexture(GFXTexture* texture) { RemoveFirst(aTextures, texture); }
    [[nodiscard]] const Array<GFXVertexBuffer*>& GetVertexBuffers() const { return aVertexBuffers; }
    [[nodiscard]] const Array<GFXIndexBuffer*>& GetIndexBuffers() const { return aIndexBuffers; }
    [[nodiscard]] const Array<GFXTexture*>& GetTextures() const { return aTextures; }

private:
    Kernel();
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    static void RegisterLogCategories();
    static void RegisterMemoryTags();
    void CreateServices();
    void DestroyServices();
    void ReleaseHeldReferences();
    void UpdateGames(bool& result);
    // Fills the core's slots for a run, or clears them.
    void SetCoreServices(bool running);

    template <typename T>
    static void RemoveFirst(Array<T*>& items, T* item)
    {
        const uint32 index = items.Find(item);
        if (index != kNotFound)
            items.RemoveAt(index);
    }

    static Kernel oInstance;

    bool bInitialized = false;
    bool bShutdownRequested = false;
    uint32 iEngineMode = 1;
    uint32 iEmbeddedClient = 0;
    uint32 iDefaultSaveFormat = 3;
    ThreadID oMainThreadID;

    Timer* pTimer = nullptr;
    ObjectFactory* pObjectFactory = nullptr;
    ObjectModelFactory* pObjectModelFactory = nullptr;
    ResourceFactory* pResourceFactory = nullptr;
    SceneFactory* pSceneFactory = nullptr;
    GameFactory* pGameFactory = nullptr;
    ScriptAPI* pAIScriptAPI = nullptr;
    AINativeAPI* pAINativeAPI = nullptr;

    String sRootPath;
    // When not empty, resource loaders look under it before the data root.
    String sOverrideRootPath;
    String sPrimaryDataRootPath;
    String sDefaultDataRootPath;
    Array<String> aResourcePathPrefixes;
    String sDefaultResourcePathPrefix;

    GFXDevice* pGFXDevice = nullptr;
    INPDevice* pINPDevice = nullptr;
    SNDDevice* pSNDDevice = nullptr;
    MOVMovieManager* pMOVMovieManager = nullptr;
    VIDDevice* pVIDDevice = nullptr;
    GFXParticleSystemUpdater* pGFXParticleSystemUpdater = nullptr;
    SceneOceanUpdater* pSceneOceanUpdater = nullptr;

    Game* pCurrentGame = nullptr;
    RefCounter* pCurrentGameReference = nullptr;
    Scene* pStandaloneScene = nullptr;
    Renderer* pRenderer = nullptr;
    GFXRenderTarget* pMainRenderTarget = nullptr;

    FileManager* pFileManager = nullptr;
    Localization* pLocalization = nullptr;
    NetworkInfos* pNetworkInfos = nullptr;
    LocationManager* pLocationManager = nullptr;

    RefCounter* pFailedScript = nullptr;

    HashTable<String, String> oClientOptions;
    StringHashTable<const QelX::AIFunction*> oClientFunctions;

    Array<GFXVertexBuffer*> aVertexBuffers;
    Array<GFXIndexBuffer*> aIndexBuffers;
    Array<GFXTexture*> aTextures;

    bool bRenderFailed = false;

    KernelHooks oHooks;
    KernelHost oHost{*this};
};
}
