/*
 * Checks that a HUD template survives the way from tool options to file bytes to loaded resource,
 * and how damaged files and absent resources are treated. A test fills a description with options,
 * the writer turns it into bytes of the chosen format version, the bytes go into the test's
 * resource folder, and the factory loads them back by name. Whole templates are compared by
 * writing both at the newest version. Tests share the fixture's folder, factory and log, so a file
 * must be written before it is loaded, and what a test loads it also releases. The last test
 * covers cursors.
 */
#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceTestSupport.h"
#include "Tools/HUD/HUDTemplateWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;
using Tools::HUDTemplateDescription;
using Tools::HUDTemplateWriter;

// Options that give every kind and every field a value other than its default; fonts name a test
// resource that the factory can load, so that they survive a load.
const std::vector<std::pair<std::string, std::string>> kEveryKind = {
    {"--initial", "open"},
    {"--element", "box:container"},
    {"--flags", "0x7B"},
    {"--origin", "7"},
    {"--position", "0.25,-0.5"},
    {"--size", "1.5,0.75"},
    {"--rotation", "0.5"},
    {"--opacity", "200"},
    {"--fill", "2"},
    {"--blend", "2"},
    {"--shape", "1"},
    {"--zorder", "9"},
    {"--radius", "0.2"},
    {"--background", "0x11223344"},
    {"--foreground", "0x55667788"},
    {"--border", "0x99AABBCC"},
    {"--uv-offset", "0.1,0.2"},
    {"--uv-scale", "2,3"},
    {"--addressing", "0,1"},
    {"--on-gain-focus", "open"},
    {"--on-lose-focus", "close"},
    {"--on-mouse-enter", "open"},
    {"--on-mouse-leave", "close"},
    {"--element", "caption:label:box"},
    {"--text", "Hello"},
    {"--text-height", "0.4"},
    {"--letter-spacing", "0.1"},
    {"--line-spacing", "0.2"},
    {"--case", "1"},
    {"--encoding", "1"},
    {"--direction", "1"},
    {"--align", "1,4"},
    {"--font", "Main"},
    {"--element", "go:button:box"},
    {"--text", "Go"},
    {"--line-spacing", "0.3"},
    {"--font", "Main"},
    {"--action-1", "open"},
    {"--action-2", "close"},
    {"--element", "name:edit"},
    {"--kind-flags", "1"},
    {"--text", "secret"},
    {"--action-1", "close"},
    {"--element", "tick:check"},
    {"--kind-flags", "1"},
    {"--text", "Sound"},
    {"--action-1", "open"},
    {"--action-2", "close"},
    {"--element", "bar:progress"},
    {"--progress", "77"},
    {"--progress-type", "2"},
    {"--element", "volume:slider"},
    {"--slider-type", "1"},
    {"--range", "-10,100"},
    {"--value", "150"},
    {"--action-1", "close"},
    {"--element", "film:movie"},
    {"--element", "view:rendermap"},
    {"--element", "paint:pixelmap"},
    {"--element", "rows:list:box"},
    {"--list-flags", "0x5B"},
    {"--text-height", "0.3"},
    {"--line-spacing", "0.15"},
    {"--encoding", "1"},
    {"--direction", "1"},
    {"--margins", "0.01,0.02"},
    {"--font", "Main"},
    {"--action-1", "open"},
    {"--row-height", "0.2"},
    {"--list-color", "0:0x01020304"},
    {"--list-color", "6:0x0A0B0C0D"},
    {"--scroll-bar-width", "0.07"},
    {"--arrow-height", "0.08"},
    {"--action", "open"},
    {"--command", "<13><1,3>500"},
    {"--do", "4 c:box b:1"},
    {"--note", "opens the box"},
    {"--action", "close"},
    {"--do", "2 a:open b:0 n:1 s:x r:13"},
    {"--timer", "beat:250:open"},
};

// Adds template helpers on top of the base fixture's factory and folder. GoogleTest builds a new
// fixture for each test, so the registrations and the font below are made afresh each time.
class HUDTemplateTest : public Testing::ResourceTest
{
protected:
    // The create functions must be registered before the first Load, which asks the factory for
    // these types. The font has to exist as well: kEveryKind names it, and the version round trip
    // expects no warnings.
    HUDTemplateTest()
    {
        oFactory.SetCreateFunction(HUDTemplate::kResourceType, &HUDTemplate::Create);
        oFactory.SetCreateFunction(HUDCursor::kResourceType, &HUDCursor::Create);
        WriteResource(kFont, "Main", "font");
    }

