/*
 * Exercises File, a byte buffer with a cursor that streams typed values in a binary or a text
 * form, and loads from or saves to disk. Most tests stay in memory: a helper installs an open
 * callback that fills the buffer, opens the file and removes the callback again. The test then
 * writes or reads and checks raw bytes, cursor and past-end flag, with a log recorder counting
 * warnings. The callbacks and the root path are static state shared by all File objects, so the
 * fixture resets them after each test.
 */
#include "EngineCore/LowLevel/Core/File.h"

#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "EngineCore/LowLevel/Foundation/Waveform.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
using Testing::LogRecorder;

// Takes the length from the buffer, not from a terminator, so data with zero bytes in it is
// compared whole. A File can be passed directly, because it is accepted as a Buffer.
std::string BufferText(const Buffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize());
}

// Takes ints so that values above 127, such as 0xFE, can stand in the braces without a narrowing
// error. The cast keeps the low eight bits of each.
std::string ByteString(std::initializer_list<int> bytes)
{
    std::string result;
    for (const int byte : bytes)
        result += char(byte);
    return result;
}

// The user data must point to a std::string that lives through the open. The unnamed parameters
// are left as they came in. An empty string adds 0 bytes, and the open still has to succeed, since
// many tests start that way.
bool ServeBytes(String&, Buffer& file, float&, uint32&, uint32&, void* userData)
{
    const std::string& bytes = *static_cast<const std::string*>(userData);
    return file.AddData(uint32(bytes.size()), bytes.data());
}

// Opens `file` over `bytes` in memory, through the open-file callback.
void OpenBytes(File& file, const std::string& bytes, bool binary = true, const char* delimiters = nullptr, bool skipDelimiters = true)
{
    // The callback slot takes a plain void pointer, hence the const_cast; ServeBytes casts
    // straight back to const, so the string is not modified.
    File::SetOpenFileCallback(&ServeBytes, const_cast<std::string*>(&bytes));
    EXPECT_TRUE(file.OpenForLoad("memory", binary, delimiters, skipDelimiters));
    // Callers often pass a temporary string that dies at the end of their statement. Left
    // installed, the callback would keep a dangling pointer and would also answer opens that are
    // meant for the disk.
    File::SetOpenFileCallback(nullptr, nullptr);
}

class FileTest : public ::testing::Test
{
protected:
    // Runs even when a failed ASSERT leaves a test early, so no callback keeps pointing at that
    // test's dead locals.
    void TearDown() override
    {
        File::SetOpenFileCallback(nullptr, nullptr);
        File::SetCloseFileCallback(nullptr, nullptr);
        // A root path left over from one test would change where later tests look for their files.
        CoreServices::SetRootPath(nullptr);
    }

    TempFolder oFolder;
};

// One value with its binary form. The write must produce sBytes and the read starts from sBytes,
// not from what was just written, so a mistake made the same way in both directions still shows.
struct TypedCase
{
    const char* pName;
    std::function<void(File&)> fnWrite;
    std::string sBytes;
    // Reads the value back and checks it.
    std::function<void(File&)> fnRead;
};

// The type is spelled out at each call because it selects the stored width: 0xABCD would deduce
// int rather than uint16. The lambdas copy the value, as they outlive this call. A zero value
// equals the initial `read`, so for those rows it is the cursor check in the test loop that proves
// bytes were consumed.
template <typename T>
TypedCase Case(const char* name, T value, std::string bytes)
{
    return {name, [value](File& file) { file << value; }, std::move(bytes), [value](File& file) {
                T read{};
                file >> read;
                EXPECT_EQ(read, value);
            }};
}

// Only the pointer is captured, so the value has to be a literal or something else that outlives
// the case. Reading over "stale" shows that the old text is replaced, by an empty string too.
TypedCase StringCase(const char* name, const char* value, std::string bytes)
{
    return {name, [value](File& file) { file << String(value); }, std::move(bytes), [value](File& file) {
                String read("stale");
                file >> read;
                EXPECT_STREQ(read.GetBuffer(), value);
            }};
}

// The four floats differ from each other, and so do the integer fields, so two fields written in
// the wrong order change the bytes.
Waveform MakeWave()
{
    Waveform wave;
    wave.iKind = Waveform::kKindTriangle;
    wave.iAuxByte = 0x7E;
    wave.iAuxWord = 0x1234;
    wave.fBase = 1.0f;
    wave.fAmplitude = 0.5f;
    wave.fPhase = -2.0f;
    wave.fFrequency = 2.0f;
    return wave;
}

// The 20 bytes are the kind (2), the auxiliary byte, the auxiliary word low byte first (0x1234
// gives 34 12) and then four floats. For example 1.0f is 0x3F800000 and is stored as 00 00 80 3F.
TypedCase WaveCase()
{
    return {"waveform", [](File& file) { file << MakeWave(); },
            ByteString({2, 0x7E, 0x34, 0x12, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x40}), [](File& file) {
                Waveform read;
                file >> read;
                const Waveform expected = MakeWave();
                // Compares the whole object at once, which works only while Waveform has no
                // padding bytes holding stray values.
                EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0);
            }};
}

