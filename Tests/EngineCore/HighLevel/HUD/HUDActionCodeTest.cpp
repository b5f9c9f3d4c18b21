/*
 * Pins the byte form of HUD action programs and how its arguments are read back. A command is a
 * code byte, then tagged arguments, then 0xFF; the tests build programs through the writer or from
 * raw bytes, set the read position to 1 to step past the code, and call the readers directly. The
 * runtime argument tests first run a caller through a tree update, because that is what fills the
 * called action's value slots, and then rewrite the called action's program to read those slots.
 */
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "Tests/Support/HUDProgramWriter.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::HUDProgramWriter;
using Testing::LogRecorder;

std::vector<uint8> Bytes(const HUDAction& action) { return std::vector<uint8>(action.GetData(), action.GetData() + action.GetDataSize()); }

TEST(HUDActionCodeTest, TheWritersLayOutCodesTagsPayloadsAndTheEndByte)
{
    HUDAction sleep;
    // 500.0f is 0x43FA0000, stored low byte first after tag 8, hence 00 00 FA 43.
    HUDProgramWriter(sleep).Command(13).Number(500.0f).End();
    EXPECT_EQ(Bytes(sleep), (std::vector<uint8>{0x0D, 0x08, 0x00, 0x00, 0xFA, 0x43, 0xFF}));

    HUDAction mixed;
    // Codes keep their low byte.
    mixed.BeginCommand(0x104);
    // A text is tag 9, a four-byte count that includes the closing zero, then the bytes: "abc"
    // counts 4. A null text has count 0 and no bytes after it, not even the zero.
    HUDProgramWriter(mixed).Boolean(true).Text("abc").Text(nullptr);
    mixed.PushCommandRuntimeArgument(0x10E);
    mixed.EndCommand();
    EXPECT_EQ(Bytes(mixed), (std::vector<uint8>{0x04, 0x01, 0x01, 0x09, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x0B,
                                                0x0E, 0xFF}));

    // An object argument keeps its kind before its identity.
    HUDAction object;
    HUDProgramWriter(object).Command(6);
    object.PushCommandArgument(HUDAction::ObjectName{13, 0x1122334455667788u});
    // Kind 7 is not one the writer can lay out, so it adds no byte: the expected program goes from
    // the identity straight to 0xFF.
    object.PushCommandArgument(7, 1);
    object.EndCommand();
    EXPECT_EQ(Bytes(object), (std::vector<uint8>{0x06, 0x0A, 0x0D, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF}));
    object.SetReadPosition(1);
    const HUDAction::ObjectName name = object.CommandRead_Object();
    EXPECT_EQ(name.iKind, 13);
    EXPECT_EQ(name.iIdentity, 0x1122334455667788u);
}

TEST(HUDActionCodeTest, ArgumentsPushedIntoAClosedCommandAreRefused)
{
    LogRecorder log;
    HUDAction action;
    // No command is open yet, so this push is refused just as those after the end byte are.
    EXPECT_FALSE(action.PushCommandArgument(HUDAction::kValueBoolean, 1));
    HUDProgramWriter(action).Command(4).End();
    EXPECT_FALSE(action.PushCommandArgument(HUDAction::kValueNumber, 0));
    EXPECT_FALSE(action.PushCommandRuntimeArgument(7));
    EXPECT_EQ(Bytes(action), (std::vector<uint8>{0x04, 0xFF}));
    EXPECT_EQ(LogRecorder::Lines(), std::vector<Testing::LogLine>(3, {'M', 5, "HUD : Trying to push an argument into a locked action..."}));
    // The refused pushes left the bytes as they were, so the program still finalizes.
    EXPECT_TRUE(action.Finalize());
}

