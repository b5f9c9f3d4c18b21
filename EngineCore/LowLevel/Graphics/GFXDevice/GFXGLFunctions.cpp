/*
 * Fills and inspects the process-wide table of GL entry points by position. The macro list that
 * declares the members also produces the name strings, so name i always belongs to member i. Load
 * asks the resolver for each name in that order, and IsEntryLoaded reads the struct back as a
 * plain run of pointers, a view the size checks below support.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
#define QUORIN_GL_ENTRY_NAME(name) "gl" #name,
constexpr const char* kEntryNames[] = {QUORIN_GL_FUNCTIONS(QUORIN_GL_ENTRY_NAME)};
#undef QUORIN_GL_ENTRY_NAME

// The table is a run of equally sized pointers in the order of the names.
template <typename T>
constexpr bool kSameSize = sizeof(T) == sizeof(void*);
#define QUORIN_GL_CHECK_ENTRY(name) static_assert(kSameSize<decltype(&::gl##name)>);
QUORIN_GL_FUNCTIONS(QUORIN_GL_CHECK_ENTRY)
#undef QUORIN_GL_CHECK_ENTRY
constexpr uint32 kEntryCount = sizeof(kEntryNames) / sizeof(kEntryNames[0]);
static_assert(sizeof(GFXGLFunctions) == kEntryCount * sizeof(void*));

}

GFXGLFunctions oGLFunctions;

uint32 GFXGLFunctions::Load(Resolver resolver, void* userData)
{
    uint32 missing = 0;
    uint32 index = 0;
// The index steps once per expansion, so the names must come from the same list in the same order
// as the members.
#define QUORIN_GL_LOAD_ENTRY(name)                                                                 \
    pfn##name = reinterpret_cast<decltype(pfn##name)>(resolver(kEntryNames[index++], userData)); \
    missing += pfn##name == nullptr;
    QUORIN_GL_FUNCTIONS(QUORIN_GL_LOAD_ENTRY)
#undef QUORIN_GL_LOAD_ENTRY
    return missing;
}

uint32 GFXGLFunctions::GetEntryCount() { return kEntryCount; }

const char* GFXGLFunctions::GetEntryName(uint32 index) { return index < kEntryCount ? kEntryNames[index] : nullptr; }

bool GFXGLFunctions::IsEntryLoaded(uint32 index) const
{
    if (index >= kEntryCount)
        return false;
    void* entry = nullptr;
    // Copied as bytes because the members have many different function pointer types.
    std::memcpy(&entry, reinterpret_cast<const char*>(this) + index * sizeof(void*), sizeof entry);
    return entry != nullptr;
}
}