    // Applies the options in their listed order, which matters: a field option carries no tag and
    // belongs to the element or action named last before it. So "--line-spacing 0.3" reaches go,
    // and the later 0.15 reaches rows.
    static void Describe(HUDTemplateDescription& description, uint8 version)
    {
        // ASSERT_TRUE returns from this helper only. A refused option skips the rest, the version
        // included, while the calling test runs on with the failure recorded.
        for (const auto& [option, value] : kEveryKind)
            ASSERT_TRUE(description.Apply(option, value)) << option << " " << value;
        description.iVersion = version;
    }
    // If the writer fails, no file is stored, and the Load that follows in the test has nothing to
    // find.
    void WriteTemplate(const char* name, const HUDTemplateDescription& description)
    {
        Buffer bytes;
        ASSERT_TRUE(HUDTemplateWriter::WriteToBuffer(description, bytes));
        WriteBytes(name, bytes);
    }
    // Takes raw bytes so that a test can also store a file it has altered. The name has no folder
    // or extension and is the one later passed to Load.
    void WriteBytes(const char* name, const Buffer& bytes)
    {
        // The size is passed explicitly because the bytes may contain zeros, which would otherwise
        // end the string early.
        oFolder.Write(std::string("Resources/HUD/") + name + ".hud", std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetDataSize()));
    }
    // Returns null when the factory cannot produce the template. Otherwise the caller must Release
    // the result. The cast relies on the constructor having registered HUDTemplate::Create for
    // this type.
    HUDTemplate* Load(const char* name)
    {
        return static_cast<HUDTemplate*>(oFactory.GetResource(HUDTemplate::kResourceType, name, String(), false));
    }
    // The whole content as version 12 writes it: equal bytes are equal templates.
    static std::string Content(const HUDTemplate& pattern, bool unheldNames = false)
    {
        // The file exists in memory only, and its bytes are copied into the string before Close,
        // while that memory is still held.
        File file;
        file.OpenInMemory(true);
        // Writing at kVersion, whatever version the template came from, puts defaulted fields and
        // fields read from a file on the same footing. Only the description's own template is
        // written with unheldNames set; loaded templates use false.
        pattern.WriteContent(file, HUDTemplate::kVersion, unheldNames);
        std::string bytes(reinterpret_cast<const char*>(file.GetData()), file.GetDataSize());
        file.Close();
        return bytes;
    }

    // The tests read the recorded lines through the class's static functions, so this member is
    // never named; it only has to live as long as the test.
    LogRecorder oLog;
};

// The first load fills in what an old version lacks, Save writes the result, and the second load
// must give the same content. A field that Save drops or that is read back differently shows up as
// differing bytes.
TEST_F(HUDTemplateTest, EveryVersionReadsWritesAndReadsBackEqual)
{
    for (uint8 version = 0; version <= HUDTemplate::kVersion; ++version)
    {
        HUDTemplateDescription description;
        Describe(description, version);
        const std::string name = "v" + std::to_string(version);
        WriteTemplate(name.c_str(), description);
        HUDTemplate* loaded = Load(name.c_str());
        // The cast makes the message show a number; a uint8 would be streamed as a character.
        ASSERT_NE(loaded, nullptr) << int(version);
        // Saved beside the first file, under the name the second Load asks for: v3 becomes
        // v3-again.hud.
        const std::string path = oFolder / ("Resources/HUD/" + name + "-again.hud");
        ASSERT_TRUE(loaded->Save(String(path.c_str())));
        HUDTemplate* again = Load((name + "-again").c_str());
        ASSERT_NE(again, nullptr) << int(version);
        EXPECT_EQ(Content(*loaded), Content(*again)) << int(version);
        // The newest version keeps every value the writer was given.
        if (version == HUDTemplate::kVersion)
        {
            // Older versions cannot be compared this way, because the loaded template has defaults
            // where the description still has the given values.
            EXPECT_EQ(Content(*loaded), Content(*description.GetTemplate(), true));
        }
        // kEveryKind holds eleven --element options, from box to rows. An element must not be lost
        // at any version, even where some of its fields are.
        EXPECT_EQ(loaded->GetElementDescs().GetCount(), 11u);
        EXPECT_STREQ(loaded->GetInitialAction().GetBuffer(), "open");
        loaded->Release();
        again->Release();
    }
    // Checked once after the loop, so a warning from any version fails the test, for example one
    // about the font.
    EXPECT_TRUE(LogRecorder::Warnings().empty());
}

