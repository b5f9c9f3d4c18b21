/*
 * Drives the kernel singleton through Init, Update and Shutdown and checks what each run creates,
 * logs, publishes and gives back. The order test swaps entries of the kernel's hook table for
 * recorders that note an event in a shared static list and then forward to the saved original.
 * Chosen log lines go into the same list, so service calls and log output can be compared as one
 * sequence. Hooks have to be replaced before Init, because the kernel refuses a new table while it
 * is initialized. Other tests read the log, memory totals and reference counts directly.
 */
#include "Tests/Support/KernelTestSupport.h"

#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <ode/ode.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::KernelTest;
using Testing::LogLine;
using Testing::LogRecorder;

// The recorders are static functions and lambdas without captures, so they have no object to carry
// the list and reach it here instead. It outlives a single test, so a test that compares it has to
// clear it first.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Whether the network infos existed when each event happened: the kernel makes them itself, last.
std::map<std::string, bool>& NetworkInfosAtEvent()
{
    static std::map<std::string, bool> seen;
    return seen;
}

// Callers record before they forward, so the state noted for "+X" is the one before X is created,
// and for "-X" the one before X is destroyed. A name recorded twice stays twice in the list, but
// the map keeps only its latest answer.
void Record(const std::string& event)
{
    Events().push_back(event);
    NetworkInfosAtEvent()[event] = Kernel::GetInstance()->GetNetworkInfos() != nullptr;
}

// Puts a recorder in front of one service entry of the hooks.
template <typename T, KernelService<T> KernelHooks::*Entry>
struct RecordedService
{
    // Each pair of T and Entry is its own class with its own statics, so the services do not
    // overwrite each other's original or name.
    static inline KernelService<T> oOriginal;
    static inline const char* pName = "";

    static T* Create()
    {
        // Noted before the original runs, so whatever the original logs comes after this event in
        // the list.
        Record(std::string("+") + pName);
        return oOriginal.pfnCreate();
    }
    static void Destroy(T* service)
    {
        Record(std::string("-") + pName);
        oOriginal.pfnDestroy(service);
    }
    static void Wrap(KernelHooks& hooks, const char* name)
    {
        // The entry has to be saved before it is replaced. Wrapping a table that already holds
        // Create would save the recorder as its own original, and Create would then call itself
        // without end. Both saved functions must be set, as Create and Destroy call them without a
        // null test.
        oOriginal = hooks.*Entry;
        pName = name;
        (hooks.*Entry).pfnCreate = &Create;
        (hooks.*Entry).pfnDestroy = &Destroy;
    }
};

struct RecordedSteps
{
    static inline KernelHooks oOriginal;

    static void Wrap(KernelHooks& hooks)
    {
        // Copies the whole table while it still holds the real steps; the lambdas below forward
        // through this copy, not through the table they are put into.
        oOriginal = hooks;
        hooks.pfnInitPhysicsLibrary = [] {
            Record("physics start");
            return oOriginal.pfnInitPhysicsLibrary();
        };
        hooks.pfnShutdownPhysicsLibrary = [] {
            Record("physics stop");
            oOriginal.pfnShutdownPhysicsLibrary();
        };
        hooks.pfnClearRunningStack = [] {
            Record("clear running stack");
            oOriginal.pfnClearRunningStack();
        };
    }
};

