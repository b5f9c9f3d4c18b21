// Gadget: a native plug-in built against the engine's QelX headers only. It offers scripts the
// package "gadget", hears the engine's events and the application's notifications, and calls back into
// the engine through the table of engine functions the engine fills when it registers the plug-in.

#include "EngineCore/QelX/AIConstant.h"
#include "EngineCore/QelX/AIEngineTable.h"
#include "EngineCore/QelX/AIFunction.h"
#include "EngineCore/QelX/AIFunctionKey.h"
#include "EngineCore/QelX/AIPackage.h"
#include "EngineCore/QelX/AIVariable.h"
#include "EngineCore/QelX/NotificationCenter.h"
#include "EngineCore/QelX/Plugin.h"

#include <cstdio>
#include <cstring>

namespace
{
using QelX::AIFunctionKey;
using QelX::AIVariable;

// Room for every engine function the script packages offer plug-ins: a smaller table would keep the
// first ones the engine gives and drop the rest.
QelX::AIEngineTable<2048> oEngine;

// A result string must outlive the call: the engine copies it once the function returns.
char aText[256];

// Engine calls by package and function name; the key is worked out when the plug-in is compiled.
template <int Count>
int CallEngine(std::uint32_t key, const AIVariable (&arguments)[Count], AIVariable* results = nullptr)
{
    AIVariable ignored[4];
    return oEngine.Call(key, Count, arguments, results ? results : ignored);
}

void Say(const char* text)
{
    AIVariable argument[1];
    argument[0].SetStringValue(text);
    CallEngine(AIFunctionKey::Of("log", "message"), argument);
}

// gadget.add ( n1, n2 ): a number.
int Add(int count, const AIVariable* arguments, AIVariable* results)
{
    results[0].SetNumberValue(count >= 2 ? arguments[0].GetNumberValue() + arguments[1].GetNumberValue() : 0.0f);
    return 1;
}

// gadget.greet ( sName ): a string.
int Greet(int count, const AIVariable* arguments, AIVariable* results)
{
    std::snprintf(aText, sizeof aText, "Hello, %s, from native code", count >= 1 ? arguments[0].GetStringValue() : "");
    results[0].SetStringValue(aText);
    return 1;
}

// gadget.isEven ( n ): a boolean.
int IsEven(int count, const AIVariable* arguments, AIVariable* results)
{
    results[0].SetBooleanValue(count >= 1 && int(arguments[0].GetNumberValue()) % 2 == 0);
    return 1;
}

// gadget.sum ( tNumbers ): the total of a table's numbers, read through the engine's table functions.
int Sum(int count, const AIVariable* arguments, AIVariable* results)
{
    AIVariable size[1];
    const AIVariable table[1] = {count >= 1 ? arguments[0] : AIVariable()};
    CallEngine(AIFunctionKey::Of("table", "getSize"), table, size);
    float total = 0.0f;
    for (int i = 0; i < int(size[0].GetNumberValue()); ++i)
    {
        AIVariable at[2] = {table[0]}, element[1];
        at[1].SetNumberValue(float(i));
        CallEngine(AIFunctionKey::Of("table", "getAt"), at, element);
        total += element[0].GetNumberValue();
    }
    results[0].SetNumberValue(total);
    return 1;
}

// gadget.range ( n ): a new table holding 1 to n, made by the engine's table functions.
int Range(int count, const AIVariable* arguments, AIVariable* results)
{
    const AIVariable none[1] = {};
    CallEngine(AIFunctionKey::Of("table", "newInstance"), none, results);
    for (int i = 1; count >= 1 && i <= int(arguments[0].GetNumberValue()); ++i)
    {
        AIVariable add[2] = {results[0]};
        add[1].SetNumberValue(float(i));
        CallEngine(AIFunctionKey::Of("table", "add"), add);
    }
    return 1;
}

// The scene's first light, found through the engine's scene and object functions (nil when it has none).
AIVariable FindLight(const AIVariable& scene)
{
    constexpr float kTypeLight = 4.0f; // object.kTypeLight
    AIVariable objects[1];
    const AIVariable inScene[1] = {scene};
    CallEngine(AIFunctionKey::Of("scene", "getObjectCount"), inScene, objects);
    for (int i = 0; i < int(objects[0].GetNumberValue()); ++i)
    {
        AIVariable at[2] = {scene}, object[1], isLight[1];
        at[1].SetNumberValue(float(i));
        CallEngine(AIFunctionKey::Of("scene", "getObjectAt"), at, object);
        AIVariable kind[2] = {object[0]};
        kind[1].SetNumberValue(kTypeLight);
        CallEngine(AIFunctionKey::Of("object", "isKindOf"), kind, isLight);
        if (isLight[0].GetBooleanValue())
            return object[0];
    }
    return AIVariable();
}

// gadget.decorate ( hObject, hLabel, hScene ): moves the object to the left, writes the label, clears
// the sky to green and turns the scene's light orange, all through the engine's own functions; answers
// true and the light.
int Decorate(int count, const AIVariable* arguments, AIVariable* results)
{
    if (count < 3)
        return 0;
    AIVariable move[5] = {arguments[0]};
    move[1].SetNumberValue(-2.0f);
    move[2].SetNumberValue(0.0f);
    move[3].SetNumberValue(0.0f);
    move[4].SetNumberValue(0.0f); // object.kGlobalSpace
    CallEngine(AIFunctionKey::Of("object", "setTranslation"), move);
    AIVariable label[2] = {arguments[1]};
    label[1].SetStringValue("Native!");
    CallEngine(AIFunctionKey::Of("hud", "setLabelText"), label);
    AIVariable sky[4] = {arguments[2]};
    sky[1].SetNumberValue(0.1f);
    sky[2].SetNumberValue(0.7f);
    sky[3].SetNumberValue(0.2f);
    CallEngine(AIFunctionKey::Of("scene", "setBackgroundColor"), sky);
    AIVariable light[4] = {FindLight(arguments[2])};
    light[1].SetNumberValue(1.0f);
    light[2].SetNumberValue(0.6f);
    light[3].SetNumberValue(0.2f);
    CallEngine(AIFunctionKey::Of("light", "setColor"), light);
    results[0].SetBooleanValue(true);
    results[1] = light[0];
    return 2;
}

// What the plug-in heard: engine events and notifications.
unsigned iFrames = 0;
char aLastNotification[128] = "none";

// gadget.getHeard ( ): the number of frames begun and the last notification's name.
int GetHeard(int, const AIVariable*, AIVariable* results)
{
    results[0].SetNumberValue(float(iFrames));
    results[1].SetStringValue(aLastNotification);
    return 2;
}

const QelX::AIFunction kFunctions[] = {{"add", &Add},     {"greet", &Greet},       {"isEven", &IsEven},    {"sum", &Sum},
                                       {"range", &Range}, {"decorate", &Decorate}, {"getHeard", &GetHeard}};

QelX::AIConstant kConstants[] = {{"kVersion", {}}, {"kName", {}}};

class GadgetPackage : public QelX::AIPackage
{
public:
    GadgetPackage()
    {
        kConstants[0].oValue.SetNumberValue(1.0f);
        kConstants[1].oValue.SetStringValue("Gadget");
    }
    const char* GetName() const override { return "gadget"; }
    std::uint32_t GetFunctionCount() const override { return sizeof kFunctions / sizeof kFunctions[0]; }
    std::uint32_t GetConstantCount() const override { return sizeof kConstants / sizeof kConstants[0]; }
    const QelX::AIFunction* GetFunctionAt(std::uint32_t index) const override { return &kFunctions[index]; }
    const QelX::AIConstant* GetConstantAt(std::uint32_t index) const override { return &kConstants[index]; }
};

GadgetPackage oPackage;

void OnNotification(const QelX::Notification& notification, void*)
{
    std::snprintf(aLastNotification, sizeof aLastNotification, "%s", notification.pName);
    char text[160];
    std::snprintf(text, sizeof text, "gadget heard %s", notification.pName);
    Say(text);
}

class GadgetPlugin : public QelX::Plugin
{
public:
    std::uint32_t GetVersion() const override { return kNotificationsVersion; }
    void SetContentsDirectory(const char*) override {}
    QelX::AIEngineAPI* GetAIEngineAPI() override { return &oEngine; }
    std::uint32_t GetAIPackageCount() const override { return 1; }
    QelX::AIPackage* GetAIPackageAt(std::uint32_t index) override { return index == 0 ? &oPackage : nullptr; }
    void SetPlatformHandle1(std::uint32_t) override {}
    void SetGraphicsDeviceHandle(void*) override {}
    void SetSoundDeviceHandle(void*) override {}
    void OnEngineEvent(std::uint32_t code, void*, void*) override
    {
        constexpr std::uint32_t kFrameBegins = 0x9791C035;
        constexpr std::uint32_t kGameStarted = 0x7CBB0AEF;
        iFrames += code == kFrameBegins ? 1 : 0;
        if (code == kGameStarted)
            Say("gadget heard the game start");
    }
    void SetPlatformHandle2(std::uint32_t) override {}
    void SetNotificationCenter(QelX::NotificationCenter* center) override
    {
        // Every notification by name; the centre takes the observer back when the game lets the plug-in go.
        if (center)
            center->AddObserver(nullptr, &OnNotification, nullptr);
    }
};

GadgetPlugin oPlugin;
}

// The entry point the engine looks up once it has verified the library.
extern "C" __attribute__((visibility("default"))) QelX::Plugin* GetPlugin() { return &oPlugin; }
