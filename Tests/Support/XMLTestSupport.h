/*
 * Turns an XML tree into one string by walking it depth first, so that a test can compare a whole
 * tree at once. An element a with the attribute x=1, the text t and the children b and c gives
 * a{x=1}'t'(b,c). Nothing is escaped, so a quote or comma inside a value looks like the picture's
 * own.
 */
#pragma once

#include "EngineCore/HighLevel/XML/XMLNode.h"

#include <string>

namespace Quorin::EngineCore::XMLTest
{
// A compact picture of a tree: name{attr=value,...}'text'(child,child), non-elements prefixed by their kind.
inline std::string Dump(const XMLNode* node)
{
    std::string out;
    if (node->GetKind() != XMLNode::kKindElement)
    {
        out += std::to_string(node->GetKind());
        out += ':';
    }
    out += node->GetName().GetBuffer();
    for (uint32 i = 0; i < node->GetAttributeCount(); ++i)
    {
        const XMLAttr* attribute = node->GetAttributeAt(i);
        // The first attribute opens the brace and later ones add a comma, so an element without
        // attributes shows no braces.
        out += i ? ',' : '{';
        out += attribute->GetName().GetBuffer();
        out += '=';
        out += attribute->GetValue().GetBuffer();
    }
    if (node->GetAttributeCount())
        out += '}';
    if (!node->GetText().IsEmpty())
    {
        out += '\'';
        out += node->GetText().GetBuffer();
        out += '\'';
    }
    for (uint32 i = 0; i < node->GetChildCount(); ++i)
    {
        out += i ? ',' : '(';
        out += Dump(node->GetChildAt(i));
    }
    if (node->GetChildCount())
        out += ')';
    return out;
}
}