// Takes the table by value, so the caller's hooks stay as they are and only the returned copy
// records. A service added to the hooks needs a line here, or its creation and destruction go
// unnoticed by the order test.
KernelHooks RecordingHooks(KernelHooks hooks)
{
    RecordedSteps::Wrap(hooks);
    RecordedService<Timer, &KernelHooks::oTimer>::Wrap(hooks, "Timer");
    RecordedService<ObjectFactory, &KernelHooks::oObjectFactory>::Wrap(hooks, "ObjectFactory");
    RecordedService<ObjectModelFactory, &KernelHooks::oObjectModelFactory>::Wrap(hooks, "ObjectModelFactory");
    RecordedService<ResourceFactory, &KernelHooks::oResourceFactory>::Wrap(hooks, "ResourceFactory");
    RecordedService<SceneFactory, &KernelHooks::oSceneFactory>::Wrap(hooks, "SceneFactory");
    RecordedService<GameFactory, &KernelHooks::oGameFactory>::Wrap(hooks, "GameFactory");
    RecordedService<GFXDevice, &KernelHooks::oGFXDevice>::Wrap(hooks, "GFXDevice");
    RecordedService<INPDevice, &KernelHooks::oINPDevice>::Wrap(hooks, "INPDevice");
    RecordedService<SNDDevice, &KernelHooks::oSNDDevice>::Wrap(hooks, "SNDDevice");
    RecordedService<MOVMovieManager, &KernelHooks::oMOVMovieManager>::Wrap(hooks, "MOVMovieManager");
    RecordedService<VIDDevice, &KernelHooks::oVIDDevice>::Wrap(hooks, "VIDDevice");
    RecordedService<GFXParticleSystemUpdater, &KernelHooks::oGFXParticleSystemUpdater>::Wrap(hooks, "GFXParticleSystemUpdater");
    RecordedService<SceneOceanUpdater, &KernelHooks::oSceneOceanUpdater>::Wrap(hooks, "SceneOceanUpdater");
    RecordedService<ScriptAPI, &KernelHooks::oAIScriptAPI>::Wrap(hooks, "AIScriptAPI");
    RecordedService<AINativeAPI, &KernelHooks::oAINativeAPI>::Wrap(hooks, "AINativeAPI");
    RecordedService<FileManager, &KernelHooks::oFileManager>::Wrap(hooks, "FileManager");
    RecordedService<LocationManager, &KernelHooks::oLocationManager>::Wrap(hooks, "LocationManager");
    RecordedService<Localization, &KernelHooks::oLocalization>::Wrap(hooks, "Localization");
    return hooks;
}

// Appends the lines that name a step to the events, as they come.
class StepLogRecorder
{
public:
    StepLogRecorder()
    {
        Log::SetMessageCallback([](uint32, const char* text) {
            const std::string line(text);
            // rfind with position 0 matches only at the start of the line. The text is then cut at
            // the first " (", which drops values that change from run to run: "QelKernel
            // initialized (memory used: ..." becomes "QelKernel initialized". The dump titles have
            // no " (", so find gives npos and they are kept whole.
            if (line.rfind("Dumping", 0) == 0 || line.rfind("QelKernel initialized", 0) == 0)
                Record(line.substr(0, line.find(" (")));
        });
    }
    // Clears the callback rather than putting an earlier one back, so log lines after this scope
    // no longer reach the events.
    ~StepLogRecorder() { Log::SetMessageCallback(nullptr); }
};

// Plain pointers let the services be checked in a loop and compared between two moments. The
// network infos must stay last, because a test below takes them from the back of the list.
std::vector<const void*> Services(const Kernel& kernel)
{
    return {kernel.GetTimer(),         kernel.GetObjectFactory(),     kernel.GetObjectModelFactory(), kernel.GetResourceFactory(),
            kernel.GetSceneFactory(),  kernel.GetGameFactory(),       kernel.GetGFXDevice(),          kernel.GetINPDevice(),
            kernel.GetSNDDevice(),     kernel.GetMOVMovieManager(),   kernel.GetVIDDevice(),          kernel.GetGFXParticleSystemUpdater(),
            kernel.GetSceneOceanUpdater(), kernel.GetAIScriptAPI(),   kernel.GetAINativeAPI(),        kernel.GetFileManager(),
            kernel.GetLocationManager(), kernel.GetLocalization(),    kernel.GetNetworkInfos()};
}

TEST_F(KernelTest, InstanceIsOneAddressBeforeDuringAndAfterARun)
{
    Kernel* before = Kernel::GetInstance();
    ASSERT_NE(before, nullptr);
    // Before Init the instance already exists and answers, but it owns no services yet.
    for (const void* service : Services(*before))
        EXPECT_EQ(service, nullptr);
    EXPECT_EQ(before->GetEngineMode(), 1u);
    EXPECT_EQ(before->GetEmbeddedClient(), 0u);
    EXPECT_EQ(before->GetDefaultSaveFormat(), 3u);
    EXPECT_TRUE(pthread_equal(before->GetMainThreadID(), pthread_self()));

    ASSERT_TRUE(before->Init(1));
    EXPECT_EQ(Kernel::GetInstance(), before);
    before->Shutdown();
    EXPECT_EQ(Kernel::GetInstance(), before);
}