// The description has the same values each time, and only the file version decides which of them
// arrive. The origin of box, given as 7, is still 0 in the version 3 row and comes through as 7 in
// the version 5 row.
TEST_F(HUDTemplateTest, FieldsAFileDoesNotHoldTakeTheirDefaults)
{
    // One row holds a file version and what a load of it must give: the value from kEveryKind, or
    // the default where the file has no such field.
    struct Case
    {
        uint8 iVersion;
        uint8 iOrigin, iBlend;
        float fRadius, fLineSpacing;
        uint8 iEncoding, iDirection, iAddressingU;
        const char* pOnGainFocus;
        // The first action slot of go. In the version 1 row it is empty while the second slot
        // already holds "close", so the two slots did not enter the format together.
        const char* pOnClick;
        const char* pOnClicked;
        // kEveryKind gives 0x01020304 for list colour 0; the rows below version 6 expect the
        // default 0x444444CC.
        uint32 iOddRows;
        float fScrollBarWidth;
        // The note "opens the box" has 13 characters; 0 means that the file held no note.
        uint32 iNoteLength;
    };
    // The rows sample the versions. A value that changes between two rows shows only that its
    // field came in somewhere between them: the corner radius after version 3 and by version 5.
    const Case cases[] = {
        {0, 0, 0, 0.05f, 0.05f, 0, 0, 1, "", "", "", 0x444444CC, 0.05f, 0},
        {1, 0, 0, 0.05f, 0.05f, 0, 0, 1, "", "", "close", 0x444444CC, 0.05f, 0},
        {3, 0, 0, 0.05f, 0.05f, 0, 0, 1, "open", "open", "close", 0x444444CC, 0.05f, 0},
        {5, 7, 0, 0.2f, 0.05f, 0, 0, 1, "open", "open", "close", 0x444444CC, 0.05f, 0},
        {6, 7, 0, 0.2f, 0.05f, 0, 0, 1, "open", "open", "close", 0x01020304, 0.05f, 0},
        {10, 7, 2, 0.2f, 0.3f, 0, 0, 1, "open", "open", "close", 0x01020304, 0.07f, 13},
        {12, 7, 2, 0.2f, 0.3f, 1, 1, 0, "open", "open", "close", 0x01020304, 0.07f, 13},
    };
    for (const Case& test : cases)
    {
        HUDTemplateDescription description;
        Describe(description, test.iVersion);
        // The tool refuses an empty command text; only a file made otherwise holds one.
        HUDTemplate::ActionDesc* empty = description.GetTemplate()->AddActionDesc("empty");
        ASSERT_NE(empty, nullptr);
        // Put straight into the description's template, so that it is written along with the
        // content from the options.
        empty->aCommands.Add("");
        const std::string name = "d" + std::to_string(test.iVersion);
        WriteTemplate(name.c_str(), description);
        HUDTemplate* loaded = Load(name.c_str());
        ASSERT_NE(loaded, nullptr);
        const auto& elements = loaded->GetElementDescs();
        // Get gives a pointer to the stored entry, which is itself a pointer, hence two stars.
        // These references are good only until loaded is released at the end of the pass.
        const HUDTemplate::ElementDesc& box = **elements.Get("box");
        const HUDTemplate::ElementDesc& go = **elements.Get("go");
        const HUDTemplate::ElementDesc& rows = **elements.Get("rows");
        EXPECT_EQ(box.iOrigin, test.iOrigin) << int(test.iVersion);
        EXPECT_EQ(box.iBlendMode, test.iBlend) << int(test.iVersion);
        EXPECT_FLOAT_EQ(box.fCornerRadius, test.fRadius) << int(test.iVersion);
        EXPECT_EQ(box.iAddressingModeU, test.iAddressingU) << int(test.iVersion);
        // Of the versions in the table only 12 passes this bound. Exact comparison works because 1
        // and 2 have exact float values.
        EXPECT_EQ(box.oUVScale.x, test.iVersion >= 11 ? 2.0f : 1.0f) << int(test.iVersion);
        EXPECT_STREQ(box.aEventActions[0].GetBuffer(), test.pOnGainFocus) << int(test.iVersion);
        EXPECT_FLOAT_EQ(go.fTextLineSpacing, test.fLineSpacing) << int(test.iVersion);
        // No --encoding option follows go, so it stays 0 even at version 12, where rows reads 1.
        EXPECT_EQ(go.iTextEncoding, 0) << int(test.iVersion);
        EXPECT_EQ(rows.iTextEncoding, test.iEncoding) << int(test.iVersion);
        EXPECT_EQ(rows.iTextDirection, test.iDirection) << int(test.iVersion);
        EXPECT_STREQ(go.aKindActions[0].GetBuffer(), test.pOnClick) << int(test.iVersion);
        EXPECT_STREQ(go.aKindActions[1].GetBuffer(), test.pOnClicked) << int(test.iVersion);
        // The resource itself must be there, not just its name. A version 0 file gives the button
        // no font.
        EXPECT_EQ(go.oFont.pResource != nullptr, test.iVersion >= 1) << int(test.iVersion);
        EXPECT_EQ(rows.aListColors[HUDTemplate::kListColorOddRows], test.iOddRows) << int(test.iVersion);
        // Not given, the selected text is a new list's, written or not.
        EXPECT_EQ(rows.aListColors[HUDTemplate::kListColorSelectedText], 0xFFFF00FFu) << int(test.iVersion);
        EXPECT_FLOAT_EQ(rows.fListScrollBarWidth, test.fScrollBarWidth) << int(test.iVersion);
        EXPECT_FLOAT_EQ(rows.fListScrollBarArrowHeight, test.iVersion >= 10 ? 0.08f : 0.05f) << int(test.iVersion);
        // The empty command text is dropped.
        EXPECT_EQ((*loaded->GetActionDescs().Get("empty"))->aCommands.GetCount(), 0u);
        const HUDTemplate::ActionDesc& open = **loaded->GetActionDescs().Get("open");
        // One command comes from --command and one from --do; both stand before "--action close",
        // which directs the next --do to the other action.
        EXPECT_EQ(open.aCommands.GetCount(), 2u);
        EXPECT_EQ(open.sNote.GetCharCount(), test.iVersion >= 9 ? test.iNoteLength : 0u) << int(test.iVersion);
        loaded->Release();
    }
}