TEST_F(FileTest, BinaryValuesAreLittleEndianAndReadBack)
{
    // Numbers are stored low byte first: 1.5f is 0x3FC00000, so its bytes are 00 00 C0 3F. The
    // denormal 1e-40f is 0x000116C2 and must not be flushed to zero. A string is a four-byte count
    // followed by its bytes, with no terminator.
    const TypedCase kCases[] = {
        Case<uint32>("uint32", 0x12345678u, ByteString({0x78, 0x56, 0x34, 0x12})),
        Case<uint32>("uint32 max", 0xFFFFFFFFu, ByteString({0xFF, 0xFF, 0xFF, 0xFF})),
        Case<uint16>("uint16", 0xABCD, ByteString({0xCD, 0xAB})),
        Case<int16>("int16 negative", -2, ByteString({0xFE, 0xFF})),
        Case<int16>("int16 lowest", -32768, ByteString({0x00, 0x80})),
        Case<uint8>("byte", 0xFE, ByteString({0xFE})),
        Case<uint8>("byte zero", 0, ByteString({0x00})),
        Case<char>("char", 'q', "q"),
        Case<float>("float", 1.5f, ByteString({0x00, 0x00, 0xC0, 0x3F})),
        Case<float>("float negative", -2.0f, ByteString({0x00, 0x00, 0x00, 0xC0})),
        Case<float>("float denormal", 1e-40f, ByteString({0xC2, 0x16, 0x01, 0x00})),
        StringCase("string", "abc", ByteString({0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'})),
        StringCase("empty string", "", ByteString({0x00, 0x00, 0x00, 0x00})),
        WaveCase(),
        Case<Vector2>("vector2", Vector2(1.5f, -2.0f), ByteString({0, 0, 0xC0, 0x3F, 0, 0, 0, 0xC0})),
        Case<Vector3>("vector3", Vector3(1.0f, 2.0f, 3.0f), ByteString({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40})),
        Case<Vector4>("vector4", Vector4(0.0f, 0.5f, 1.0f, -1.0f), ByteString({0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBF})),
        Case<Quaternion>("quaternion", Quaternion(0.0f, 0.0f, 0.0f, 1.0f), ByteString({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F})),
    };
    for (const TypedCase& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        // Opening over nothing drops what the previous use of this object left, so the buffer
        // afterwards holds exactly what fnWrite produced.
        OpenBytes(file, "");
        test.fnWrite(file);
        EXPECT_EQ(BufferText(file), test.sBytes);
        EXPECT_EQ(file.GetCursor(), test.sBytes.size());

        OpenBytes(file, test.sBytes);
        test.fnRead(file);
        EXPECT_EQ(file.GetCursor(), test.sBytes.size());
        // Reading up to the very last byte does not count as reading past the end.
        EXPECT_FALSE(file.HasReadPastEnd());
    }
}

// Text form is not symmetric. Unsigned integers are written as one character, so 0x41 gives "A",
// while TextFormsOfReads shows them parsed from decimal digits. Only int16 and the floats are
// written as digits.
TEST_F(FileTest, TextFormsOfWrites)
{
    // The largest float needs 44 characters, so number formatting must have room for that plus a
    // terminator. The waveform row breaks down as kind byte 2, '~' for 0x7E, '4' for the low byte
    // 0x34 of 0x1234, then 1.000, 0.500, -2.000 and 2.000 run together.
    const struct
    {
        const char* pName;
        std::function<void(File&)> fnWrite;
        const char* pText;
    } kCases[] = {
        {"uint32 is its character", [](File& f) { f << uint32(0x41); }, "A"},
        {"uint32 keeps the low byte", [](File& f) { f << uint32(0x142); }, "B"},
        {"uint32 low byte 0 writes nothing", [](File& f) { f << uint32(0x100); }, ""},
        {"uint16", [](File& f) { f << uint16(0x43); }, "C"},
        {"uint16 zero", [](File& f) { f << uint16(0); }, ""},
        {"int16 is decimal", [](File& f) { f << int16(-12); }, "-12"},
        {"byte", [](File& f) { f << uint8('x'); }, "x"},
        {"byte zero", [](File& f) { f << uint8(0); }, ""},
        {"char", [](File& f) { f << 'z'; }, "z"},
        {"float has three decimals", [](File& f) { f << 1.5f; }, "1.500"},
        {"negative float", [](File& f) { f << -0.25f; }, "-0.250"},
        {"largest float", [](File& f) { f << -3.40282346639e38f; }, "-340282346638528859811704183484516925440.000"},
        {"string is its bytes", [](File& f) { f << String("abc"); }, "abc"},
        {"chained", [](File& f) { f << String("x=") << int16(5) << ' ' << 2.0f; }, "x=5 2.000"},
        {"vector2", [](File& f) { f << Vector2(0.5f, -1.0f); }, "0.500 -1.000"},
        {"vector3", [](File& f) { f << Vector3(1.0f, 2.0f, 3.0f); }, "1.000 2.000 3.000"},
        {"vector4", [](File& f) { f << Vector4(1.0f, 2.0f, 3.0f, 4.0f); }, "1.000 2.000 3.000 4.000"},
        {"quaternion", [](File& f) { f << Quaternion(0.0f, 0.0f, 0.0f, 1.0f); }, "0.000 0.000 0.000 1.000"},
        {"waveform fields without separators", [](File& f) { f << MakeWave(); }, "\x02~41.0000.500-2.0002.000"},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        OpenBytes(file, "", false);
        test.fnWrite(file);
        // The length counts as well: a stray zero byte would give a string of one character, which
        // differs from "".
        EXPECT_EQ(BufferText(file), test.pText);
    }
}

// Reads a T over a stale value and expects `expected`.
template <typename T>
std::function<void(File&)> ReadsAs(T expected)
{
    return [expected](File& file) {
        // Arithmetic values start at 9, which no row expects, so a read that leaves its target
        // alone fails. Other types start value-initialised, since they need not be constructible
        // from 9.
        T value{};
        if constexpr (std::is_arithmetic_v<T>)
            value = T(9);
        file >> value;
        EXPECT_EQ(value, expected);
    };
}

TEST_F(FileTest, TextFormsOfReads)
{
    // A number read skips leading blanks and stops right behind the last character it used: "  42
    // rest" ends at 2 + 2 = 4, and the vector in "1.000 -2 3.5 x" at 5 + 1 + 2 + 1 + 3 = 12.
    // Without any digits the value is 0 and the cursor does not move.
    const struct
    {
        const char* pName;
        const char* pText;
        std::function<void(File&)> fnRead;
        uint32 iCursor;
    } kCases[] = {
        {"uint32 decimal", "  42 rest", ReadsAs<uint32>(42), 4},
        {"uint16 decimal", "65535", ReadsAs<uint16>(65535), 5},
        {"int16 decimal", "-7,", ReadsAs<int16>(-7), 2},
        {"float", "2.25x", ReadsAs<float>(2.25f), 4},
        {"no number", "abc", ReadsAs<uint32>(0), 0},
        {"vector3", "1.000 -2 3.5 x", ReadsAs(Vector3(1.0f, -2.0f, 3.5f)), 12},
        {"quaternion", "0 0 0.5 1", ReadsAs(Quaternion(0.0f, 0.0f, 0.5f, 1.0f)), 9},
        {"characters, then the end mark", "ab",
         [](File& f) {
             char a = 0, b = 0, c = 0;
             uint8 d = 0;
             f >> a >> b >> c >> d;
             EXPECT_EQ(a, 'a');
             EXPECT_EQ(b, 'b');
             // The cast is needed because char may be signed, in which case the end mark 255 would
             // compare as -1.
             EXPECT_EQ(uint8(c), 255);
             EXPECT_EQ(d, 255);
             EXPECT_EQ(f.GetLastCharacter(), 255);
             // In text form the end is announced by the character 255 and does not set the flag;
             // in binary form the same read delivers 0 and sets it.
             EXPECT_FALSE(f.HasReadPastEnd());
         },
         2},
        {"string without delimiters takes the rest", "one two",
         [](File& f) {
             String v;
             f >> v;
             EXPECT_STREQ(v.GetBuffer(), "one two");
         },
         7},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        const std::string text = test.pText;
        OpenBytes(file, text, false);
        test.fnRead(file);
        EXPECT_EQ(file.GetCursor(), test.iCursor);
    }
}

// With skipping on, blanks and commas before a token are passed over, and the one delimiter that
// ends it is consumed. In "  ab, cd" the token takes positions 2 and 3 and the comma is at 4, so
// the cursor lands on 5. The next token skips the blank at 5 and ends with the data at 8.
TEST_F(FileTest, TextTokens)
{
    File file;
    const std::string text = "  ab, cd";
    OpenBytes(file, text, false, " ,", true);
    String token;
    file.ReadString(token);
    EXPECT_STREQ(token.GetBuffer(), "ab");
    EXPECT_EQ(file.GetCursor(), 5u);
    EXPECT_EQ(file.GetLastCharacter(), ',');
    file >> token;
    EXPECT_STREQ(token.GetBuffer(), "cd");
    EXPECT_EQ(file.GetCursor(), 8u);
    file >> token;
    EXPECT_TRUE(token.IsEmpty());
    // An empty token alone does not tell an empty field from the end of the data; the last
    // character 255 does.
    EXPECT_EQ(file.GetLastCharacter(), 255);

    // With skipping off, a leading delimiter closes an empty token at once and is consumed, so the
    // cursor moves to 1 and empty fields are kept.
    const std::string unskipped = ",ab";
    OpenBytes(file, unskipped, false, ",", false);
    file >> token;
    EXPECT_TRUE(token.IsEmpty());
    EXPECT_EQ(file.GetCursor(), 1u);
    file >> token;
    EXPECT_STREQ(token.GetBuffer(), "ab");
}

// A section is a four-byte count followed by its content, and the count does not include itself.
// An empty section is therefore four zero bytes.
TEST_F(FileTest, SectionBytes)
{
    File file;
    OpenBytes(file, "");
    EXPECT_TRUE(file.BeginWriteSection());
    EXPECT_TRUE(file.EndWriteSection());
    EXPECT_EQ(BufferText(file), ByteString({0, 0, 0, 0}));
    EXPECT_EQ(file.GetCursor(), 4u);

    OpenBytes(file, "");
    file.BeginWriteSection();
    file.BeginWriteSection();
    file << uint32(0xAABBCCDD);
    file.EndWriteSection();
    file.EndWriteSection();
    // The outer section spans 12 bytes: its count field and 8 bytes of content.
    EXPECT_EQ(BufferText(file), ByteString({8, 0, 0, 0, 4, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    // Ending a section leaves the cursor behind the content, not at the count field, so later
    // writes go on after it.
    EXPECT_EQ(file.GetCursor(), 12u);
}

// Writes a tree of sections holding every kind of value.
void WriteTree(File& file, uint32 first, const String& name, uint16 count)
{
    file.BeginWriteSection();
    file << first << name;
    file.BeginWriteSection();
    // The number of items is not stored. A reader has to find the end of the list from the size of
    // the enclosing section.
    for (uint16 i = 0; i < count; ++i)
    {
        file.BeginWriteSection();
        // Each item holds 2 + 2 + 1 + 4 = 9 bytes, the section size the round-trip test expects.
        file << uint16(i) << int16(-i) << uint8(i) << float(i) * 0.5f;
        file.EndWriteSection();
    }
    file.EndWriteSection();
    // An empty section between other values checks that a reader steps over a bare count and still
    // finds what follows.
    file.BeginWriteSection();
    file.EndWriteSection();
    file << 'e';
    file.EndWriteSection();
}

// Writes a tree, reads it back by hand and writes a second file from the values that were read.
// Equal bytes in both files show that nothing was lost or rounded on the way.
TEST_F(FileTest, NestedSectionsRoundTripByteExactly)
{
    const std::string first = oFolder / "first.bin";
    const std::string second = oFolder / "second.bin";
    {
        File file;
        // The reserved room of 64 is exactly the size of this tree: 4 for the outer count, 4 + 8
        // for number and name, 4 + 3 * 13 for the list, 4 for the empty section and 1 for the
        // character. The second file is opened without this argument. The scope matters too, as
        // the destructor is what writes the file.
        ASSERT_TRUE(file.OpenForSave(first.c_str(), true, 64));
        WriteTree(file, 0xCAFE, String("tree"), 3);
    }

    File in;
    ASSERT_TRUE(in.OpenForLoad(first.c_str()));
    uint32 value = 0;
    String name;
    char end = 0;
    in.BeginReadSection();
    // The outer section covers the whole file except its own count field.
    EXPECT_EQ(in.GetCurrentSectionSize(), in.GetDataSize() - 4);
    in >> value >> name;
    in.BeginReadSection();
    // Has to be worked out right after the list is begun, while the cursor is at the start of its
    // content and the current section is still the list: 20 + 39 = 59. Inside the loop the current
    // section is the item.
    const uint32 listEnd = in.GetCursor() + in.GetCurrentSectionSize();
    uint16 count = 0;
    for (; in.GetCursor() < listEnd; ++count)
    {
        uint16 index = 0;
        int16 negative = 0;
        uint8 byte = 0;
        float half = 0;
        in.BeginReadSection();
        EXPECT_EQ(in.GetCurrentSectionSize(), 9u);
        in >> index >> negative >> byte >> half;
        EXPECT_EQ(index, count);
        EXPECT_EQ(negative, -count);
        EXPECT_EQ(byte, count);
        EXPECT_EQ(half, count * 0.5f);
        in.EndReadSection();
    }
    in.EndReadSection();
    in.BeginReadSection();
    EXPECT_EQ(in.GetCurrentSectionSize(), 0u);
    in.EndReadSection();
    in >> end;
    in.EndReadSection();
    EXPECT_EQ(value, 0xCAFEu);
    EXPECT_STREQ(name.GetBuffer(), "tree");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(end, 'e');
    // Leaving the outer section puts the cursor at the end of the data, with no byte unaccounted
    // for.
    EXPECT_EQ(in.GetCursor(), in.GetDataSize());
    EXPECT_FALSE(in.HasReadPastEnd());

    {
        File out;
        ASSERT_TRUE(out.OpenForSave(second.c_str()));
        WriteTree(out, value, name, count);
    }
    EXPECT_EQ(TempFolder::Read(second), TempFolder::Read(first));
}

// A reader may stop early in a section. Ending it jumps to the end given by the count, so content
// the reader does not use is passed over and the next section is read from its true start.
TEST_F(FileTest, ReaderSkipsToTheNextSection)
{
    File file;
    OpenBytes(file, "");
    file.BeginWriteSection();
    file << uint32(1) << uint32(2) << String("xyz");
    file.EndWriteSection();
    // The first section is 4 + 4 + 4 + 7 = 19 bytes long including its count, so the second one
    // starts at 19.
    const uint32 next = file.GetCursor();
    file.BeginWriteSection();
    file << uint16(7);
    file.EndWriteSection();
    const std::string bytes = BufferText(file);

    OpenBytes(file, bytes);
    uint32 first = 0;
    file.BeginReadSection();
    file >> first;
    file.EndReadSection();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(file.GetCursor(), next);

    uint16 seven = 0;
    file.BeginReadSection();
    EXPECT_EQ(file.GetCurrentSectionSize(), 2u);
    file >> seven;
    file.EndReadSection();
    EXPECT_EQ(seven, 7);
    EXPECT_EQ(file.GetCursor(), bytes.size());
}

// Ending a section puts the cursor at the section's end, but never behind the data. In the first
// row two reads reach 12 and the end brings the cursor back to 8. For the largest size, 4 +
// 0xFFFFFFFF wraps to 3 in 32 bits, so the limit must not depend on that sum; the cursor has to
// stop at 5.
TEST_F(FileTest, EndReadSectionBoundsTheCursor)
{
    const struct
    {
        const char* pName;
        std::string sBytes;
        uint32 iReads;
        uint32 iCursor;
    } kCases[] = {
        {"reader went past the section", ByteString({4, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}), 2, 8},
        {"size runs past the data", ByteString({0xFF, 0, 0, 0, 1, 2}), 0, 6},
        {"largest size", ByteString({0xFF, 0xFF, 0xFF, 0xFF, 1}), 0, 5},
        {"size field cut short", ByteString({1, 2}), 0, 2},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        OpenBytes(file, test.sBytes);
        file.BeginReadSection();
        for (uint32 i = 0; i < test.iReads; ++i)
        {
            uint32 value = 0;
            file >> value;
        }
        // The result tells only whether a section was open, so a size that does not fit the data
        // still gives true.
        EXPECT_TRUE(file.EndReadSection());
        EXPECT_EQ(file.GetCursor(), test.iCursor);
    }
}

// An end without a begin returns false and logs, and it touches neither the bytes nor the cursor.
// Without an open section the current size is 0.
TEST_F(FileTest, UnpairedSectionEnds)
{
    File file;
    OpenBytes(file, ByteString({1, 2, 3, 4}));
    LogRecorder warnings;
    EXPECT_FALSE(file.EndReadSection());
    EXPECT_FALSE(file.EndWriteSection());
    EXPECT_EQ(file.GetCurrentSectionSize(), 0u);
    EXPECT_EQ(file.GetCursor(), 0u);
    EXPECT_EQ(BufferText(file), ByteString({1, 2, 3, 4}));
    EXPECT_EQ(warnings.Warnings().size(), 2u);
}

TEST_F(FileTest, ReadStringLimitsAndCursor)
{
    // The two bytes behind the text let the last part of this test prove that the next value is
    // read from right behind the string.
    const std::string abc = ByteString({3, 0, 0, 0, 'a', 'b', 'c', 0x34, 0x12});
    const struct
    {
        const char* pName;
        std::string sBytes;
        // The limit is inclusive: "abc" passes with 3 and is refused with 2. kNotFound means no
        // limit.
        uint32 iMaxLength;
        const char* pValue;
        // A refused string leaves the cursor behind the count, at 4, with the text unread. A count
        // that is itself cut short is not consumed, so the cursor stays at 0. In both cases the
        // value is emptied, but being over the limit is not a read past the end.
        uint32 iCursor;
        bool bPastEnd;
    } kCases[] = {
        {"within the limit", abc, 3, "abc", 7, false},
        {"no limit", abc, kNotFound, "abc", 7, false},
        {"over the limit stays after the count", abc, 2, "", 4, false},
        {"count 0", ByteString({0, 0, 0, 0, 'a'}), kNotFound, "", 4, false},
        {"count past the data", ByteString({10, 0, 0, 0, 'a', 'b'}), kNotFound, "", 4, true},
        {"huge count", ByteString({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), kNotFound, "", 4, true},
        {"count cut short", ByteString({3, 0}), kNotFound, "", 0, true},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        OpenBytes(file, test.sBytes);
        String value("stale");
        file.ReadString(value, test.iMaxLength);
        EXPECT_STREQ(value.GetBuffer(), test.pValue);
        EXPECT_EQ(file.GetCursor(), test.iCursor);
        EXPECT_EQ(file.HasReadPastEnd(), test.bPastEnd);
    }

    File file;
    OpenBytes(file, abc);
    String value;
    uint16 after = 0;
    file >> value >> after;
    EXPECT_EQ(after, 0x1234);
}

// Starts from 7, so a read that fails without clearing its target is caught. It returns a bool so
// that all kinds of reads fit one table.
template <typename T>
std::function<bool(File&)> ReadsZero()
{
    return [](File& file) {
        T value = T(7);
        file >> value;
        return value == T(0);
    };
}

// The first uint32 takes four of the five bytes, leaving a single one. A typed read that needs
// more delivers zero and leaves that byte unread, so the cursor stays at 4. Raw reads differ: they
// hand over what is there.
TEST_F(FileTest, ReadsPastTheEndDeliverNothing)
{
    const struct
    {
        const char* pName;
        std::function<bool(File&)> fnReadIsZero;
        uint32 iCursor;
    } kCases[] = {
        {"uint32", ReadsZero<uint32>(), 4},
        {"uint16", ReadsZero<uint16>(), 4},
        {"int16", ReadsZero<int16>(), 4},
        {"float", ReadsZero<float>(), 4},
        {"string",
         [](File& f) {
             String v("x");
             f >> v;
             return v.IsEmpty();
         },
         4},
        {"bytes after the last",
         [](File& f) {
             uint8 last = 0, v = 7;
             char c = 7;
             f >> last >> v >> c;
             return last == 5 && v == 0 && c == 0;
         },
         5},
        {"raw bytes",
         [](File& f) {
             char v[3] = {'x', 'y', 'z'};
             // One of the three bytes asked for is delivered, and the rest of the target keeps its
             // old content.
             return f.ReadBuffer(v, 1, 3) == 1 && v[0] == 5 && v[1] == 'y';
         },
         5},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        OpenBytes(file, ByteString({1, 2, 3, 4, 5}));
        uint32 first = 0;
        file >> first;
        // The bytes 1, 2, 3, 4 with the lowest first make 0x04030201.
        EXPECT_EQ(first, 0x04030201u);
        LogRecorder warnings;
        EXPECT_TRUE(test.fnReadIsZero(file));
        EXPECT_EQ(file.GetCursor(), test.iCursor);
        EXPECT_TRUE(file.HasReadPastEnd());
        uint32 more = 7;
        // Another failing read gives zero again, and the warning count below must not rise with
        // it.
        file >> more;
        EXPECT_EQ(more, 0u);
        // One line per open, however many reads fail.
        EXPECT_EQ(warnings.Warnings().size(), 1u);
    }

    File empty;
    OpenBytes(empty, "");
    uint32 value = 3;
    empty >> value;
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(empty.HasReadPastEnd());
}

TEST_F(FileTest, RawBuffers)
{
    File file;
    OpenBytes(file, "abcdef");
    char read[2];
    // The result counts bytes, not elements: one element of size 2 gives 2.
    EXPECT_EQ(file.ReadBuffer(read, 2, 1), 2u);
    // Writing at cursor 2 replaces "cdef" in place and the size stays 6. The next write starts at
    // the end and makes the buffer grow to 10.
    EXPECT_TRUE(file.WriteBuffer("XYZW", 1, 4));
    EXPECT_EQ(BufferText(file), "abXYZW");
    EXPECT_TRUE(file.WriteBuffer("1234", 2, 2));
    EXPECT_EQ(BufferText(file), "abXYZW1234");
    EXPECT_EQ(file.GetCursor(), 10u);

    // A null pointer, a size of 0 or a count of 0 is refused in both directions, without touching
    // the bytes or the cursor.
    EXPECT_FALSE(file.WriteBuffer(nullptr, 1, 1));
    EXPECT_FALSE(file.WriteBuffer("a", 0, 1));
    EXPECT_FALSE(file.WriteBuffer("a", 1, 0));
    EXPECT_EQ(file.ReadBuffer(nullptr, 1, 1), 0u);
    EXPECT_EQ(file.ReadBuffer(read, 0, 1), 0u);
    EXPECT_EQ(BufferText(file), "abXYZW1234");
    EXPECT_EQ(file.GetCursor(), 10u);
}

// Many small writes move the bytes a few times, not once a write: the room at least doubles each time
// it grows, and never holds more than twice what was written.
TEST_F(FileTest, WritesGrowTheRoomByDoubling)
{
    File file;
    file.OpenInMemory(true);
    constexpr uint32 kWrites = 100000;
    uint32 growths = 0, room = file.GetCapacity();
    for (uint32 i = 0; i < kWrites; ++i)
    {
        file << uint8(i * 7);
        if (file.GetCapacity() != room)
        {
            EXPECT_GE(file.GetCapacity(), 2 * room) << "write " << i;
            room = file.GetCapacity();
            ++growths;
        }
        ASSERT_LE(file.GetCapacity(), 2 * file.GetDataSize()) << "write " << i;
    }
    // Starting from one byte, 17 doublings reach 131072, enough for 100000 writes; with the first
    // allocation that makes 18.
    EXPECT_LE(growths, 18u);
    ASSERT_EQ(file.GetDataSize(), kWrites);
    // Samples bytes across the whole buffer to show that they survived each move to larger room.
    for (uint32 i = 0; i < kWrites; i += 997)
        EXPECT_EQ(file.GetData()[i], uint8(i * 7)) << i;
    // A write in the middle keeps the room; one past the end grows it.
    file.SetCursor(10);
    EXPECT_TRUE(file.WriteBuffer("abcd", 1, 4));
    EXPECT_EQ(file.GetCapacity(), room);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 10, 4), "abcd");
}

// The product of both arguments, here 2 * 3 = 6, is how far the cursor moves. The pointer leads
// into the buffer itself, so it holds only until a write moves the bytes.
TEST_F(FileTest, ReadInPlaceServesTheBytesWhereTheyStand)
{
    File file;
    OpenBytes(file, "abcdefgh");
    const uint8* first = file.ReadInPlace(2, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), 6), "abcdef");
    EXPECT_EQ(first, file.GetData());
    EXPECT_EQ(file.GetCursor(), 6u);
    EXPECT_FALSE(file.HasReadPastEnd());
    // Exactly what is left, then one byte more than is left: nothing read, the cursor stays.
    EXPECT_EQ(file.ReadInPlace(1, 0), file.GetData() + 6);
    LogRecorder warnings;
    EXPECT_EQ(file.ReadInPlace(3, 1), nullptr);
    EXPECT_TRUE(file.HasReadPastEnd());
    EXPECT_EQ(file.GetCursor(), 6u);
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits and would then look like a valid read
    // of nothing.
    EXPECT_EQ(file.ReadInPlace(0x10000, 0x10000), nullptr);
    // An earlier failure does not block later reads: the two bytes that are left can still be
    // served.
    ASSERT_NE(file.ReadInPlace(2, 1), nullptr);
    EXPECT_EQ(file.GetCursor(), 8u);
}

// The shifted term changes every 32 bytes, so the data does not simply repeat every 256 bytes as i
// * 7 alone would.
std::vector<uint8> Pattern(uint32 size)
{
    std::vector<uint8> bytes(size);
    for (uint32 i = 0; i < size; ++i)
        bytes[i] = uint8((i * 7) ^ (i >> 5));
    return bytes;
}

// A block is a four-byte length and the compressed bytes. The reported length and the optional
// copy cover the compressed bytes only. Writing 3 * 1000 and reading 1000 * 3 shows that only the
// product of the two sizes matters.
TEST_F(FileTest, CompressedBlocksRoundTrip)
{
    const std::vector<uint8> source = Pattern(3000);
    File file;
    OpenBytes(file, "");
    uint32 length = 0;
    Buffer copy;
    file.WriteCompressedBuffer(source.data(), 3, 1000, &length, &copy);
    // A value behind the block shows that reading the block leaves the cursor exactly at its end.
    file << uint32(0x55AA);
    ASSERT_GT(length, 0u);
    const std::string bytes = BufferText(file);
    ASSERT_EQ(bytes.size(), 4 + length + 4);
    // Each char goes through uint8 first, since a negative char would spread its sign bits over
    // the higher bytes.
    EXPECT_EQ(uint32(uint8(bytes[0]) | uint8(bytes[1]) << 8 | uint8(bytes[2]) << 16 | uint8(bytes[3]) << 24), length);
    EXPECT_EQ(BufferText(copy), bytes.substr(4, length));

    OpenBytes(file, bytes);
    std::vector<uint8> read(3000);
    uint32 readLength = 0;
    Buffer readCopy;
    EXPECT_TRUE(file.ReadCompressedBuffer(read.data(), 1000, 3, &readLength, &readCopy));
    EXPECT_EQ(read, source);
    EXPECT_EQ(readLength, length);
    EXPECT_EQ(BufferText(readCopy), BufferText(copy));
    uint32 after = 0;
    file >> after;
    EXPECT_EQ(after, 0x55AAu);
}

// With a zero size, a zero count or a null source nothing is written, not even a length field, and
// the caller's length is reset from 9 to 0.
TEST_F(FileTest, CompressedBlocksOfNothing)
{
    const uint8 byte = 1;
    File file;
    OpenBytes(file, "");
    uint32 length = 9;
    file.WriteCompressedBuffer(&byte, 0, 1, &length);
    file.WriteCompressedBuffer(&byte, 1, 0);
    file.WriteCompressedBuffer(nullptr, 1, 1);
    EXPECT_EQ(file.GetDataSize(), 0u);
    EXPECT_EQ(length, 0u);

    // A block too large to compress leaves its length 0 and nothing else; the source is not read.
    LogRecorder warnings;
    Buffer copy;
    // Puts a byte into the copy beforehand, so that the check below shows a failed write empties
    // it.
    ASSERT_TRUE(copy.AddData(1, &byte));
    file.WriteCompressedBuffer(&byte, 0x10000, 0x10000, &length, &copy);
    EXPECT_EQ(BufferText(file), ByteString({0, 0, 0, 0}));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(copy.GetDataSize(), 0u);
    EXPECT_EQ(warnings.Warnings().size(), 1u);
}

// Once the length is known, a block is consumed even if it cannot be unpacked, so the cursor ends
// behind it: 4 + 5 = 9 in the first row. A block that is cut short takes the cursor to the end of
// the data, and a length that is cut short is not consumed at all.
TEST_F(FileTest, BrokenCompressedBlocksFail)
{
    std::string valid;
    {
        File file;
        OpenBytes(file, "");
        const std::vector<uint8> source = Pattern(100);
        file.WriteCompressedBuffer(source.data(), 1, 100);
        valid = BufferText(file);
    }
    std::string corrupt = valid;
    // Index 6 is behind the four-byte length and the two-byte zlib header, so the damage falls
    // into the compressed data. XOR with a nonzero value is certain to change the byte.
    corrupt[6] = char(corrupt[6] ^ 0x5A);
    const struct
    {
        const char* pName;
        std::string sBytes;
        uint32 iRoom;
        uint32 iCursor;
    } kCases[] = {
        {"not a zlib stream", ByteString({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 1}), 100, 9},
        {"corrupted stream", corrupt, 100, uint32(corrupt.size())},
        {"room too small", valid, 50, uint32(valid.size())},
        {"length 0 from a failed write", ByteString({0, 0, 0, 0, 1}), 100, 4},
        {"block cut short", valid.substr(0, valid.size() - 3), 100, uint32(valid.size() - 3)},
        {"length cut short", ByteString({5, 0}), 100, 0},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.pName);
        File file;
        OpenBytes(file, test.sBytes);
        std::vector<uint8> destination(test.iRoom);
        LogRecorder warnings;
        EXPECT_FALSE(file.ReadCompressedBuffer(destination.data(), 1, test.iRoom));
        EXPECT_EQ(file.GetCursor(), test.iCursor);
        EXPECT_EQ(warnings.Warnings().size(), 1u);
    }

    File file;
    OpenBytes(file, valid);
    uint8 destination = 0;
    // A target without room is refused before the length is read, so the block can still be read
    // afterwards.
    EXPECT_FALSE(file.ReadCompressedBuffer(&destination, 0, 1));
    EXPECT_FALSE(file.ReadCompressedBuffer(nullptr, 1, 1));
    EXPECT_EQ(file.GetCursor(), 0u);
}

TEST_F(FileTest, OpenForLoadFromDisk)
{
    const std::string path = oFolder.Write("f.bin", "disk");
    File file;
    LogRecorder warnings;
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(BufferText(file), "disk");
    EXPECT_STREQ(file.GetPath().GetBuffer(), path.c_str());

    // The same object is used again, so a failed open must also drop the bytes of the earlier
    // file. It still remembers the path that was asked for, and a missing file is not logged.
    const std::string missing = oFolder / "missing.bin";
    EXPECT_FALSE(file.OpenForLoad(missing.c_str()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetDataSize(), 0u);
    EXPECT_STREQ(file.GetPath().GetBuffer(), missing.c_str());
    EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), missing.c_str());
    EXPECT_FALSE(file.OpenForLoad(""));
    EXPECT_FALSE(file.OpenForLoad(nullptr));
    EXPECT_TRUE(warnings.Warnings().empty());
}

TEST_F(FileTest, OpenForLoadUnderTheRootFolder)
{
    const String root((oFolder.Path() + "/").c_str());
    CoreServices::SetRootPath(&root);
    oFolder.Write("sub/f.bin", "under root");
    oFolder.Write("flat.bin", "flat");
    oFolder.Write("y/g.bin", "one folder");

    // A relative path is looked up below the root. An absolute path that does not exist is tried
    // below the root by its last folder and name, or by its name alone: "x/y/g.bin" is served by
    // "y/g.bin" and "x/y/flat.bin" by "flat.bin". GetPath names the file that was used,
    // GetRequestedPath the one asked for.
    const struct
    {
        std::string sRequested;
        std::string sServedBy;
        const char* pContents;
    } kCases[] = {
        {"sub/f.bin", oFolder / "sub/f.bin", "under root"},
        {oFolder / "x/y/flat.bin", oFolder / "flat.bin", "flat"},
        {oFolder / "x/y/g.bin", oFolder / "y/g.bin", "one folder"},
        {oFolder / "flat.bin", oFolder / "flat.bin", "flat"},
    };
    for (const auto& test : kCases)
    {
        SCOPED_TRACE(test.sRequested);
        File file;
        ASSERT_TRUE(file.OpenForLoad(test.sRequested.c_str()));
        EXPECT_EQ(BufferText(file), test.pContents);
        EXPECT_STREQ(file.GetPath().GetBuffer(), test.sServedBy.c_str());
        EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), test.sRequested.c_str());
    }

    // The last entry ends in a slash and has no file name, so it must not match anything below the
    // root.
    const std::string kMissing[] = {oFolder / "x/y/none.bin", "none.bin", oFolder / "x/"};
    for (const std::string& missing : kMissing)
    {
        File file;
        EXPECT_FALSE(file.OpenForLoad(missing.c_str())) << missing;
    }
}

