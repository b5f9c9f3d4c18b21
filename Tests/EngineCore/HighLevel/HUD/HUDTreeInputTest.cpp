#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorin::EngineCore
{
namespace
{
// A tree with no user, and a device as the client has it once a pack is open.
class HUDTreeInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oDevice.PlatformInitPointer();
        oDevice.PlatformInitKeyboard();
        oDevice.PlatformInitJoypads();
    }
    void TearDown() override { pTree->Release(); }

    // The device's frame, then the tree's capture of it.
    void Capture()
    {
        oDevice.Update();
        pTree->CaptureInputState(oDevice);
    }

    INPDevice oDevice;
    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
};

TEST_F(HUDTreeInputTest, TheCursorIsThePointerInTheViewportsSpace)
{
    struct Case
    {
        float aViewport[4];
        float fPointerX, fPointerY, fCursorX, fCursorY;
    };
    // The viewport's corners in view coordinates map to -1 and 1; a viewport without a width or a
    // height puts the cursor at -1 on that axis.
    const Case cases[] = {{{0, 0, 1, 1}, 0.5f, -0.25f, 0.5f, -0.25f},
                          {{0.5f, 0.5f, 0.5f, 0.5f}, 0.0f, 0.0f, -1.0f, -1.0f},
                          {{0.5f, 0.5f, 0.5f, 0.5f}, 1.0f, 0.5f, 1.0f, 0.0f},
                          {{0.25f, 0, 0, 1}, 0.5f, 0.5f, -1.0f, 0.5f}};
    for (const Case& test : cases)
    {
        pTree->SetViewport(test.aViewport);
        oDevice.PushMouseMove(Vector2(test.fPointerX, test.fPointerY));
        Capture();
        EXPECT_FLOAT_EQ(pTree->GetCursorPosition().x, test.fCursorX) << test.aViewport[0] << " " << test.aViewport[2];
        EXPECT_FLOAT_EQ(pTree->GetCursorPosition().y, test.fCursorY) << test.aViewport[1] << " " << test.aViewport[3];
    }
}

TEST_F(HUDTreeInputTest, TheFirstCursorIsNoMoveButTheNextChangeIs)
{
    // The first capture after construction counts as set by the program.
    oDevice.PushMouseMove(Vector2(0.5f, 0.5f));
    Capture();
    EXPECT_FALSE(pTree->IsCursorMoved());
    oDevice.PushMouseMove(Vector2(0.25f, 0.5f));
    Capture();
    EXPECT_TRUE(pTree->IsCursorMoved());
    Capture();
    EXPECT_FALSE(pTree->IsCursorMoved());
    // Without the kernel's device the program's cursor is only stored: the pointer still moves it.
    pTree->SetCursorPosition(-0.5f, 0.0f);
    EXPECT_FLOAT_EQ(pTree->GetCursorPosition().x, -0.5f);
    Capture();
    EXPECT_TRUE(pTree->IsCursorMoved());
    EXPECT_FLOAT_EQ(pTree->GetCursorPosition().x, 0.25f);
}

TEST_F(HUDTreeInputTest, AButtonPressedOutsideTheViewCountsOnceThePointerComesInWithItHeld)
{
    oDevice.PushMouseMove(Vector2(2.0f, 0.0f));
    oDevice.PushMouseButton(0, true);
    Capture();
    EXPECT_EQ(pTree->GetButtonsDown(), 0);
    EXPECT_EQ(pTree->GetButtonsPressed(), 0);
    oDevice.PushMouseMove(Vector2(0.5f, 0.25f));
    Capture();
    EXPECT_EQ(pTree->GetButtonsDown(), 1);
    EXPECT_EQ(pTree->GetButtonsPressed(), 1);
    EXPECT_FLOAT_EQ(pTree->GetButtonPressPosition(0).x, 0.5f);
    EXPECT_FLOAT_EQ(pTree->GetButtonPressPosition(0).y, 0.25f);
    // Held, it stays down outside the view; its release is seen there too.
    oDevice.PushMouseMove(Vector2(-3.0f, 0.0f));
    Capture();
    EXPECT_EQ(pTree->GetButtonsDown(), 1);
    EXPECT_EQ(pTree->GetButtonsPressed(), 0);
    oDevice.PushMouseButton(0, false);
    Capture();
    EXPECT_EQ(pTree->GetButtonsDown(), 0);
    EXPECT_EQ(pTree->GetButtonsReleased(), 1);
    Capture();
    EXPECT_EQ(pTree->GetButtonsReleased(), 0);
}

TEST_F(HUDTreeInputTest, KeysArePressedHeldAndReleasedOneChangeAFrame)
{
    oDevice.PushKeyboardEvent(0, 30, true);
    oDevice.PushKeyboardEvent(0, 30, false);
    oDevice.PushKeyboardEvent('a', 255, true);
    Capture();
    // The release of key 30 waits for the next frame, and the key behind it with it.
    EXPECT_TRUE(pTree->IsKeyPressed(30));
    EXPECT_TRUE(pTree->IsKeyDown(30));
    EXPECT_FALSE(pTree->IsKeyPressed(255));
    ASSERT_EQ(pTree->GetKeyboardEvents().GetCount(), 1u);
    Capture();
    EXPECT_TRUE(pTree->IsKeyReleased(30));
    EXPECT_FALSE(pTree->IsKeyDown(30));
    EXPECT_TRUE(pTree->IsKeyPressed(255));
    ASSERT_EQ(pTree->GetKeyboardEvents().GetCount(), 2u);
    EXPECT_EQ(pTree->GetKeyboardEvents()[1].iCharacter, 'a');
    Capture();
    EXPECT_FALSE(pTree->IsKeyReleased(30));
    EXPECT_FALSE(pTree->IsKeyPressed(255));
    EXPECT_TRUE(pTree->IsKeyDown(255));
    EXPECT_EQ(pTree->GetKeyboardEvents().GetCount(), 0u);
}
}
}