TEST_F(KernelTest, CreatesAndDestroysEveryServiceInItsOrder)
{
    ASSERT_TRUE(pKernel->SetHooks(RecordingHooks(pKernel->GetHooks())));
    Events().clear();
    NetworkInfosAtEvent().clear();
    {
        // The inner scope ends after Shutdown, so the lines of both start and stop are caught and
        // the callback is gone before the results are compared.
        StepLogRecorder steps;
        ASSERT_TRUE(pKernel->Init(1));
        for (const void* service : Services(*pKernel))
            EXPECT_NE(service, nullptr);
        EXPECT_EQ(pKernel->GetNetworkInfos()->iNetworkStatus, 0u);
        EXPECT_EQ(pKernel->GetNetworkInfos()->oServers.GetCount(), 0u);
        EXPECT_TRUE(pKernel->GetNetworkInfos()->sEnvironmentURL.IsEmpty());
        pKernel->Shutdown();
    }

    // The teardown is not the start reversed. Timer is created first but goes second, right after
    // GameFactory, and INPDevice goes before SNDDevice although it was also created before it. The
    // game factory's dump follows "-GameFactory", while the other four dumps all come before the
    // first of their factories is destroyed. Physics encloses everything.
    const std::vector<std::string> expected = {
        "physics start",  "+Timer",          "+ObjectFactory",  "+ObjectModelFactory", "+ResourceFactory",
        "+SceneFactory",  "+GameFactory",    "+GFXDevice",      "+INPDevice",          "+SNDDevice",
        "+MOVMovieManager", "+VIDDevice",    "+GFXParticleSystemUpdater", "+SceneOceanUpdater", "+AIScriptAPI",
        "+AINativeAPI",   "+FileManager",    "+LocationManager", "+Localization",      "QelKernel initialized",
        "clear running stack", "-GameFactory", "Dumping Game Factory :", "-Timer", "Dumping Object Factory :",
        "Dumping Object Model Factory :", "Dumping Resource Factory :", "Dumping Scene Factory :", "-SceneFactory", "-ObjectFactory",
        "-ObjectModelFactory", "-ResourceFactory", "-AIScriptAPI", "-AINativeAPI", "-Localization",
        "-FileManager",   "-LocationManager", "-SceneOceanUpdater", "-GFXParticleSystemUpdater", "-VIDDevice",
        "-MOVMovieManager", "-INPDevice",    "-SNDDevice",      "-GFXDevice",          "physics stop"};
    EXPECT_EQ(Events(), expected);

    // The network infos come last at start and go right after the script registries.
    EXPECT_FALSE(NetworkInfosAtEvent()["+Localization"]);
    // The start line is logged only once the network infos exist, although they were still absent
    // when "+Localization" was noted.
    EXPECT_TRUE(NetworkInfosAtEvent()["QelKernel initialized"]);
    EXPECT_TRUE(NetworkInfosAtEvent()["-AINativeAPI"]);
    // True at "-AINativeAPI" and false here places their removal between these two events. The
    // map's operator[] also gives false for a name that was never recorded, so the false answers
    // rely on the order check above having found these names.
    EXPECT_FALSE(NetworkInfosAtEvent()["-Localization"]);

    for (const void* service : Services(*pKernel))
        EXPECT_EQ(service, nullptr);
}

TEST_F(KernelTest, ShutdownDumpsEveryFactoryWithItsOwnTexts)
{
    ASSERT_TRUE(pKernel->Init(1));
    // Created after Init, so the start line is not among the recorded lines and the list holds
    // Shutdown's output alone.
    LogRecorder log;
    pKernel->Shutdown();

    const std::string short24(24, '='), long56(56, '='), long60(60, '=');
    // Each entry is level, category and text. The frames differ by factory: the rules are 24, 56
    // or 60 characters wide, and the object and resource factories log in category 1, the others
    // in 0. The comparison is exact, so one extra line during Shutdown fails the test.
    const std::vector<LogLine> expected = {
        {'M', 0, short24}, {'M', 0, "Dumping Game Factory :"}, {'M', 0, short24}, {'M', 0, "Games (0) :"}, {'M', 0, short24},
        {'M', 1, short24}, {'M', 1, "Dumping Object Factory :"}, {'M', 1, short24}, {'M', 1, "0 Objects :"}, {'M', 1, short24},
        {'M', 0, long60}, {'M', 0, "Dumping Object Model Factory :"}, {'M', 0, long60}, {'M', 0, long60},
        {'M', 1, long56}, {'M', 1, "Dumping Resource Factory :"}, {'M', 1, long56}, {'M', 1, long56}, {'M', 1, long56},
        {'M', 0, short24}, {'M', 0, "Dumping Scene Factory :"}, {'M', 0, short24}, {'M', 0, "Scenes (0) :"},
        {'M', 0, "Temporary Scenes (0) :"}, {'M', 0, short24}};
    EXPECT_EQ(LogRecorder::Lines(), expected);
}

