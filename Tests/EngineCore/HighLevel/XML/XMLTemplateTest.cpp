/*
 * Checks that XML text held in a reference-counted resource can be parsed into an XMLObject, saved
 * as a plain file and loaded again. The plain tests build templates through MakeTemplate and
 * follow their reference counts as objects take and drop them. The fixture tests go through a
 * resource factory over a temporary folder, so real paths, files and log lines are compared. Code
 * that makes or gets a template owns one reference and must release it, while an XMLObject adds
 * one for the template it currently holds.
 */
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include "Tests/Support/XMLTestSupport.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Quorin::Testing::TempFolder;
using Testing::LogLine;
using Testing::LogRecorder;
using Testing::TestResource;
using XMLTest::Dump;

XMLTemplate* MakeTemplate(const char* text = "")
{
    // Create hands the resource back through its parameter, with one reference that the caller
    // must release.
    Resource* resource = nullptr;
    EXPECT_TRUE(XMLTemplate::Create(resource));
    XMLTemplate* xml = static_cast<XMLTemplate*>(resource);
    xml->SetText(text);
    return xml;
}

// Templates made by the factory over a fresh root folder.
class XMLTemplateResourceTest : public Testing::ResourceTest
{
protected:
    // Registered in the constructor, so that a test body can ask the factory for this type at
    // once.
    XMLTemplateResourceTest() { oFactory.SetCreateFunction(XMLTemplate::kResourceType, &XMLTemplate::Create); }

    // The cast relies on the creator registered above. A failed load gives null; otherwise the
    // caller has a reference to release.
    XMLTemplate* Get(const char* name) { return static_cast<XMLTemplate*>(oFactory.GetResource(XMLTemplate::kResourceType, name, String(), false)); }
    std::string PathOf(const char* name) const { return oFolder.Path() + "/Resources/XML/" + name + ".xml"; }
};

TEST(XMLTemplateTest, IsASaveableResourceOfKindSixWithOneReference)
{
    // Compared as a difference, so allocations already live under this tag don't disturb the test.
    const uint32 before = Memory::GetTagAllocationCount(kMemoryTagAI);
    XMLTemplate* resource = MakeTemplate();
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetType(), 6u);
    EXPECT_EQ(resource->GetReferenceCount(), 1u);
    EXPECT_EQ(resource->GetStateFlags(), uint32(Resource::kStateSaveable));
    EXPECT_TRUE(resource->GetText().IsEmpty());
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAI), before + 1);
    resource->Release();
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAI), before);
}

TEST(XMLTemplateTest, ObjectsHoldTheirTemplate)
{
    XMLTemplate* first = MakeTemplate("<a x='1'><b/></a>");
    XMLTemplate* second = MakeTemplate("<c/>");
    {
        // The inner scope destroys the object before the last count is read, which shows that its
        // destructor gives back the reference to second.
        XMLObject object;
        EXPECT_TRUE(object.CreateFromTemplate(first));
        EXPECT_EQ(object.GetTemplate(), first);
        EXPECT_EQ(first->GetReferenceCount(), 2u);
        EXPECT_EQ(Dump(&object), "6:(a{x=1}(b))");

        // The same template again: still held once.
        EXPECT_TRUE(object.CreateFromTemplate(first));
        EXPECT_EQ(first->GetReferenceCount(), 2u);

        // Switching templates moves the object's reference: first drops from 2 to 1, second rises
        // from 1 to 2, and the old tree is replaced.
        EXPECT_TRUE(object.CreateFromTemplate(second));
        EXPECT_EQ(first->GetReferenceCount(), 1u);
        EXPECT_EQ(second->GetReferenceCount(), 2u);
        EXPECT_EQ(Dump(&object), "6:(c)");
    }
    EXPECT_EQ(second->GetReferenceCount(), 1u);
    first->Release();
    second->Release();
}

TEST(XMLTemplateTest, RefusedTemplatesEmptyTheDocumentAndKeepTheHeldOne)
{
    XMLTemplate* resource = MakeTemplate("<a/>");
    // A valid resource of type 3, refused because a template has type 6.
    TestResource* other = TestResource::New(3, "other");
    XMLObject object;
    ASSERT_TRUE(object.CreateFromTemplate(resource));

    EXPECT_FALSE(object.CreateFromTemplate(other));
    EXPECT_FALSE(object.CreateFromTemplate(nullptr));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetTemplate(), resource);
    EXPECT_EQ(resource->GetReferenceCount(), 2u);
    EXPECT_EQ(other->GetReferenceCount(), 1u);

    // A template without text is held but gives no document.
    XMLTemplate* empty = MakeTemplate();
    // Unlike a refused resource, this one replaces the held template although the call returns
    // false, so resource falls from 2 references to 1.
    EXPECT_FALSE(object.CreateFromTemplate(empty));
    EXPECT_EQ(object.GetTemplate(), empty);
    EXPECT_EQ(resource->GetReferenceCount(), 1u);
    EXPECT_TRUE(object.IsEmpty());

    XMLObject parsedFailed;
    XMLTemplate* broken = MakeTemplate("<a>");
    EXPECT_FALSE(parsedFailed.CreateFromTemplate(broken));
    EXPECT_STREQ(parsedFailed.GetParseInfo().GetErrorMessage().GetBuffer(), "a is not closed.");

    broken->Release();
    empty->Release();
    other->Release();
    resource->Release();
}

