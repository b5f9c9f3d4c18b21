/*
 * Checks the xml script package by running its calls and comparing both the answers and the
 * document's text afterwards. Most cases sit in tables given to Expect, which plays each one
 * twice, as Lua source and through the function's native callback, with the document rebuilt
 * before each. The two paths share the Lua state: set-up strings leave handles such as root in
 * globals, and Evaluate reads those globals to build the native arguments. The remaining tests use
 * Do and RunLua directly, for handles that outlive their tree and for documents kept in tables.
 * The last one walks the package's own function list.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeKey.h"

#include "Tests/Support/DataPackageTestSupport.h"

#include <deque>

namespace Quorin::EngineCore
{
namespace
{
// The xml package over a document the test holds as an AI variable ("hX"). Native arguments are Lua
// expressions evaluated after the set-up, so that they name the element handles it made.
class AIScriptAPI_XMLTest : public Testing::DataPackageTest
{
protected:
    AIScriptAPI_XMLTest() : DataPackageTest(AIScriptAPI_XML::GetInstance()) {}

    void SetUp() override
    {
        DataPackageTest::SetUp();
        // The variable takes the XML type first, because hX has to name the document that
        // GetXMLValue then returns.
        oXML.SetType(AIVariable::kTypeXML);
        Global("hX", ScriptHandleTable::kKindXMLDocument, oXML.GetXMLValue());
    }
    void TearDown() override
    {
        // The document goes before the base fixture does. Dropping it this way also makes handles
        // into it name nothing, which HandlesIntoARemovedTreeNameNothing relies on.
        oXML.SetType(AIVariable::kTypeNil);
        DataPackageTest::TearDown();
    }

    const AIVariable& Watched() const override { return oXML; }

    // Elements and attributes of the test's document by name ("<x>", "@a").
    std::string NameOf(const void* target) const override
    {
        // A target that is not in the tree prints as "handle", so an expected "<x>" or "@a" also
        // proves that the answer points into this document and not into a copy elsewhere.
        const std::string name = Find(oXML.GetXMLValue(), target);
        return name.empty() ? "handle" : name;
    }
    // Searches depth first: the node itself, then its attributes, then each child's subtree. Only
    // addresses are compared, so the target is never read through. The empty string means not
    // found, which cannot be confused with a hit because each hit starts with "<" or "@".
    static std::string Find(const XMLNode* node, const void* target)
    {
        if (node == target)
            return "<" + std::string(node->GetName().GetBuffer()) + ">";
        for (uint32 i = 0; i < node->GetAttributeCount(); ++i)
            if (node->GetAttributeAt(i) == target)
                return "@" + std::string(node->GetAttributeAt(i)->GetName().GetBuffer());
        for (uint32 i = 0; i < node->GetChildCount(); ++i)
            if (std::string found = Find(node->GetChildAt(i), target); !found.empty())
                return found;
        return "";
    }

    // Runs the expression as "return ..." in the fixture's Lua state and turns the value on top of
    // the stack into a native argument. With "xml.getElementChildAt ( root, 2 )" that is a handle,
    // with "'n'" a string, with "3" a number. Nil and types not handled below leave the variable
    // as it was constructed, which is how the "nil" arguments are made.
    QelX::AIVariable Evaluate(const char* expression)
    {
        EXPECT_EQ(luaL_dostring(pState, (std::string("return ") + expression).c_str()), 0) << expression;
        QelX::AIVariable value;
        // lua_type is asked because lua_isnumber and lua_isstring also accept values that merely
        // convert, so '5' and 5 would be mixed up. Text is kept in aTexts, since Lua may collect
        // its own string after the pop. A deque's emplace_back moves no earlier element, so
        // pointers handed out for previous arguments stay valid.
        if (lua_type(pState, -1) == LUA_TNUMBER)
            value.SetNumberValue(float(lua_tonumber(pState, -1)));
        else if (lua_type(pState, -1) == LUA_TSTRING)
            value.SetStringValue(aTexts.emplace_back(lua_tostring(pState, -1)).c_str());
        else if (lua_type(pState, -1) == LUA_TLIGHTUSERDATA)
            value.SetHandleValue(uintptr_t(lua_topointer(pState, -1)));
        // Expressions are expected to give one value; popping it leaves the stack as it was for
        // the next one.
        lua_pop(pState, 1);
        return value;
    }

    // One call written twice, as Lua source and as a native call, with the outcome both must
    // share.
    struct XMLCase
    {
        // Lua run before each of the two calls; its globals are what pLua and aNative refer to.
        const char* pSetup;
        const char* pLua;
        const char* pFunction;
        // One Lua expression for each native argument, in order. They must match the arguments
        // written in pLua by hand, as nothing derives one from the other.
        std::vector<const char*> aNative;
        // Results in printed form: strings in quotes, elements as "<x>", attributes as "@a". An
        // empty list means that the call returns nothing, which differs from returning "nil".
        std::vector<std::string> aExpected;
        // The whole document as text after the call. For reads it equals the text before, so a
        // read that changed the tree would fail here.
        const char* pAfter;
    };

    // Each case is checked four times: answer and document text for Lua, then both again for the
    // native call. The " (native)" suffix in a failure tells which path broke.
    void Expect(const std::vector<XMLCase>& cases)
    {
        for (const XMLCase& test : cases)
        {
            Do(test.pSetup);
            EXPECT_EQ(RunLua(test.pLua), test.aExpected) << test.pLua;
            EXPECT_EQ(Dump(oXML), test.pAfter) << test.pLua;
            // The first call may have changed the tree, so it is built anew. Without this,
            // inserting 'n' at 0 into x, y, z would give n, n, x, y, z on the native path. It also
            // renews root and the other globals, whose old handles died with the old tree.
            Do(test.pSetup);
            std::vector<QelX::AIVariable> arguments;
            // Evaluated only after the second set-up, so that the handles name elements of the new
            // tree.
            for (const char* expression : test.aNative)
                arguments.push_back(Evaluate(expression));
            EXPECT_EQ(RunNative(test.pFunction, arguments), test.aExpected) << test.pLua << " (native)";
            EXPECT_EQ(Dump(oXML), test.pAfter) << test.pLua << " (native)";
        }
    }

    AIVariable oXML;
    // Texts of native arguments, alive for the call.
    std::deque<std::string> aTexts;
};

// Leaves three globals for the cases: root is <r>, y the child at index 1 and attr the attribute
// at index 1, which is b. Indices count from 0.
constexpr const char* kXYZ = "xml.createFromString ( hX, '<r a=\"1\" b=\"2\"><x/><y>t</y><z/></r>' ) root = xml.getRootElement ( hX )"
                             " y = xml.getElementChildAt ( root, 1 ) attr = xml.getElementAttributeAt ( root, 1 )";
// The written form differs from the parsed source: a space follows the last attribute, lines end
// in CRLF, each level is indented by a tab, and an element holding only text stays on one line.
constexpr const char* kXYZText = "<r a=\"1\" b=\"2\" >\r\n\t<x/>\r\n\t<y>t</y>\r\n\t<z/>\r\n</r>";

// A handle of the wrong kind, nil, or an index equal to the count gives the default of the
// result's type: '' for text, 0 for a count, nil for an element or attribute. So getElementName (
// hX ) is '' because hX names a document, and getRootElement ( root ) is nil because root names an
// element.
TEST_F(AIScriptAPI_XMLTest, ReadsGiveTheTreeAndTheirDefaults)
{
    // The two searches by name treat '' differently. getElementFirstChildWithName takes any child
    // when the name is left out but finds none for '', while getElementNextSiblingWithName accepts
    // any sibling in both cases. The sibling search only looks forward: from y, 'x' gives nil
    // because x comes earlier.
    Expect({
        {kXYZ, "xml.getElementName ( root )", "getElementName", {"root"}, {"'r'"}, kXYZText},
        {kXYZ, "xml.getElementName ( hX )", "getElementName", {"hX"}, {"''"}, kXYZText},
        {kXYZ, "xml.getElementValue ( y )", "getElementValue", {"y"}, {"'t'"}, kXYZText},
        {kXYZ, "xml.getElementChildCount ( root )", "getElementChildCount", {"root"}, {"3"}, kXYZText},
        {kXYZ, "xml.getElementChildCount ( nil )", "getElementChildCount", {"nil"}, {"0"}, kXYZText},
        {kXYZ, "xml.getElementChildAt ( root, 2 )", "getElementChildAt", {"root", "2"}, {"<z>"}, kXYZText},
        {kXYZ, "xml.getElementChildAt ( root, 3 )", "getElementChildAt", {"root", "3"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getRootElement ( hX )", "getRootElement", {"hX"}, {"<r>"}, kXYZText},
        {kXYZ, "xml.getRootElement ( root )", "getRootElement", {"root"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementAttributeCount ( root )", "getElementAttributeCount", {"root"}, {"2"}, kXYZText},
        {kXYZ, "xml.getAttributeName ( attr )", "getAttributeName", {"attr"}, {"'b'"}, kXYZText},
        {kXYZ, "xml.getAttributeValue ( attr )", "getAttributeValue", {"attr"}, {"'2'"}, kXYZText},
        {kXYZ, "xml.getAttributeValue ( root )", "getAttributeValue", {"root"}, {"''"}, kXYZText},
        {kXYZ, "xml.getElementAttributeWithName ( root, 'a' )", "getElementAttributeWithName", {"root", "'a'"}, {"@a"}, kXYZText},
        {kXYZ, "xml.getElementAttributeWithName ( root, 'c' )", "getElementAttributeWithName", {"root", "'c'"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementAttributeAt ( root, 2 )", "getElementAttributeAt", {"root", "2"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementParent ( root )", "getElementParent", {"root"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementParent ( y )", "getElementParent", {"y"}, {"<r>"}, kXYZText},
        {kXYZ, "xml.getElementFirstChild ( root )", "getElementFirstChild", {"root"}, {"<x>"}, kXYZText},
        {kXYZ, "xml.getElementFirstChild ( y )", "getElementFirstChild", {"y"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementNextSibling ( y )", "getElementNextSibling", {"y"}, {"<z>"}, kXYZText},
        {kXYZ, "xml.getElementNextSibling ( xml.getElementChildAt ( root, 2 ) )", "getElementNextSibling", {"xml.getElementChildAt ( root, 2 )"},
         {"nil"}, kXYZText},
        {kXYZ, "xml.getElementFirstChildWithName ( root )", "getElementFirstChildWithName", {"root"}, {"<x>"}, kXYZText},
        {kXYZ, "xml.getElementFirstChildWithName ( root, '' )", "getElementFirstChildWithName", {"root", "''"}, {"nil"}, kXYZText},
        {kXYZ, "xml.getElementFirstChildWithName ( root, 'z' )", "getElementFirstChildWithName", {"root", "'z'"}, {"<z>"}, kXYZText},
        {kXYZ, "xml.getElementNextSiblingWithName ( y, '' )", "getElementNextSiblingWithName", {"y", "''"}, {"<z>"}, kXYZText},
        {kXYZ, "xml.getElementNextSiblingWithName ( y )", "getElementNextSiblingWithName", {"y"}, {"<z>"}, kXYZText},
        {kXYZ, "xml.getElementNextSiblingWithName ( y, 'x' )", "getElementNextSiblingWithName", {"y", "'x'"}, {"nil"}, kXYZText},
        {kXYZ, "xml.toString ( y )", "toString", {"y"}, {"'<y>t</y>'"}, kXYZText},
        {kXYZ, "xml.toString ( nil )", "toString", {"nil"}, {"''"}, kXYZText},
    });
    // Kept out of the table because toJSONString has no native callback to run. y is still live
    // here, left by the last case's set-up.
    EXPECT_EQ(RunLua("xml.toJSONString ( y ) ~= ''"), std::vector<std::string>{"true"});
}

// Index 0 inserts in front, but index 1 puts the new child after the one at that index: x, y, z
// becomes x, y, n, z. Indices at or past the count, here 3 and 7, append. An element that holds
// text takes no children and answers nil.
TEST_F(AIScriptAPI_XMLTest, ChildrenGoWhereTheirIndexSays)
{
    // Only root is kept in a global; cases needing a child look it up inside the call.
    const char* xyz = "xml.createFromString ( hX, '<r><x/><y/><z/></r>' ) root = xml.getRootElement ( hX )";
    // The ChildElement calls insert a copy, so x stays in first place and appears a second time.
    // Removal ignores an index past the end, and also a child whose parent is not the element
    // given: z is not removed through x.
    Expect({
        {xyz, "xml.insertElementChildAt ( root, 0, 'n', '' )", "insertElementChildAt", {"root", "0", "'n'", "''"},
         {"<n>"}, "<r>\r\n\t<n/>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n</r>"},
        {xyz, "xml.insertElementChildAt ( root, 1, 'n', 'v' )", "insertElementChildAt", {"root", "1", "'n'", "'v'"},
         {"<n>"}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<n>v</n>\r\n\t<z/>\r\n</r>"},
        {xyz, "xml.insertElementChildAt ( root, 3, 'n', '' )", "insertElementChildAt", {"root", "3", "'n'", "''"},
         {"<n>"}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n\t<n/>\r\n</r>"},
        {xyz, "xml.insertElementChildAt ( root, 7, 'n', '' )", "insertElementChildAt", {"root", "7", "'n'", "''"},
         {"<n>"}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n\t<n/>\r\n</r>"},
        {xyz, "xml.appendElementChild ( root, 'n', 'v' )", "appendElementChild", {"root", "'n'", "'v'"}, {"<n>"},
         "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n\t<n>v</n>\r\n</r>"},
        {"xml.createFromString ( hX, '<r>t</r>' ) root = xml.getRootElement ( hX )", "xml.appendElementChild ( root, 'n', 'v' )",
         "appendElementChild", {"root", "'n'", "'v'"}, {"nil"}, "<r>t</r>"},
        {"xml.createFromString ( hX, '<r>t</r>' ) root = xml.getRootElement ( hX )", "xml.insertElementChildAt ( root, 0, 'n', 'v' )",
         "insertElementChildAt", {"root", "0", "'n'", "'v'"}, {"nil"}, "<r>t</r>"},
        {xyz, "xml.appendElementChildElement ( root, xml.getElementChildAt ( root, 0 ) )", "appendElementChildElement",
         {"root", "xml.getElementChildAt ( root, 0 )"}, {"<x>"}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n\t<x/>\r\n</r>"},
        {xyz, "xml.insertElementChildElementAt ( root, 1, xml.getElementChildAt ( root, 0 ) )",
         "insertElementChildElementAt", {"root", "1", "xml.getElementChildAt ( root, 0 )"}, {"<x>"},
         "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<x/>\r\n\t<z/>\r\n</r>"},
        // An element copied into itself takes a copy of what it was.
        {xyz, "xml.appendElementChildElement ( root, root )", "appendElementChildElement", {"root", "root"}, {"<r>"},
         "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n\t<r>\r\n\t\t<x/>\r\n\t\t<y/>\r\n\t\t<z/>\r\n\t</r>\r\n</r>"},
        {xyz, "xml.removeElementChildAt ( root, 1 )", "removeElementChildAt", {"root", "1"}, {}, "<r>\r\n\t<x/>\r\n\t<z/>\r\n</r>"},
        {xyz, "xml.removeElementChildAt ( root, 3 )", "removeElementChildAt", {"root", "3"}, {}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n</r>"},
        {xyz, "xml.removeElementChild ( root, xml.getElementChildAt ( root, 2 ) )", "removeElementChild", {"root", "xml.getElementChildAt ( root, 2 )"},
         {}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n</r>"},
        {xyz, "xml.removeElementChild ( xml.getElementChildAt ( root, 0 ), xml.getElementChildAt ( root, 2 ) )", "removeElementChild",
         {"xml.getElementChildAt ( root, 0 )", "xml.getElementChildAt ( root, 2 )"}, {}, "<r>\r\n\t<x/>\r\n\t<y/>\r\n\t<z/>\r\n</r>"},
    });
}

// The setters and removers return nothing, so the document's text is the only evidence of what
// they did.
TEST_F(AIScriptAPI_XMLTest, NamesValuesAndAttributesChange)
{
    const char* one = "xml.createFromString ( hX, '<r a=\"1\"/>' ) root = xml.getRootElement ( hX ) attr = xml.getElementAttributeAt ( root, 0 )";
    // Appending an attribute under a name already in use adds a second one instead of replacing
    // the first. The doubled backslash lets Lua see \n and make a real line break, which the
    // writer must escape as &#10;. An index past the end, or an element handle given where an
    // attribute is due, changes nothing.
    Expect({
        {one, "xml.setElementName ( root, 's' )", "setElementName", {"root", "'s'"}, {}, "<s a=\"1\" />"},
        {one, "xml.setElementValue ( root, 5 )", "setElementValue", {"root", "5"}, {}, "<r a=\"1\" >5</r>"},
        {one, "xml.setAttributeName ( attr, 'b' )", "setAttributeName", {"attr", "'b'"}, {}, "<r b=\"1\" />"},
        {one, "xml.setAttributeValue ( attr, 'x\\ny' )", "setAttributeValue", {"attr", "'x\\ny'"}, {}, "<r a=\"x&#10;y\" />"},
        {one, "xml.appendElementAttribute ( root, 'a', '2' )", "appendElementAttribute", {"root", "'a'", "'2'"}, {"@a"},
         "<r a=\"1\" a=\"2\" />"},
        {one, "xml.removeElementAttributeAt ( root, 0 )", "removeElementAttributeAt", {"root", "0"}, {}, "<r/>"},
        {one, "xml.removeElementAttributeAt ( root, 1 )", "removeElementAttributeAt", {"root", "1"}, {}, "<r a=\"1\" />"},
        {one, "xml.removeElementAttribute ( root, attr )", "removeElementAttribute", {"root", "attr"}, {}, "<r/>"},
        {one, "xml.removeElementAttribute ( root, root )", "removeElementAttribute", {"root", "root"}, {}, "<r a=\"1\" />"},
    });
}

TEST_F(AIScriptAPI_XMLTest, DocumentsParseEmptyAndCopy)
{
    // Failures differ in what they leave behind. Empty text, a missing resource, a path outside
    // and a nil source keep the old <a/>, while malformed text costs the document its content.
    // Copying a document onto itself must also keep it, which a copy that cleared its target first
    // would not.
    Expect({
        {"xml.empty ( hX )", "xml.createFromString ( hX, '<a><b/></a>' )", "createFromString", {"hX", "'<a><b/></a>'"}, {"true"},
         "<a>\r\n\t<b/>\r\n</a>"},
        {"xml.createFromString ( hX, '<a/>' )", "xml.createFromString ( hX, '' )", "createFromString", {"hX", "''"}, {"false"}, "<a/>"},
        // The failed parse stays recorded: the document writes no text until its next good parse.
        {"xml.createFromString ( hX, '<a/>' )", "xml.createFromString ( hX, '<a>' )", "createFromString", {"hX", "'<a>'"}, {"false"}, ""},
        {"xml.createFromString ( hX, '<a/>' )", "xml.empty ( hX )", "empty", {"hX"}, {}, "<xml/>"},
        {"xml.createFromString ( hX, '<a/>' ) other = xml.newInstance ( ) xml.appendElementChild ( xml.getRootElement ( other ), 'c', '' )",
         "xml.copy ( hX, other )", "copy", {"hX", "other"}, {}, "<xml>\r\n\t<c/>\r\n</xml>"},
        {"xml.createFromString ( hX, '<a/>' )", "xml.copy ( hX, hX )", "copy", {"hX", "hX"}, {}, "<a/>"},
        {"xml.createFromString ( hX, '<a/>' )", "xml.copy ( hX, nil )", "copy", {"hX", "nil"}, {}, "<a/>"},
        {"xml.createFromString ( hX, '<a/>' )", "xml.createFromResource ( hX, 'Missing' )", "createFromResource", {"hX", "'Missing'"}, {"false"},
         "<a/>"},
        {"xml.createFromString ( hX, '<a/>' )", "xml.createFromResource ( hX, '../Outside' )", "createFromResource", {"hX", "'../Outside'"},
         {"false"}, "<a/>"},
    });
    // After a failed parse the document as a whole writes no text, yet its root element can still
    // be reached and writes itself as the default "xml".
    Do("xml.createFromString ( hX, '<a>' )");
    EXPECT_EQ(RunLua("xml.toString ( xml.getRootElement ( hX ) )"), std::vector<std::string>{"'<xml/>'"});
    // A new document holds the element "xml" alone.
    EXPECT_EQ(RunLua("xml.toString ( xml.getRootElement ( xml.newInstance ( ) ) )"), std::vector<std::string>{"'<xml/>'"});
    EXPECT_EQ(RunLua("xml.getElementChildCount ( xml.getRootElement ( xml.newInstance ( ) ) ), "
                     "xml.getElementAttributeCount ( xml.getRootElement ( xml.newInstance ( ) ) )"),
              (std::vector<std::string>{"0", "0"}));
}

TEST_F(AIScriptAPI_XMLTest, HandlesIntoARemovedTreeNameNothing)
{
    // Five ways for b to leave the tree: removed by index, the document emptied, parsed again,
    // copied over, or removed by handle.
    for (const char* change : {"xml.removeElementChildAt ( root, 0 )", "xml.empty ( hX )", "xml.createFromString ( hX, '<q/>' )",
                               "xml.copy ( hX, xml.newInstance ( ) )", "xml.removeElementChild ( root, b )"})
    {
        // The handles are taken before the change, in the same script. d is a child of b and c an
        // attribute of b, so the change has to reach everything below b and not only b itself.
        Do(std::string("xml.createFromString ( hX, '<a><b c=\"1\"><d/></b></a>' ) root = xml.getRootElement ( hX )"
                       " b = xml.getElementChildAt ( root, 0 ) d = xml.getElementChildAt ( b, 0 ) c = xml.getElementAttributeAt ( b, 0 ) ") +
           change);
        // Reads through dead handles give '' and appending to one gives nil, instead of touching
        // freed nodes.
        EXPECT_EQ(RunLua("xml.getElementName ( d ), xml.getAttributeName ( c ), xml.appendElementChild ( b, 'e', '' )"),
                  (std::vector<std::string>{"''", "''", "nil"}))
            << change;
    }
    // Here the element stays and only its attribute goes, so the attribute's handle must die on
    // its own.
    Do("xml.createFromString ( hX, '<a c=\"1\"/>' ) root = xml.getRootElement ( hX ) c = xml.getElementAttributeAt ( root, 0 )"
       " xml.removeElementAttributeAt ( root, 0 )");
    EXPECT_EQ(RunLua("xml.getAttributeValue ( c )"), std::vector<std::string>{"''"});
    // Freed with the variable that held it.
    Do("root = xml.getRootElement ( hX )");
    // Changing the variable's type frees the document, so root and hX itself stop naming anything.
    oXML.SetType(AIVariable::kTypeNil);
    EXPECT_EQ(RunLua("xml.getElementName ( root ), xml.getRootElement ( hX )"), (std::vector<std::string>{"''", "nil"}));
}

TEST_F(AIScriptAPI_XMLTest, XMLValuesGoIntoTablesAsCopies)
{
    // The original is emptied after it was added; the table still shows <a/>, so it holds a copy
    // of its own.
    Do("xml.createFromString ( hX, '<a/>' ) table.add ( hT, hX ) xml.empty ( hX )");
    EXPECT_EQ(Dump(oTable), "[<a/>]");
    // getAt hands out the table's own document and not a further copy: the child appended through
    // inner shows in the table.
    Do("local inner = table.getAt ( hT, 0 ) xml.appendElementChild ( xml.getRootElement ( inner ), 'b', '' )");
    EXPECT_EQ(Dump(oTable), "[<a>\r\n\t<b/>\r\n</a>]");
}

TEST_F(AIScriptAPI_XMLTest, EveryFunctionButJSONHasANativeFace)
{
    // Goes over the package's list and not a list written here, so a function added later is
    // checked too.
    for (uint32 i = 0; i < rPackage.GetFunctionCount(); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetFunctionAt(i);
        // Compares two truths, so it fails both when another function lacks a callback and when
        // toJSONString gains one.
        EXPECT_EQ(row->pNativeCallback == nullptr, std::string(row->pName) == "toJSONString") << row->pName;
        if (row->pNativeCallback)
        {
            // The key must come from the package name and the function name together; a row
            // renamed without its key fails here.
            EXPECT_EQ(row->iNativeKey, ScriptNativeKey::Of("xml", row->pName));
        }
    }
}
}
}
