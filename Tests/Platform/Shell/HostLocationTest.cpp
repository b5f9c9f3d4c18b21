#include "EngineCore/LowLevel/Foundation/LocationManager.h"
#include "Platform/Headless/HeadlessGLHost.h"
#include "Platform/Shell/QelEngine_GLView.h"
#include "Tests/Platform/Shell/ShellFixture.h"

namespace Quorin::Testing
{
namespace
{
using EngineCore::LocationManager;

// The view with a started client, whose location input reads the host's compass.
class HostLocationTest : public ShellTest
{
protected:
    void Launch()
    {
        Platform::QelEngine_ViewLaunch launch;
        launch.sDocumentsFolder = oFolder.Path().c_str();
        launch.sMainPackURI = WriteGamePack("QelMain.kpk", "Hello", 1).c_str();
        ASSERT_TRUE(oView.InitWithFrame(320, 480, Platform::QelEngine_ViewOptions(), launch));
        ASSERT_NE(Location(), nullptr);
    }
    LocationManager* Location() const { return pKernel->GetLocationManager(); }

    Platform::QelEngine_GLView oView{oHost};
};

// A host with a compass: heading updates are supported and run it; both headings read its magnetic
// heading (no declination is known here) and follow it from frame to frame; stopped, they read -1.
TEST_F(HostLocationTest, TheHostsCompassIsTheHeading)
{
    oHost.bCompass = true;
    oHost.fHeading = 123.5f;
    Launch();
    LocationManager& location = *Location();
    EXPECT_TRUE(location.AreHeadingUpdatesSupported());
    EXPECT_FALSE(oHost.bCompassUpdates);
    EXPECT_TRUE(location.EnableHeadingUpdates(true));
    EXPECT_TRUE(oHost.bCompassUpdates);
    location.Update();
    EXPECT_EQ(location.GetMagneticHeading(), 123.5f);
    EXPECT_EQ(location.GetTrueHeading(), 123.5f);
    oHost.fHeading = 10.0f;
    location.Update();
    EXPECT_EQ(location.GetMagneticHeading(), 10.0f);
    EXPECT_EQ(location.GetTrueHeading(), 10.0f);
    EXPECT_TRUE(location.EnableHeadingUpdates(false));
    EXPECT_FALSE(oHost.bCompassUpdates);
    location.Update();
    EXPECT_EQ(location.GetMagneticHeading(), -1.0f);
    EXPECT_EQ(location.GetTrueHeading(), -1.0f);
}

// Without a compass, heading updates are not supported, cannot be enabled and read -1.
TEST_F(HostLocationTest, WithoutACompassThereIsNoHeading)
{
    Launch();
    LocationManager& location = *Location();
    EXPECT_FALSE(location.AreHeadingUpdatesSupported());
    EXPECT_FALSE(location.EnableHeadingUpdates(true));
    EXPECT_FALSE(oHost.bCompassUpdates);
    location.Update();
    EXPECT_EQ(location.GetMagneticHeading(), -1.0f);
    EXPECT_EQ(location.GetTrueHeading(), -1.0f);
}

// The headless host's compass is what a run scripts: none until it gives a heading, then that heading
// while its updates run.
TEST(HeadlessCompassTest, AScriptedHeadingIsReadWhileUpdatesRun)
{
    Platform::HeadlessGLHost host;
    float heading = -9.0f;
    EXPECT_FALSE(host.HasCompass());
    EXPECT_FALSE(host.SetCompassUpdates(true));
    EXPECT_FALSE(host.ReadHeading(heading));
    host.SetHeading(271.5f);
    EXPECT_TRUE(host.HasCompass());
    EXPECT_FALSE(host.ReadHeading(heading));
    EXPECT_TRUE(host.SetCompassUpdates(true));
    EXPECT_TRUE(host.ReadHeading(heading));
    EXPECT_EQ(heading, 271.5f);
    EXPECT_TRUE(host.SetCompassUpdates(false));
    EXPECT_FALSE(host.ReadHeading(heading));
}
}
}
