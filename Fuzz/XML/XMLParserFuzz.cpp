// The XML parser on arbitrary text, then everything that reads the tree it built: walking, copying,
// the XML and JSON writers and the script value's writer.
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLWriteFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Quorin::EngineCore;

namespace
{
size_t Walk(const XMLNode* node)
{
    size_t count = node->GetName().GetCharCount() + node->GetText().GetCharCount();
    for (uint32_t i = 0; i < node->GetAttributeCount(); ++i)
        count += node->GetAttributeAt(i)->GetValue().GetCharCount();
    for (XMLNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        count += Walk(child);
    return count;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the settings, the rest is the text (cut at its first zero byte).
    const uint8_t settings = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    XMLObject object;
    XMLParseInfo& info = object.GetParseInfo();
    info.bCondenseBlanks = settings & 1;
    info.bDecodeEntities = settings & 2;
    info.bAcceptMismatchedEndTags = settings & 4;
    info.cEscapeCharacter = settings & 8 ? '\\' : (settings & 16 ? '<' : 0);
    const bool parsed = object.CreateFromString(text.c_str());
    // A failure, with its reason or without one, leaves nothing of the text behind.
    if (!parsed && !object.IsEmpty())
        __builtin_trap();

    Walk(&object);
    XMLWriteFormat format;
    format.bPretty = settings & 32;
    format.bEscapeEntities = settings & 64;
    format.cQuoteCharacter = settings & 128 ? '\'' : '"';
    String out;
    XMLNode::ToString(out, &object, format);
    XMLNode::ToJSONString(out, &object, format);
    object.WriteToString(out);

    XMLObject copy;
    copy.CopyFrom(&object.GetDocument());
    if (XMLNode* root = copy.GetRootElement())
    {
        root->AppendChildCopy(root);
        root->InsertChildCopyBefore(root->GetFirstChild(), object.GetRootElement());
        XMLNode::ToJSONString(out, &copy, XMLWriteFormat::GetDefault());
    }

    // What the writer produced reads back.
    if (parsed)
    {
        XMLNode::ToString(out, &object, XMLWriteFormat::GetDefault());
        XMLDoc again;
        again.Parse(out.GetBuffer());
    }
    return 0;
}