// Damages a valid file step by step. The changes add up in the same buffer, and each stage is
// stored under a new name before it is loaded.
TEST_F(HUDTemplateTest, ATakenTagGetsZerosAndCountsBeyondTheirSectionAreRefused)
{
    HUDTemplateDescription description;
    ASSERT_TRUE(description.Apply("--element", "a:picture"));
    ASSERT_TRUE(description.Apply("--element", "b:picture"));
    Buffer bytes;
    ASSERT_TRUE(HUDTemplateWriter::WriteToBuffer(description, bytes));
    // The second record's tag, "b", becomes "a" too.
    const uint8 b = 'b';
    // Finds the first byte equal to 'b', so this works only while no earlier byte of the file has
    // that value.
    const uint32 at = bytes.FindData(1, &b, 0);
    ASSERT_NE(at, kNotFound);
    bytes.GetData()[at] = 'a';
    WriteBytes("twice", bytes);
    HUDTemplate* twice = Load("twice");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->GetElementDescs().GetCount(), 2u);
    // The clash does not cost the second element its place: it is kept under its tag with a 0
    // appended, and both are counted.
    EXPECT_TRUE(twice->GetElementDescs().Contains("a0"));
    twice->Release();

    // The element count (after the tag, version and the first section) claims more than the file holds.
    const uint32 countAt = 4 + 3 + 1 + 4 + 4 + 4;
    // The sum is 20, so bytes 20 to 23 become 0xFF. They read as 4294967295 in either byte order,
    // the number that the warning must show.
    for (uint32 i = 0; i < 4; ++i)
        bytes.GetData()[countAt + i] = 0xFF;
    WriteBytes("huge", bytes);
    HUDTemplate* huge = Load("huge");
    // A count that is too large does not fail the load; the template arrives without elements.
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetElementDescs().GetCount(), 0u);
    // A search backwards from position 0 can match only at the very start, so a result of 0 means
    // that the newest warning begins with this text. The sizes after it are left open.
    EXPECT_EQ(LogRecorder::Warnings().back().rfind("HUD template : 4294967295 elements cannot fit in", 0), 0u);
    huge->Release();

    // A version past the newest is refused.
    bytes.GetData()[7] = HUDTemplate::kVersion + 1;
    // Byte 7 follows the first 4 + 3 bytes of the sum above and holds the version. The element
    // count is still damaged, but that file did load, so the null result comes from the version.
    WriteBytes("future", bytes);
    EXPECT_EQ(Load("future"), nullptr);
}