TEST_F(KernelTest, LogsItsStartOnceWithMemoryAndMainThread)
{
    LogRecorder log;
    ASSERT_TRUE(pKernel->Init(1));
    // A second Init on a running kernel returns true but must create nothing: the same pointers
    // come back and the start line is still counted once.
    const std::vector<const void*> first = Services(*pKernel);
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(Services(*pKernel), first);

    ASSERT_EQ(LogRecorder::CountBeginningWith("QelKernel initialized"), 1u);
    const LogLine* started = nullptr;
    // The asserted count of one means this loop finds its line, so the pointer is set before it is
    // read.
    for (const LogLine& line : LogRecorder::Lines())
        if (line.sText.rfind("QelKernel initialized", 0) == 0)
            started = &line;
    EXPECT_EQ(started->cLevel, 'M');
    EXPECT_EQ(started->iCategory, 1u);

    int memory = -1;
    void* thread = nullptr;
    // sscanf returns the number of values it converted, so 2 means that both the memory figure and
    // the thread ID were read back from the text.
    ASSERT_EQ(std::sscanf(started->sText.c_str(), "QelKernel initialized (memory used: %d, main thread ID: %p)", &memory, &thread), 2);
    EXPECT_GT(memory, 0);
    EXPECT_EQ(thread, reinterpret_cast<void*>(pthread_self()));
}

TEST_F(KernelTest, InitAfterShutdownStartsAFreshRun)
{
    LogRecorder log;
    ASSERT_TRUE(pKernel->Init(1));
    pKernel->Shutdown();
    EXPECT_FALSE(pKernel->IsInitialized());
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_TRUE(pKernel->IsInitialized());
    for (const void* service : Services(*pKernel))
        EXPECT_NE(service, nullptr);
    // One start line for each of the two runs, unlike a repeated Init without a Shutdown between,
    // which adds none.
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelKernel initialized"), 2u);
    EXPECT_TRUE(pKernel->Update());
}

TEST_F(KernelTest, ShutdownWithoutInitOrTwiceDoesNothing)
{
    const uint32 memory = Memory::GetTotalMemoryUsed();
    {
        LogRecorder log;
        pKernel->Shutdown();
        EXPECT_TRUE(LogRecorder::Lines().empty());
    }
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), memory);

    ASSERT_TRUE(pKernel->Init(1));
    pKernel->Shutdown();
    // Measured after the first Shutdown instead of before Init, so memory that a run may keep does
    // not matter and only the second Shutdown is judged.
    const uint32 afterRun = Memory::GetTotalMemoryUsed();
    LogRecorder log;
    pKernel->Shutdown();
    EXPECT_TRUE(LogRecorder::Lines().empty());
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), afterRun);
    EXPECT_FALSE(pKernel->IsInitialized());
}

TEST_F(KernelTest, FillsTheCoreServicesWhileInitialized)
{
    EXPECT_EQ(CoreServices::GetFileManager(), nullptr);
    // Mode 0 differs from the 1 that the kernel reports before any Init, so the checks below can
    // tell a passed mode from the default.
    ASSERT_TRUE(pKernel->Init(0));

    EXPECT_EQ(pKernel->GetEngineMode(), 0u);
    EXPECT_EQ(CoreServices::GetEngineMode(), 0u);
    ASSERT_NE(pKernel->GetFileManager(), nullptr);
    EXPECT_EQ(CoreServices::GetFileManager(), pKernel->GetFileManager());
    // Compares addresses, not texts: the core services must hand out the kernel's own path object,
    // so a copy would fail here.
    EXPECT_EQ(&CoreServices::GetRootPath(), &pKernel->GetRootPath());
    CoreServices::OnDataCorruption();

    pKernel->Shutdown();
    EXPECT_EQ(CoreServices::GetFileManager(), nullptr);
    // After Shutdown the core services answer with a different, empty path object, and the mode is
    // back at 1 although this run used 0.
    EXPECT_NE(&CoreServices::GetRootPath(), &pKernel->GetRootPath());
    EXPECT_TRUE(CoreServices::GetRootPath().IsEmpty());
    EXPECT_EQ(CoreServices::GetEngineMode(), 1u);
}