// Shared with both callbacks through the user data. The progress starts at 0 and the offset at 1,
// the opposite of what File is expected to pass in, so values that were never recorded stand out.
struct CallbackLog
{
    std::string sServedAs;
    std::vector<std::string> aClosed;
    float fProgress = 0;
    uint32 iStreamOffset = 1;
    bool bServe = true;
};

// Notes what File passes in before deciding. Returning false without adding bytes sends File on to
// the disk.
bool ServeAndRename(String& path, Buffer& file, float& progress, uint32& streamOffset, uint32&, void* userData)
{
    CallbackLog& log = *static_cast<CallbackLog*>(userData);
    log.fProgress = progress;
    log.iStreamOffset = streamOffset;
    if (!log.bServe)
        return false;
    path = log.sServedAs.c_str();
    return file.AddData(8, "callback");
}

void RecordClose(const String& path, void* userData) { static_cast<CallbackLog*>(userData)->aClosed.emplace_back(path.GetBuffer()); }

TEST_F(FileTest, OpenFileCallbackComesBeforeTheDisk)
{
    const std::string path = oFolder.Write("f.bin", "disk");
    // The callback names the local file that holds the bytes; the file is read from there.
    const std::string cached = oFolder.Write("cache/f.bin", "callback");
    CallbackLog log;
    log.sServedAs = cached;
    File::SetOpenFileCallback(&ServeAndRename, &log);
    File::SetCloseFileCallback(&RecordClose, &log);

    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    EXPECT_EQ(BufferText(file), "callback");
    EXPECT_EQ(log.fProgress, 1.0f);
    EXPECT_EQ(log.iStreamOffset, 0u);
    EXPECT_STREQ(file.GetPath().GetBuffer(), cached.c_str());
    EXPECT_STREQ(file.GetRequestedPath().GetBuffer(), path.c_str());
    file.Close();
    file.Close();
    // The close callback gets the path set by the open callback, not the requested one, and a
    // second Close does not report again.
    EXPECT_EQ(log.aClosed, std::vector<std::string>{cached});
    EXPECT_EQ(file.GetCapacity(), 0u);

    // Reopening closes first.
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    // The first reopening had nothing to close and the second closed the file of the first, which
    // adds one entry. The last file is still open here.
    EXPECT_EQ(log.aClosed.size(), 2u);

    log.bServe = false;
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    EXPECT_EQ(BufferText(file), "disk");
    // The new open closes the callback's file, which brings the count to 3. The file now open came
    // from the disk, and closing that one is not reported.
    EXPECT_EQ(log.aClosed.size(), 3u);
    file.Close();
    EXPECT_EQ(log.aClosed.size(), 3u);
}

