/*
 * Lets scripts build, read, edit, parse, write and transfer XML documents through handles that
 * point straight at the live nodes and attributes. Because of that, code here that removes a node
 * or replaces a tree first makes the handle table forget what is about to disappear, and only then
 * changes the tree. Transfers run through the kernel host's file cache under a name derived from
 * the document's address: "send" writes the document to that entry, "receive" fills it, and
 * polling "getReceiveStatus" parses it once it is complete. The receive status kept in the
 * document decides whether a poll still looks at the cache.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"

namespace Quorin::EngineCore
{
namespace
{
namespace XMLPackage
{
using Document = ScriptHandle<ScriptHandleTable::kKindXMLDocument, XMLObject>;
using Element = ScriptHandle<ScriptHandleTable::kKindXMLElement, XMLNode>;
using Attribute = ScriptHandle<ScriptHandleTable::kKindXMLAttribute, XMLAttr>;
using ElementResult = ScriptNewHandle<ScriptHandleTable::kKindXMLElement>;
using AttributeResult = ScriptNewHandle<ScriptHandleTable::kKindXMLAttribute>;

// The name given, or null for none ("missing" and "empty" names differ for some searches).
const char* NameOf(const AIScriptText& name) { return name.bGiven ? name.oText.pText : nullptr; }

// Handles into a document's tree name nothing once the tree is replaced.
void ForgetTree(const XMLObject& document)
{
    // Reaches the nodes through the document's own child list, so it has to run while the old tree
    // is still in place; after a clear or a parse the old nodes could no longer be found.
    for (uint32 i = 0; i < document.GetChildCount(); ++i)
        AIValueHandles::ForgetXMLTree(document.GetChildAt(i));
}

// A document left with no top-level node holds the element "xml".
void EnsureRoot(XMLObject& document)
{
    // Keeps "getRootElement" useful after a clear or a failed parse. A document that already has a
    // top-level node is left as it is, so repeated calls add nothing.
    if (document.IsEmpty())
        document.AddChild("xml", nullptr);
}

ElementResult GetRootElement(Document document) { return {document->GetRootElement()}; }
const char* GetElementName(Element element) { return element->GetName().GetBuffer(); }
void SetElementName(Element element, ScriptText name) { element->SetName(name.pText); }
const char* GetElementValue(Element element) { return element->GetText().GetBuffer(); }
void SetElementValue(Element element, ScriptText value) { element->SetText(value.pText); }
uint32 GetElementChildCount(Element element) { return element->GetChildCount(); }
ElementResult GetElementChildAt(Element element, uint32 index) { return {element->GetChildAt(index)}; }
uint32 GetElementAttributeCount(Element element) { return element->GetAttributeCount(); }
AttributeResult GetElementAttributeAt(Element element, uint32 index) { return {element->GetAttributeAt(index)}; }
AttributeResult GetElementAttributeWithName(Element element, ScriptText name) { return {element->GetAttribute(name.pText)}; }

// A top-level node's parent is the document, which scripts do not reach as an element.
ElementResult GetElementParent(Element element)
{
    XMLNode* parent = element->GetParent();
    // The kind is tested here so that a document node is never handed out under an element handle;
    // the script gets an empty result instead.
    return {parent && parent->GetKind() != XMLNode::kKindDocument ? parent : nullptr};
}
ElementResult GetElementFirstChild(Element element) { return {element->GetChildAt(0)}; }
ElementResult GetElementNextSibling(Element element) { return {element->GetNextSibling()}; }
ElementResult GetElementFirstChildWithName(Element element, AIScriptText name) { return {element->GetFirstChild(NameOf(name))}; }
ElementResult GetElementNextSiblingWithName(Element element, AIScriptText name) { return {element->GetNextSibling(NameOf(name))}; }

// Where "insert...At" puts a node: before child 0, after child nIndex from 1 on, last past the end.
template <typename Insert>
XMLNode* InsertAt(XMLNode& element, uint32 index, const Insert& insert)
{
    // Stops before the callback runs, so no node is created or copied for an element that holds a
    // text.
    if (!element.GetText().IsEmpty())
        return nullptr;
    XMLNode* at = element.GetChildAt(index);
    // With children A, B, C and a new X: index 0 gives X A B C, index 1 gives A B X C, and index 3
    // finds no child, so the callback gets null and appends, giving A B C X.
    return insert(at, at && index > 0);
}

// An element holding a text takes no children.
ElementResult AppendElementChild(Element element, ScriptText name, ScriptText value)
{
    // The null result for an element with a text reaches the script as an empty handle, the same
    // as a failed add.
    return {element->GetText().IsEmpty() ? element->AddChild(name.pText, value.pText) : nullptr};
}

ElementResult InsertElementChildAt(Element element, uint32 index, ScriptText name, ScriptText value)
{
    return {InsertAt(*element.pTarget, index, [&](XMLNode* at, bool after) -> XMLNode* {
        // The new node starts detached, and until one of the calls below places it, this function
        // is its only owner.
        XMLNode* node = XMLNode::Create(name.pText, value.pText);
        // Picks by what InsertAt found: no child at the index appends, a child at index 1 or more
        // goes before the new node, and child 0 goes after it.
        XMLNode* placed = !node ? nullptr : !at ? element->AppendChild(node) : after ? element->InsertChildAfter(at, node) : element->InsertChildBefore(at, node);
        // A node that was created but refused by the tree has no parent to free it, so it is
        // destroyed here.
        if (node && !placed)
            XMLNode::Destroy(node);
        return placed;
    })};
}

ElementResult AppendElementChildElement(Element element, Element child)
{
    // Appends a copy, so the handle passed in keeps naming the original, which stays where it was,
    // and the result names the copy.
    return {element->GetText().IsEmpty() ? element->AppendChildCopy(child.pTarget) : nullptr};
}

ElementResult InsertElementChildElementAt(Element element, uint32 index, Element child)
{
    return {InsertAt(*element.pTarget, index, [&](XMLNode* at, bool after) {
        // The copying calls create and place the node in one step, so there is no detached node to
        // destroy on failure, unlike in InsertElementChildAt.
        return !at ? element->AppendChildCopy(child.pTarget)
                   : after ? element->InsertChildCopyAfter(at, child.pTarget) : element->InsertChildCopyBefore(at, child.pTarget);
    })};
}

void RemoveElementChildAt(Element element, uint32 index)
{
    // An index past the last child finds nothing and leaves the element unchanged.
    if (XMLNode* child = element->GetChildAt(index))
    {
        // Handles to the child and its descendants have to go before the removal, since afterwards
        // they would point at freed nodes and this pointer could not be used to find them.
        AIValueHandles::ForgetXMLTree(child);
        element->RemoveChildAt(index);
    }
}

void RemoveElementChild(Element element, Element child)
{
    // Only a direct child is removed. A grandchild, or a child of another element, is ignored, and
    // its handles stay valid.
    if (child->GetParent() != element.pTarget)
        return;
    AIValueHandles::ForgetXMLTree(child.pTarget);
    element->RemoveChild(child.pTarget);
}

AttributeResult AppendElementAttribute(Element element, ScriptText name, ScriptText value) { return {element->AddAttribute(name.pText, value.pText)}; }

void RemoveElementAttributeAt(Element element, uint32 index)
{
    if (XMLAttr* attribute = element->GetAttributeAt(index))
    {
        // An attribute has no subtree, so forgetting its single pointer is enough; it still has to
        // happen before the removal.
        AIValueHandles::Forget(attribute);
        element->RemoveAttributeAt(index);
    }
}

void RemoveElementAttribute(Element element, Attribute attribute)
{
    // Searches by address rather than by name, so an attribute of another element is not found
    // even if its name is the same. The removal goes through the indexed version, which also drops
    // the handle.
    for (uint32 i = 0; i < element->GetAttributeCount(); ++i)
        if (element->GetAttributeAt(i) == attribute.pTarget)
            return RemoveElementAttributeAt(element, i);
}

const char* GetAttributeName(Attribute attribute) { return attribute->GetName().GetBuffer(); }
void SetAttributeName(Attribute attribute, ScriptText name) { attribute->SetName(name.pText); }
const char* GetAttributeValue(Attribute attribute) { return attribute->GetValue().GetBuffer(); }
void SetAttributeValue(Attribute attribute, ScriptText value) { attribute->SetValue(value.pText); }

void Empty(Document document)
{
    // The order matters: handles are dropped while the nodes exist, then the tree is cleared, then
    // the replacement root is added.
    ForgetTree(*document.pTarget);
    document->Clear();
    EnsureRoot(*document.pTarget);
}

// The writer's text without line breaks and blanks at either end.
template <void (*Write)(String&, const XMLNode*, const XMLWriteFormat&)>
String Written(Element element)
{
    String text;
    // The writer is a template argument, so the table instantiates this body once for the XML text
    // and once for the JSON text.
    Write(text, element.pTarget, XMLWriteFormat::GetDefault());
    return text.TrimLeft("\r\n ").TrimRight("\r\n ");
}

bool CreateFromString(Document document, ScriptText text)
{
    // An empty text is refused before anything is touched, so the old tree and the handles into it
    // survive this failure.
    if (!*text.pText)
        return false;
    // From here on the old tree is given up whether or not the parse succeeds, so its handles are
    // dropped first.
    ForgetTree(*document.pTarget);
    const bool parsed = document->CreateFromString(text.pText);
    // Runs after a failed parse too, so that a document left without nodes still has a root; the
    // script learns of the failure from the result alone.
    EnsureRoot(*document.pTarget);
    return parsed;
}

bool CreateFromResource(Document document, ScriptText name)
{
    // There may be no running instance, or one without a model; the name is then used as the
    // script gave it.
    const AIInstance* running = AIInstance::GetRunningInstance();
    const AIModel* model = running ? running->GetModel() : nullptr;
    // The name is completed from the model only when that model has folders. The path check below
    // is made on the completed name, because that is the one that gets loaded.
    const String full = model && model->GetFolders().GetCount() ? AIScriptAPIBuildFullResourceName(String(name.pText), model) : String(name.pText);
    // Scripts name templates inside the game's own files only.
    if (!FileUtils::IsConfinedPath(full))
    {
        Log::WarningF(LogCategory::kScripting, "XML template name '%s' leaves the game's files", LogName(full).GetBuffer());
        return false;
    }
    ResourceFactory* factory = Resource::GetFactory();
    // The template is fetched before the tree is given up, so a missing one returns false with the
    // document and its handles unchanged.
    Resource* resource = factory ? factory->GetResource(XMLTemplate::kResourceType, full, String(), false) : nullptr;
    if (!resource)
        return false;
    ForgetTree(*document.pTarget);
    const bool made = document->CreateFromTemplate(resource);
    // Balances the lookup above and runs whether or not the document could be made, so no return
    // may come between the two.
    resource->Release();
    EnsureRoot(*document.pTarget);
    return made;
}

AIScriptHandleNumber NewInstance()
{
    const AIScriptHandleNumber made = AIScriptNewOwnedValue(ScriptHandleTable::kKindXMLDocument);
    // The new document is reached again through its handle in order to get its root. If it could
    // not be made or registered, nothing resolves and the result goes out as nil.
    if (XMLObject* document = static_cast<XMLObject*>(ScriptValues::ResolveHandle(made.iHandle, ScriptHandleTable::kKindXMLDocument)))
        EnsureRoot(*document);
    return made;
}

// The tree only: the template and the receive status stay the document's own.
void Copy(Document document, Document source)
{
    // Copying a document onto itself would change nothing, yet it would drop every handle into its
    // tree, so it ends here.
    if (document.pTarget == source.pTarget)
        return;
    // Only handles into the destination are dropped; those into the source keep working, since its
    // tree is just read.
    ForgetTree(*document.pTarget);
    document->CopyFrom(&source->GetDocument());
}

// Transfers --------------------------------------------------------------------------------------

using Status = ScriptDefaulted<float, AIScriptMinusOne>;

KernelHost& Host() { return Kernel::GetInstance()->GetHost(); }

// One per document, for as long as it lives: a temporary cache entry named after its address.
String TransferFileName(const XMLObject& document)
{
    // The address keeps the names of two living documents apart. Send, Receive, both status calls
    // and DropTransferFile have to build the same name, or they would lose each other's file.
    String name;
    name.Format("%s/%p.xml", KernelHost::kTemporaryCacheMarker, static_cast<const void*>(&document));
    return name;
}

// The transfer's file goes with whatever it still holds: the body, the text sent, the requests that
// fill or send it (and the reply they read). A file no document names is nobody's: none is left.
void DropTransferFile(XMLObject& document) { Host().CacheRemoveFile(TransferFileName(document)); }

// A document whose last parse failed sends the empty text.
bool Send(Document document, ScriptText uri)
{
    const String name = TransferFileName(*document.pTarget);
    // Registered before the file is stored, so that the cache entry is cleaned up with the
    // document even if a later step fails.
    document->HoldTransfer(&DropTransferFile);
    Buffer text;
    document->WriteToBuffer(text);
    // The upload is requested only once the text is stored under the name; if storing fails, the
    // result is false and nothing is sent.
    return Host().CacheStoreBuffer(name, text) && Host().CacheSendFile(name, String(uri.pText));
}

// The document itself changes only when "getReceiveStatus" sees the transfer complete.
bool Receive(Document document, ScriptText uri, AIScriptText header)
{
    const String name = TransferFileName(*document.pTarget);
    // Drops what an earlier transfer left under this name, so that a later poll cannot take old
    // content for the new reply.
    Host().CacheRemoveFile(name);
    // Without this reset, GetReceiveStatus would go on returning the result of the previous
    // transfer and never look at the cache.
    document->SetReceiveStatus(XMLObject::kReceiveNone);
    document->HoldTransfer(&DropTransferFile);
    // The entry is first stored empty; if even that fails, no download is requested.
    if (!Host().CacheStoreBuffer(name, Buffer()))
        return false;
    return Host().CacheAddFile(name, String(uri.pText), String(header.bGiven ? header.oText.pText : ""), false);
}

Status GetSendStatus(Document document) { return {Host().CacheGetFileSendStatus(TransferFileName(*document.pTarget))}; }

// Parses the received file once; its status then stays until the next "receive".
Status GetReceiveStatus(Document document)
{
    // A finished result is answered from the document, because the received file is gone once it
    // has been parsed.
    if (document->GetReceiveStatus() != XMLObject::kReceiveNone)
        return {float(document->GetReceiveStatus())};
    const String name = TransferFileName(*document.pTarget);
    const float progress = Host().CacheGetFileStatus(name);
    // Anything but exactly 1 is passed on as it is, so 0.4 comes back as 0.4, and neither the tree
    // nor its handles change while the transfer is under way.
    if (progress != 1.0f)
        return {progress};
    // What lies under the document's name is its transfer, whoever asked for it: parsed, it goes.
    document->HoldTransfer(&DropTransferFile);
    // Handles are dropped only now, when the tree is really about to be replaced.
    ForgetTree(*document.pTarget);
    if (document->CreateFromFile(name.GetBuffer()))
        document->SetReceiveStatus(XMLObject::kReceiveParsed);
    else
    {
        // The parse details are logged here because the script itself receives just the failed
        // status.
        const XMLParseInfo& info = document->GetParseInfo();
        if (info.HasError())
            Log::WarningF(LogCategory::kEnvironment, "Parse XML failed : %s", info.GetErrorMessage().GetBuffer());
        else
            Log::Warning(LogCategory::kEnvironment, "Parse XML failed : unknown error");
        document->SetReceiveStatus(XMLObject::kReceiveParseFailed);
    }
    // Comes after the parse, which reads the file by its name, and after the messages above;
    // ending the transfer earlier would take the file away first.
    document->EndTransfer();
    return {float(document->GetReceiveStatus())};
}

// Each row ties a function to its script name, its result and its arguments. Two rows share the
// Written template, and the JSON one is offered to Lua alone.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetRootElement>("xml", "getRootElement", "hXMLElement", "hXML"),
    ScriptAPIRow<&GetElementName>("xml", "getElementName", "sName", "hXMLElement"),
    ScriptAPIRow<&SetElementName>("xml", "setElementName", "", "hXMLElement, sName"),
    ScriptAPIRow<&GetElementValue>("xml", "getElementValue", "sValue", "hXMLElement"),
    ScriptAPIRow<&SetElementValue>("xml", "setElementValue", "", "hXMLElement, sValue"),
    ScriptAPIRow<&GetElementChildCount>("xml", "getElementChildCount", "nCount", "hXMLElement"),
    ScriptAPIRow<&GetElementChildAt>("xml", "getElementChildAt", "hXMLElement", "hXMLElement, nChild"),
    ScriptAPIRow<&GetElementAttributeCount>("xml", "getElementAttributeCount", "nCount", "hXMLElement"),
    ScriptAPIRow<&GetElementAttributeAt>("xml", "getElementAttributeAt", "hXMLAttribute", "hXMLElement, nAttribute"),
    ScriptAPIRow<&GetElementAttributeWithName>("xml", "getElementAttributeWithName", "hXMLAttribute", "hXMLElement, sName"),
    ScriptAPIRow<&GetElementParent>("xml", "getElementParent", "hXMLElement", "hXMLElement"),
    ScriptAPIRow<&GetElementFirstChild>("xml", "getElementFirstChild", "hXMLElement", "hXMLElement"),
    ScriptAPIRow<&GetElementNextSibling>("xml", "getElementNextSibling", "hXMLElement", "hXMLElement"),
    ScriptAPIRow<&GetElementFirstChildWithName>("xml", "getElementFirstChildWithName", "hXMLElement", "hXMLElement, sName"),
    ScriptAPIRow<&GetElementNextSiblingWithName>("xml", "getElementNextSiblingWithName", "hXMLElement", "hXMLElement, sName"),
    ScriptAPIRow<&AppendElementChild>("xml", "appendElementChild", "hXMLElement", "hXMLElement, sName, sValue"),
    ScriptAPIRow<&InsertElementChildAt>("xml", "insertElementChildAt", "hXMLElement", "hXMLElement, nIndex, sName, sValue"),
    ScriptAPIRow<&AppendElementChildElement>("xml", "appendElementChildElement", "hXMLElement", "hXMLElement, hChild"),
    ScriptAPIRow<&InsertElementChildElementAt>("xml", "insertElementChildElementAt", "hXMLElement", "hXMLElement, nIndex, hChild"),
    ScriptAPIRow<&RemoveElementChildAt>("xml", "removeElementChildAt", "", "hXMLElement, nIndex"),
    ScriptAPIRow<&RemoveElementChild>("xml", "removeElementChild", "", "hXMLElement, hChild"),
    ScriptAPIRow<&AppendElementAttribute>("xml", "appendElementAttribute", "hXMLAttribute", "hXMLElement, sName, sValue"),
    ScriptAPIRow<&RemoveElementAttributeAt>("xml", "removeElementAttributeAt", "", "hXMLElement, nIndex"),
    ScriptAPIRow<&RemoveElementAttribute>("xml", "removeElementAttribute", "", "hXMLElement, hAttribute"),
    ScriptAPIRow<&GetAttributeName>("xml", "getAttributeName", "sName", "hXMLAttribute"),
    ScriptAPIRow<&SetAttributeName>("xml", "setAttributeName", "", "hXMLAttribute, sName"),
    ScriptAPIRow<&GetAttributeValue>("xml", "getAttributeValue", "sValue", "hXMLAttribute"),
    ScriptAPIRow<&SetAttributeValue>("xml", "setAttributeValue", "", "hXMLAttribute, sValue"),
    ScriptAPIRow<&Empty>("xml", "empty", "", "hXML"),
    ScriptAPIRow<&Written<&XMLNode::ToString>>("xml", "toString", "sValue", "hXMLElement"),
    ScriptAPIRow<&Written<&XMLNode::ToJSONString>, ScriptRowFaces::kLuaOnly>("xml", "toJSONString", "sValue", "hXMLElement"),
    ScriptAPIRow<&CreateFromString>("xml", "createFromString", "bOK", "hXML, sValue"),
    ScriptAPIRow<&CreateFromResource>("xml", "createFromResource", "bOK", "hXML, sName"),
    ScriptAPIRow<&NewInstance>("xml", "newInstance", "hXML", ""),
    ScriptAPIRow<&Copy>("xml", "copy", "", "hXML, hXMLToCopy"),
    ScriptAPIRow<&Send>("xml", "send", "bOK", "hXML, sURI"),
    ScriptAPIRow<&Receive>("xml", "receive", "bOK", "hXML, sURI, sOptionalHeader"),
    ScriptAPIRow<&GetSendStatus>("xml", "getSendStatus", "nStatus", "hXML"),
    ScriptAPIRow<&GetReceiveStatus>("xml", "getReceiveStatus", "nStatus", "hXML")};

// copy closes the whole native registration list.
constexpr ScriptNativePlacement kNativePlacements[] = {MakeScriptNativePlacement("xml", "copy")};

// Being constinit, the package is ready before any dynamic initialization runs, so GetInstance can
// be called from other static initializers.
constinit const ScriptAPIPackage oPackage("xml", ScriptAPIPackage::MakeList(kFunctions), {}, {}, {}, ScriptAPIPackage::MakePlacements(kNativePlacements));
}
}

const ScriptAPIPackage& AIScriptAPI_XML::GetInstance() { return XMLPackage::oPackage; }
}