// Names a texture, a font and a render map that were never written. The template must load all the
// same, with one warning for each.
TEST_F(HUDTemplateTest, ResourcesThatCannotBeHadAreWarnedAboutAndLeftEmpty)
{
    HUDTemplateDescription description;
    for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
             {"--element", "p:picture"}, {"--image", "Missing"}, {"--element", "l:label"}, {"--font", "NoFont"}, {"--element", "m:rendermap"}, {"--media", "NoMap"}})
        ASSERT_TRUE(description.Apply(option, value));
    WriteTemplate("missing", description);
    HUDTemplate* loaded = Load("missing");
    ASSERT_NE(loaded, nullptr);
    // Keeps only warnings of the form "Could not load kind : 'name'", so that differently worded
    // messages do not disturb the comparison.
    std::vector<std::string> warnings;
    for (const std::string& warning : LogRecorder::Warnings())
        if (warning.rfind("Could not load ", 0) == 0 && warning.find(" : ") != std::string::npos)
            warnings.push_back(warning);
    // The expected order is not that of the options, which is p, l, m, but follows the tags: l has
    // the font, m the render map and p the texture.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Could not load font : 'NoFont'", "Could not load rendermap : 'NoMap'", "Could not load texture : 'Missing'"}));
    EXPECT_EQ((*loaded->GetElementDescs().Get("p"))->oBackgroundImage.pResource, nullptr);
    loaded->Release();
}