// Each tag read by each reader: the value, and the cursor past the whole argument whatever it read.
TEST(HUDActionCodeTest, EveryReaderReadsEveryTagAndStepsOverIt)
{
    struct Case
    {
        std::vector<uint8> aArgument;
        float fNumber;
        bool bBoolean;
        const char* pText;
    };
    // Tags 1 and 3 hold a byte without sign and tag 2 one with sign, so 200 stays 200 while 0xFE
    // reads as -2. Tags 4 to 7 are wider integers, low byte first: 00 01 under tag 5 is 256. A
    // boolean is true just for numbers above zero, so -1 reads as false and 0.5 as true. Tags 0
    // and 12 have no payload and take one byte.
    const Case cases[] = {
        {{1, 200}, 200.0f, true, nullptr},
        {{3, 0}, 0.0f, false, nullptr},
        {{2, 0xFE}, -2.0f, false, nullptr},
        {{4, 0xFE, 0xFF}, -2.0f, false, nullptr},
        {{5, 0x00, 0x01}, 256.0f, true, nullptr},
        {{6, 0xFF, 0xFF, 0xFF, 0xFF}, -1.0f, false, nullptr},
        {{7, 0x02, 0x00, 0x00, 0x00}, 2.0f, true, nullptr},
        {{8, 0x00, 0x00, 0x80, 0xBF}, -1.0f, false, nullptr},
        {{8, 0x00, 0x00, 0x00, 0x3F}, 0.5f, true, nullptr},
        {{9, 3, 0, 0, 0, 'h', 'i', 0}, 0.0f, false, "hi"},
        {{10, 2, 1, 2, 3, 4, 5, 6, 7, 8}, 0.0f, false, nullptr},
        {{11, 1}, 0.0f, false, nullptr},
        {{11, 0x7F}, 0.0f, false, nullptr},
        {{0}, 0.0f, false, nullptr},
        {{12}, 0.0f, false, nullptr},
    };
    for (const Case& test : cases)
    {
        HUDAction action;
        action.BeginCommand(13);
        action.AddData(uint32(test.aArgument.size()), test.aArgument.data());
        // A second argument shows where the cursor stopped.
        HUDProgramWriter(action).Number(42.0f).End();
        // Rewinds to the first argument, runs one reader, and then expects 42 from the number
        // after it. A reader that steps too far or too short over a payload would decode other
        // bytes there.
        const auto check = [&](auto read, const char* reader) {
            action.SetReadPosition(1);
            read();
            EXPECT_EQ(action.CommandRead_Number(), 42.0f) << reader << " tag " << int(test.aArgument[0]);
        };
        check([&] { EXPECT_EQ(action.CommandRead_Number(), test.fNumber) << int(test.aArgument[0]); }, "number");
        check([&] { EXPECT_EQ(action.CommandRead_Boolean(), test.bBoolean) << int(test.aArgument[0]); }, "boolean");
        check(
            [&] {
                const char* text = action.CommandRead_String();
                EXPECT_EQ(std::string(text ? text : "(null)"), std::string(test.pText ? test.pText : "(null)")) << int(test.aArgument[0]);
            },
            "string");
        check([&] { action.CommandRead_Object(); }, "object");
        check([&] { action.CommandRead_Unknown(); }, "unknown");
    }
}

TEST(HUDActionCodeTest, AStringWhoseCountLeavesTheProgramOrLacksItsEndReadsAsNone)
{
    // The first count, 0xFFFFFFFF, reaches far past the data; the second fits its two bytes
    // exactly, but the last of them is 'b' and not zero.
    for (const std::vector<uint8>& argument : {std::vector<uint8>{9, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}, std::vector<uint8>{9, 2, 0, 0, 0, 'a', 'b'}})
    {
        HUDAction action;
        action.BeginCommand(29);
        action.AddData(uint32(argument.size()), argument.data());
        action.SetReadPosition(1);
        EXPECT_EQ(action.CommandRead_String(), nullptr);
        // A text that cannot be read moves the cursor to the end of the data, so its bytes are not
        // taken for further arguments.
        EXPECT_EQ(action.GetReadPosition(), action.GetDataSize());
    }
}