TEST_F(KernelTest, NamesLogCategoriesAndMemoryTagsForTheRun)
{
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_TRUE(System::IsInitialized());
    // The numbers have gaps: category 10 has no name and gives an empty string, while 116 has one.
    const std::vector<std::pair<uint32, const char*>> categories = {{0, "None"},    {1, "Debug"}, {2, "Rendering"}, {3, "Load/Save"},
                                                                    {4, "Import"},  {5, "Scripting"}, {6, "Game"}, {7, "Sound"},
                                                                    {8, "Export"},  {9, "Editor"}, {10, ""},       {116, "Network"}};
    for (const auto& [category, name] : categories)
        EXPECT_STREQ(Log::GetCategoryName(category), name) << category;

    const std::vector<std::pair<uint8, const char*>> tags = {{1, "Debug0"}, {10, "Debug9"}, {11, "AI"},    {19, "Resources"},
                                                              {23, "Strings"}, {32, "Cache"}, {35, "Buffers"}};
    // The cast makes a failure print the tag as a number; a uint8 would be printed as a character.
    for (const auto& [tag, name] : tags)
        EXPECT_STREQ(Memory::GetTagName(tag), name) << int(tag);

    pKernel->Shutdown();
    EXPECT_FALSE(System::IsInitialized());
    // The names last only as long as the run, so both a low category and 116 give an empty string
    // again.
    EXPECT_STREQ(Log::GetCategoryName(116), "");
    EXPECT_STREQ(Log::GetCategoryName(1), "");
}

TEST_F(KernelTest, MissingServicesStayNullAndEveryStepStillRuns)
{
    // A default table has no service functions, so Init has to skip each missing entry and still
    // succeed.
    ASSERT_TRUE(pKernel->SetHooks(KernelHooks{}));
    LogRecorder log;
    ASSERT_TRUE(pKernel->Init(1));
    std::vector<const void*> services = Services(*pKernel);
    EXPECT_NE(services.back(), nullptr);  // the network infos are the kernel's own
    services.pop_back();
    for (const void* service : services)
        EXPECT_EQ(service, nullptr);
    // The core services mirror the kernel's file manager, so without one they stay null even
    // during a run.
    EXPECT_EQ(CoreServices::GetFileManager(), nullptr);

    // Without a timer the frame still runs.
    EXPECT_TRUE(pKernel->Update());
    pKernel->Shutdown();
    EXPECT_FALSE(pKernel->IsInitialized());
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelKernel initialized"), 1u);
    // With no factories there is nothing to dump, though Shutdown still completes.
    EXPECT_EQ(LogRecorder::CountBeginningWith("Dumping"), 0u);
}

TEST_F(KernelTest, HooksCannotChangeWhileInitialized)
{
    ASSERT_TRUE(pKernel->Init(1));
    LogRecorder log;
    EXPECT_FALSE(pKernel->SetHooks(KernelHooks{}));
    EXPECT_FALSE(HighLevelServices::Install());
    // The two refused calls leave two lines in all, the first of them a warning.
    EXPECT_EQ(LogRecorder::Lines().size(), 2u);
    EXPECT_EQ(LogRecorder::Lines()[0].cLevel, 'W');
    // The refused empty table must not have replaced the old one, not even in part; Shutdown still
    // needs the entries that match the services already made.
    EXPECT_NE(pKernel->GetHooks().oObjectFactory.pfnCreate, nullptr);

    // The services made by this run are unmade by the same entries.
    pKernel->Shutdown();
    EXPECT_TRUE(pKernel->SetHooks(KernelHooks{}));
}