TEST_F(XMLTemplateResourceTest, SavedTextIsThePlainFileThatLoadsBack)
{
    // The mixed line ends and the final newline would expose a save or load that normalises text.
    const char* text = "<menu>\r\n  <item id=\"1\">Start</item>\n</menu>\n";
    Resource* made = oFactory.CreateResource(XMLTemplate::kResourceType, "menu", String(), false);
    ASSERT_NE(made, nullptr);
    static_cast<XMLTemplate*>(made)->SetText(text);
    // Saving into a folder that doesn't exist fails, as AFailedSaveSaysSo shows, so the folder is
    // made first.
    std::filesystem::create_directories(oFolder / "Resources/XML");
    EXPECT_TRUE(made->Save(String()));
    // Let go before the Get below, so that the text found there comes from the file and not from
    // an instance still alive.
    made->Release();
    // No resource header: the file is the text, byte for byte.
    EXPECT_EQ(TempFolder::Read(PathOf("menu")), text);

    XMLTemplate* loaded = Get("menu");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetText().GetBuffer(), text);
    XMLObject object;
    EXPECT_TRUE(object.CreateFromTemplate(loaded));
    EXPECT_EQ(Dump(&object), "6:(menu(item{id=1}'Start'))");

    // Saved elsewhere: to the given path.
    const std::string copy = oFolder / "copy.xml";
    EXPECT_TRUE(loaded->Save(String(copy.c_str())));
    EXPECT_EQ(TempFolder::Read(copy), text);
    loaded->Release();
}

TEST_F(XMLTemplateResourceTest, ReloadReadsTheFileAsItIsNow)
{
    oFolder.Write("Resources/XML/level.xml", "<old/>");
    XMLTemplate* loaded = Get("level");
    ASSERT_NE(loaded, nullptr);
    oFolder.Write("Resources/XML/level.xml", "<new/>");
    EXPECT_TRUE(loaded->Reload());
    EXPECT_STREQ(loaded->GetText().GetBuffer(), "<new/>");

    // With the file gone, Reload fails and clears the text rather than keeping the last good one.
    // The resource stays alive and still has to be released.
    std::filesystem::remove(PathOf("level"));
    LogRecorder log;
    EXPECT_FALSE(loaded->Reload());
    EXPECT_TRUE(loaded->GetText().IsEmpty());
    EXPECT_EQ(LogRecorder::CountBeginningWith("Cannot open resource file"), 1u);
    loaded->Release();
}

TEST_F(XMLTemplateResourceTest, AMissingOrEmptyFileIsNoTemplate)
{
    oFolder.Write("Resources/XML/empty.xml", "");
    struct Case
    {
        const char* pName;
        std::vector<LogLine> aLog;
    };
    // A missing file logs two lines, one for the open and one for the load. The empty file can be
    // opened, so just the load line appears.
    const Case cases[] = {
        {"missing", {{'W', 3, "Cannot open resource file '" + PathOf("missing") + "' for load"}, {'W', 3, "Could not load resource 'missing'"}}},
        {"empty", {{'W', 3, "Could not load resource 'empty'"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        LogRecorder log;
        EXPECT_EQ(Get(c.pName), nullptr);
        EXPECT_EQ(LogRecorder::Lines(), c.aLog);
        // Nothing stays registered: the file may arrive later.
        EXPECT_FALSE(oFactory.IsResourceLoaded(XMLTemplate::kResourceType, c.pName, String()));
    }
}

TEST_F(XMLTemplateResourceTest, AFailedSaveSaysSo)
{
    // Creating the resource touches no file, so it succeeds; the save then fails because nothing
    // makes the folder "nowhere".
    Resource* made = oFactory.CreateResource(XMLTemplate::kResourceType, "nowhere/menu", String(), false);
    ASSERT_NE(made, nullptr);
    static_cast<XMLTemplate*>(made)->SetText("<menu/>");
    LogRecorder log;
    EXPECT_FALSE(made->Save(String()));
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<LogLine>{{'W', 3, "Could not save XMLTemplate 'nowhere/menu'"}}));
    made->Release();
}
}
}
