/*
 * Drives the text editing of one edit element owned by a fresh HUDTree, in byte mode and in UTF-8
 * mode. Each test writes the element's public fields for encoding and maximum length, calls its
 * edit methods, then reads back the text and the cursor. The stored cursor is a byte offset; the
 * encoding decides whether a step or a deletion covers one byte or a whole character. Fields must
 * be set before the call they should affect, since the tests change them between calls on the same
 * element.
 */
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
class HUDElementEditTest : public ::testing::Test
{
protected:
    void TearDown() override { pTree->Release(); }

    // Copies by the stored count, not up to a terminator, so a wrong count shows up in the
    // comparison.
    static std::string Text(const String& text) { return std::string(text.GetBuffer(), text.GetCharCount()); }
    std::string Text() const { return Text(pEdit->GetText()); }

    HUDTree* pTree = new (QUORIN_HERE) HUDTree();
    // Must stay declared after pTree, because members are initialised in declaration order and
    // this one uses the tree.
    HUDElement* pEdit = pTree->CreateComponent(HUDElement::kTypeEdit, nullptr);
};

TEST_F(HUDElementEditTest, TheMaximumLengthCutsLongTextsAndRefusesWholeInsertions)
{
    const std::string long1500(1500, 'x');
    pEdit->SetEditText(long1500.c_str());
    EXPECT_EQ(Text().size(), 1024u);
    EXPECT_EQ(pEdit->iEditCursorPosition, 1024);
    pEdit->iEditTextMaxLength = 3;
    pEdit->SetEditText("ab");
    const uint8 two[] = {0xC3, 0xA9};
    // Two bytes are held and one more would fit, but the pair is refused whole rather than cut.
    pEdit->InsertEditText(two, 2);
    EXPECT_EQ(Text(), "ab");
    pEdit->InsertEditCharacter('c');
    // "abc" already fills the limit of 3, so this one is dropped.
    pEdit->InsertEditCharacter('d');
    EXPECT_EQ(Text(), "abc");
}

TEST_F(HUDElementEditTest, AUTF8CursorMovesAndDeletesWholeCharacters)
{
    pEdit->iTextEncoding = HUDElement::kEncodingUTF8;
    pEdit->SetEditText("a\xC3\xA9");
    // True counts characters, false counts bytes: "a" and the two-byte "é" give 2 and 3.
    EXPECT_EQ(pEdit->GetEditCursorPosition(true), 2);
    EXPECT_EQ(pEdit->GetEditCursorPosition(false), 3);
    EXPECT_EQ(Text(pEdit->GetEditTextBeforeCursor()), "a\xC3\xA9");
    EXPECT_EQ(Text(pEdit->GetEditTextAfterCursor()), "");
    pEdit->MoveEditCursorLeft();
    EXPECT_EQ(pEdit->iEditCursorPosition, 1);
    pEdit->DeleteEditCharacterAtCursor();
    EXPECT_EQ(Text(), "a");

    pEdit->SetEditText("\xC3\xA9" "a");
    // Character 1 starts after the two bytes of "é", hence byte 2.
    pEdit->SetEditCursorPosition(1, true);
    EXPECT_EQ(pEdit->iEditCursorPosition, 2);
    // A position past the end is clamped to the length of 3 bytes.
    pEdit->SetEditCursorPosition(100, false);
    EXPECT_EQ(pEdit->iEditCursorPosition, 3);
    pEdit->SetEditCursorPosition(0, false);
    pEdit->DeleteEditCharacterBeforeCursor();
    EXPECT_EQ(Text(), "\xC3\xA9" "a");
}

// Mended: a UTF-8 edit never holds half a character, whatever cuts its text or places its cursor.
TEST_F(HUDElementEditTest, TheMaximumLengthAndTheByteCursorKeepUTF8CharactersWhole)
{
    pEdit->iTextEncoding = HUDElement::kEncodingUTF8;
    pEdit->iEditTextMaxLength = 4;
    // "aéé" is five bytes: the limit falls inside the second "é", which goes whole.
    pEdit->SetEditText("a\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Text(), "a\xC3\xA9");
    EXPECT_EQ(pEdit->iEditCursorPosition, 3);
    // A byte cursor inside "é" goes back to its start: the insertion lands before it.
    pEdit->SetEditCursorPosition(2, false);
    EXPECT_EQ(pEdit->iEditCursorPosition, 1);
    pEdit->InsertEditCharacter('b');
    EXPECT_EQ(Text(), "ab\xC3\xA9");
    EXPECT_EQ(pEdit->GetEditCursorPosition(true), 2);
    // In byte mode the cut and the cursor stay bytes.
    pEdit->iTextEncoding = 0;
    pEdit->SetEditText("x\xC3\xA9\xC3\xA9");
    // The limit of 4 now splits the second "é", leaving its first byte alone at the end.
    EXPECT_EQ(Text(), "x\xC3\xA9\xC3");
}

TEST_F(HUDElementEditTest, ByteModeStepsOneByteAndSecureDisplayIsAKindFlag)
{
    pEdit->SetEditText("\xC3\xA9");
    // The cursor goes from 2 to 1, between the two bytes, so the deletion takes only 0xC3.
    pEdit->MoveEditCursorLeft();
    EXPECT_EQ(pEdit->iEditCursorPosition, 1);
    pEdit->DeleteEditCharacterBeforeCursor();
    EXPECT_EQ(Text(), "\xA9");
    pEdit->SetEditSecure(true);
    EXPECT_EQ(pEdit->iKindFlags, HUDElement::kKindFlagEditSecure);
    pEdit->iEditCursorPosition = HUDElement::kNoCursor;
    // With no cursor, a step does not create one, and the text before it reads as empty.
    pEdit->MoveEditCursorRight();
    EXPECT_EQ(pEdit->iEditCursorPosition, HUDElement::kNoCursor);
    EXPECT_EQ(Text(pEdit->GetEditTextBeforeCursor()), "");
}
}
}