TEST_F(KernelTest, ShutdownWaitsForPendingBackgroundWork)
{
    // Done on its third poll; notes the polls it had seen when it is destroyed.
    class SlowResource : public Resource
    {
    public:
        // Keeps references to the test's local counters, so the results can still be read after
        // the resource has deleted itself. The counters must outlive it.
        SlowResource(int& polls, int& pollsAtDestruction) : Resource(ResourceKind::kSound), rPolls(polls), rPollsAtDestruction(pollsAtDestruction) {}
        void Release() override
        {
            // Only the holder that drops the last reference deletes the object. The private
            // destructor keeps other code from deleting it directly.
            if (DropReference())
                delete this;
        }
        bool Load() override { return true; }
        bool Reload() override { return true; }
        bool Save(const String&) override { return false; }
        // Counts first and compares afterwards: polls 1 and 2 answer false, poll 3 answers true.
        bool IsBackgroundWorkDone() override { return ++rPolls >= 3; }

    private:
        ~SlowResource() override { rPollsAtDestruction = rPolls; }
        int& rPolls;
        int& rPollsAtDestruction;
    };

    ASSERT_TRUE(pKernel->Init(1));
    int polls = 0;
    // No poll count can be -1, so this value means that the destructor has not run yet.
    int pollsAtDestruction = -1;
    SlowResource* resource = new SlowResource(polls, pollsAtDestruction);
    pKernel->GetResourceFactory()->AddPendingResource(resource);
    // Gives up the test's own reference. The resource survives this, as the next check shows,
    // because the pending list still holds one.
    resource->Release();
    ASSERT_EQ(pollsAtDestruction, -1);

    // Shutdown returns only once the work said it was done, and asks no more after that.
    pKernel->Shutdown();
    EXPECT_EQ(pollsAtDestruction, 3);
    EXPECT_EQ(polls, 3);
}

TEST_F(KernelTest, FailedScriptReferenceIsHeldUntilReplacedOrShutdown)
{
    class Script : public RefCounter
    {
    public:
        void Release() override
        {
            if (DropReference())
                delete this;
        }
    };
    Script* first = new Script;
    Script* second = new Script;

    // A reference taken before the run starts is given back by Init, not lost.
    pKernel->SetFailedScript(first);
    // A new object starts with one reference, held by the test; the kernel's makes it two.
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(first->GetReferenceCount(), 1u);

    // Setting the same script twice must not add up: the count goes from 1 to 2 and stays there.
    // Setting the second script then returns the first to 1 and raises the second to 2, and
    // Shutdown brings that one back to 1.
    pKernel->SetFailedScript(first);
    pKernel->SetFailedScript(first);
    EXPECT_EQ(first->GetReferenceCount(), 2u);
    pKernel->SetFailedScript(second);
    EXPECT_EQ(first->GetReferenceCount(), 1u);
    EXPECT_EQ(second->GetReferenceCount(), 2u);
    pKernel->Shutdown();
    EXPECT_EQ(second->GetReferenceCount(), 1u);

    // The kernel holds neither script by now, so these calls drop the last references and delete
    // both.
    first->Release();
    second->Release();
}

TEST_F(KernelTest, StandaloneSceneIsKeptOnlyWhileInitialized)
{
    // No Scene lives at this address, so the test works only as long as the kernel stores and
    // returns the pointer without following it.
    Scene* scene = reinterpret_cast<Scene*>(0x1000);
    pKernel->SetStandaloneScene(scene);
    // Before Init the setter has no effect, so nothing is left over for the run that follows.
    EXPECT_EQ(pKernel->GetStandaloneScene(), nullptr);
    ASSERT_TRUE(pKernel->Init(1));
    pKernel->SetStandaloneScene(scene);
    EXPECT_EQ(pKernel->GetStandaloneScene(), scene);
    pKernel->SetStandaloneScene(nullptr);
    EXPECT_EQ(pKernel->GetStandaloneScene(), nullptr);
    // The scene is still set when Shutdown runs, so the null after the next Init shows that it
    // does not carry over.
    pKernel->SetStandaloneScene(scene);
    pKernel->Shutdown();
    ASSERT_TRUE(pKernel->Init(1));
    EXPECT_EQ(pKernel->GetStandaloneScene(), nullptr);
}

// The physics library runs between Init and Shutdown, on the engine allocator, and gives its memory back.
TEST_F(KernelTest, PhysicsLibraryRunsForTheRunOnEngineMemory)
{
    // Taken before Init, so the final comparison also covers what the library allocates for itself
    // at its start, not just the three objects below.
    const uint32 before = Memory::GetTagMemoryUsed(kMemoryTagDynamics);
    ASSERT_TRUE(pKernel->Init(1));
    dWorldID world = dWorldCreate();
    dSpaceID space = dHashSpaceCreate(nullptr);
    // Passing the space also puts the sphere into it. By default an ODE space destroys the geoms
    // it still contains, so the sphere has to be destroyed before the space, or it would be freed
    // twice.
    dGeomID sphere = dCreateSphere(space, 1.0);
    EXPECT_GT(Memory::GetTagMemoryUsed(kMemoryTagDynamics), before);
    dGeomDestroy(sphere);
    dSpaceDestroy(space);
    dWorldDestroy(world);
    pKernel->Shutdown();
    EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagDynamics), before);
}
}
}