// The held resources of a kind, once each: a list's scroll bar images bottom first, and with the state
// flag only those that pass their state test.
TEST_F(HUDTemplateTest, ReferencedResourcesFollowTheKindTheFlagAndTheScrollBarOrder)
{
    // The expected texts below show this type as the prefix "1:", and the font's type as "4:".
    constexpr uint32 kTexture = 1;
    // The list can hold its images only if they load, so the type needs a create function before
    // Load is called.
    oFactory.SetCreateFunction(kTexture, &Testing::TestResource::Create<kTexture>);
    HUDTemplateDescription description;
    // Both rows and the label added further down use the font Main, so a collection that kept
    // repeats would list it twice.
    std::vector<std::pair<std::string, std::string>> options = {{"--element", "rows:list"}, {"--font", "Main"}, {"--rows-image", "Rows"}};
    for (int image = 0; image < 8; ++image)
    {
        // A different name for each index makes the collected order visible. The option value
        // "3:Scroll3" pairs the image's index with its resource.
        const std::string name = "Scroll" + std::to_string(image);
        WriteResource(kTexture, name.c_str(), "image");
        options.emplace_back("--scroll-image", std::to_string(image) + ":" + name);
    }
    WriteResource(kTexture, "Rows", "image");
    options.insert(options.end(), {{"--element", "label:label"}, {"--font", "Main"}});
    for (const auto& [option, value] : options)
        ASSERT_TRUE(description.Apply(option, value)) << option;
    WriteTemplate("refs", description);
    HUDTemplate* loaded = Load("refs");
    ASSERT_NE(loaded, nullptr);
    // Turns the collected references into "type:name" texts, so that content and order are
    // compared together. It also checks that the call returns true exactly when it added
    // something.
    const auto names = [&](uint32 kind, bool onlyFlagged)
    {
        Array<ResourceRef> refs;
        const bool added = loaded->CollectReferencedResources(kind, refs, onlyFlagged);
        std::vector<std::string> listed;
        for (const ResourceRef& ref : refs)
            listed.push_back(std::to_string(ref.iType) + ":" + ref.sName.GetBuffer());
        EXPECT_EQ(added, !listed.empty());
        return listed;
    };
    // The row image comes first, then the scroll bar images by index in three groups: 1 and 0,
    // then 4 to 2, then 7 to 5.
    const std::vector<std::string> images = {"1:Rows", "1:Scroll1", "1:Scroll0", "1:Scroll4", "1:Scroll3", "1:Scroll2", "1:Scroll7", "1:Scroll6", "1:Scroll5"};
    std::vector<std::string> every = {"4:Main"};
    every.insert(every.end(), images.begin(), images.end());
    EXPECT_EQ(names(ResourceKind::kAny, false), every);
    EXPECT_EQ(names(kFont, false), (std::vector<std::string>{"4:Main"}));
    EXPECT_EQ(names(kTexture, false), images);
    EXPECT_EQ(names(kMaterial, false), std::vector<std::string>());
    // A resource that fails its state test is left out only when the flag asks for the test.
    const HUDTemplate::ElementDesc& list = **loaded->GetElementDescs().Get("rows");
    for (const HUDTemplate::HeldResource& held : list.aListScrollBarImages)
        held.pResource->SetStateFlags(0x4);
    // The eight scroll bar images now pass the state test and the row image does not, so the
    // flagged list is the full one without its first entry.
    list.oListItemsImage.pResource->ClearStateFlags(0x4);
    EXPECT_EQ(names(kTexture, true), std::vector<std::string>(images.begin() + 1, images.end()));
    EXPECT_EQ(names(kTexture, false), images);
    loaded->Release();
}

// Works on the description's template in memory; no file is written or loaded.
TEST_F(HUDTemplateTest, RemovingAnElementRemovesItsSubtree)
{
    HUDTemplateDescription description;
    // The third part names the parent, so leaf lies two levels below root, and a removal that took
    // only direct children would leave it behind.
    for (const char* element : {"root:container", "inner:container:root", "leaf:label:inner", "other:label"})
        ASSERT_TRUE(description.Apply("--element", element));
    HUDTemplate& pattern = *description.GetTemplate();
    // An empty tag and a taken tag are both answered with null, and nothing is added; otherwise
    // the count after the removal would not be 1.
    EXPECT_EQ(pattern.AddElementDesc("", 1), nullptr);
    EXPECT_EQ(pattern.AddElementDesc("root", 1), nullptr);
    pattern.RemoveElementDesc("root");
    EXPECT_EQ(pattern.GetElementDescs().GetCount(), 1u);
    EXPECT_TRUE(pattern.GetElementDescs().Contains("other"));
    // There is no expectation here: the test passes if a call with an unknown tag simply returns.
    pattern.RemoveElementDesc("unknown");
}

// Loading must fail although the file exists and has content, while saving succeeds and leaves
// nothing in the file.
TEST_F(HUDTemplateTest, ACursorNeverLoadsAndSavesAnEmptyFile)
{
    oFolder.Write("Resources/Cursors/Arrow.cur", "not empty");
    EXPECT_EQ(oFactory.GetResource(HUDCursor::kResourceType, "Arrow", String(), false), nullptr);
    Resource* cursor = nullptr;
    // Created directly, because a load through the factory gives no cursor to save.
    ASSERT_TRUE(HUDCursor::Create(cursor));
    const std::string path = oFolder / "saved.cur";
    EXPECT_TRUE(cursor->Save(String(path.c_str())));
    EXPECT_EQ(Quorin::Testing::TempFolder::Read(path), "");
    // The folder in this path was never made, so Save must return false and log the failure.
    EXPECT_FALSE(cursor->Save(String((oFolder / "no/such/folder/x.cur").c_str())));
    EXPECT_EQ(LogRecorder::Warnings().back().rfind("Could not save HUDCursor '", 0), 0u);
    cursor->Release();
}
}
}