TEST(HUDActionCodeTest, RuntimeValuesComeFromTheTreeAndTheSlotsOfTheirOwnKind)
{
    HUDTree* tree = new (QUORIN_HERE) HUDTree();
    HUDAction* action = tree->CreateAction(nullptr);
    HUDAction* caller = tree->CreateAction(nullptr);
    // The action needs some command to be startable, as an empty one is refused; a sleep of 0 is
    // enough.
    HUDProgramWriter(*action).Command(13).Number(0).End();
    // The call fills slots 0 to 2 of the action: a number, a text and a boolean.
    HUDProgramWriter(*caller).Command(2).Object(action).Boolean(false).Number(2.5f).Text("two").Boolean(true).End();
    // Calling only starts the caller. Its command runs in the update, and that is when the slots
    // get their values.
    ASSERT_TRUE(tree->CallAction(caller));
    ASSERT_TRUE(tree->Update(0.0f));
    ASSERT_EQ(action->GetCallArgumentCount(), 3);
    tree->SetCursorPosition(0.25f, -0.5f);

    struct Case
    {
        uint8 iCode;
        float fNumber;
        bool bBoolean;
        const char* pText;
    };
    // Codes 7 to 10 read slots 0 to 3, and 11 and 12 the cursor's x and y. Nothing is converted
    // between kinds: slot 0 holds 2.5, yet the boolean reader gives false for it. Slot 3 was not
    // filled and reads as 0, false and null, as do the remaining codes here.
    const Case cases[] = {{7, 2.5f, false, nullptr},  {8, 0.0f, false, "two"},     {9, 0.0f, true, nullptr},   {10, 0.0f, false, nullptr},
                          {11, 0.25f, false, nullptr}, {12, -0.5f, false, nullptr}, {13, 0.0f, false, nullptr}, {14, 0.0f, false, nullptr},
                          {3, 0.0f, false, nullptr},   {2, 0.0f, false, nullptr},   {0, 0.0f, false, nullptr}};
    for (const Case& test : cases)
    {
        HUDAction* reader = action;
        // Emptying the program leaves the value slots alone, so the same action can be rewritten
        // for each case and still see the caller's arguments.
        reader->SetDataSize(0);
        // The argument is written three times because each of the three readers below consumes
        // one.
        HUDProgramWriter(*reader).Command(13).Runtime(test.iCode).Runtime(test.iCode).Runtime(test.iCode).End();
        reader->SetReadPosition(1);
        EXPECT_EQ(reader->CommandRead_Number(), test.fNumber) << int(test.iCode);
        EXPECT_EQ(reader->CommandRead_Boolean(), test.bBoolean) << int(test.iCode);
        const char* text = reader->CommandRead_String();
        EXPECT_EQ(std::string(text ? text : "(null)"), std::string(test.pText ? test.pText : "(null)")) << int(test.iCode);
    }
    tree->Release();
}

// A called action reads an object argument as the caller named it, identity and kind whole.
TEST(HUDActionCodeTest, AnObjectArgumentReachesTheCalledActionWhole)
{
    HUDTree* tree = new (QUORIN_HERE) HUDTree();
    HUDAction* action = tree->CreateAction(nullptr);
    HUDAction* caller = tree->CreateAction(nullptr);
    HUDAction* named = tree->CreateAction(nullptr);
    HUDProgramWriter(*action).Command(13).Number(0).End();
    HUDProgramWriter(*caller).Command(2).Object(action).Boolean(false).Object(named).End();
    ASSERT_TRUE(tree->CallAction(caller));
    ASSERT_TRUE(tree->Update(0.0f));
    ASSERT_EQ(action->GetCallArgumentCount(), 1);

    action->SetDataSize(0);
    HUDProgramWriter(*action).Command(13).Runtime(7).End();
    action->SetReadPosition(1);
    const HUDAction::ObjectName read = action->CommandRead_Object();
    const HUDAction::ObjectName expected = HUDAction::ObjectName::Of(named);
    // Rules out a match between two empty names in the comparisons below.
    EXPECT_NE(expected.iIdentity, 0u);
    EXPECT_EQ(read.iKind, expected.iKind);
    EXPECT_EQ(read.iIdentity, expected.iIdentity);
    tree->Release();
}
}
}