// Written values stay in memory until Close or the destructor, so nothing appears under the final
// name before that.
TEST_F(FileTest, OpenForSaveWritesOnClose)
{
    const std::string path = oFolder / "saved.bin";
    {
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str(), true, 4096));
        EXPECT_GE(file.GetCapacity(), 4096u);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Stored low byte first, this number is 61 62 63 64, the text "abcd".
        file << uint32(0x64636261);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(TempFolder::Read(path), "abcd");
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(file.GetCapacity(), 0u);

        // The old file stays whole until the new one replaces it.
        ASSERT_TRUE(file.OpenForSave(path.c_str(), false));
        EXPECT_EQ(TempFolder::Read(path), "abcd");
        file << 1.5f;
    }
    EXPECT_EQ(TempFolder::Read(path), "1.500");
}

// A folder that is missing already shows when opening, which fails without a log line. Trouble
// that arises after opening shows only in the result of Close, which also logs the reason.
TEST_F(FileTest, SaveFailures)
{
    LogRecorder warnings;
    const std::string unreachable = oFolder / "no/such/file.bin";
    {
        File file;
        EXPECT_FALSE(file.OpenForSave(unreachable.c_str()));
        EXPECT_FALSE(file.IsOpen());
        // Writing to a file that failed to open must not create anything when the object is
        // destroyed.
        file << uint32(1);
    }
    EXPECT_FALSE(std::filesystem::exists(unreachable));
    EXPECT_TRUE(warnings.Warnings().empty());

    const std::string path = oFolder / "taken.bin";
    File file;
    ASSERT_TRUE(file.OpenForSave(path.c_str()));
    file << uint32(1);
    std::filesystem::remove(path);
    // A folder in the target's place cannot be replaced by a file, so the open succeeds and Close
    // is the step that fails.
    std::filesystem::create_directory(path);
    EXPECT_FALSE(file.Close());
    ASSERT_EQ(warnings.Warnings().size(), 1u);
    EXPECT_EQ(warnings.Warnings()[0], "Could not write file '" + path + "': Is a directory");
}
}
}
