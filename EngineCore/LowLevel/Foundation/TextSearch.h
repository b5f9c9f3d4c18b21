#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The search operations shared by `String` and `StaticString`. A text is its characters and its
// length counting the terminator (0 or 1 for an empty text); positions not found are kNotFound.
namespace TextSearch
{
[[nodiscard]] uint32 FindFirst(const char* text, uint32 length, const char* what, uint32 start, uint32 end, bool caseSensitive, bool wholeWord);
[[nodiscard]] uint32 FindLast(const char* text, uint32 length, const char* what, uint32 start, uint32 end, bool caseSensitive, bool wholeWord);
[[nodiscard]] uint32 FindFirstOf(const char* text, uint32 length, const char* set, uint32 start, uint32 end, bool caseSensitive);
[[nodiscard]] uint32 FindLastOf(const char* text, uint32 length, const char* set, uint32 start, uint32 end, bool caseSensitive);
[[nodiscard]] bool WildcardMatch(const char* text, uint32 length, const char* pattern, uint32 start, bool caseSensitive);
}
}
