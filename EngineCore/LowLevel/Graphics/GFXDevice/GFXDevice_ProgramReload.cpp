/*
 * Deletes cached shaders and linked programs and, on a reload, makes them again from their keys
 * within a time budget. The functions that take one name act on the driver object and leave the
 * tables alone, while the DestroyAll functions also empty the matching tables in GFXProgramCaches.
 * DestroyAllShaders copies the keys before it empties the tables, since they are its only record
 * of what to rebuild. Whatever the budget leaves unmade stays absent and is looked for again when
 * a draw asks for it.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"

namespace Quorin::EngineCore
{
namespace
{
using Caches = GFXProgramCaches;

// Deletes the driver object of every entry of both families (failed entries own none), then empties
// the tables, keeping their storage for what is made next.
template <typename Table, typename NameOf>
void DestroyEntries(GFXDevice& device, Caches& caches, Table (&tables)[Caches::kFamilies], NameOf nameOf, bool (GFXDevice::*destroy)(uint32))
{
    // The remembered pair of SetupProgramPair holds a pointer into the linked table, so the edit
    // is announced before any entry goes, as the failure path of FindOrMakeProgramPair does too.
    caches.NoteTablesEdited();
    caches.bFullLogged = false;
    for (Table& table : tables)
    {
        // The destroy functions refuse only name 0, so the failed marker has to be filtered out
        // here or it would reach the driver as if it were a real name.
        for (const auto& entry : table.GetValues())
            if (const uint32 name = nameOf(entry); name != Caches::kFailedName)
                (device.*destroy)(name);
        table.RemoveAll(false);
    }
}

// Copies the keys of both families: generic first.
template <typename Key, typename Table>
void CopyKeys(Array<Key, kMemoryTagShaders> (&lists)[Caches::kFamilies], const Table (&tables)[Caches::kFamilies])
{
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
        lists[family].Copy(tables[family].GetKeys());
}
}

bool GFXDevice::DestroyVertexProgram(uint32 name)
{
    if (!HasProgramBackend() || name == 0)
        return false;
    GL().pfnDeleteShader(name);
    return true;
}

// Both stages are OpenGL shader objects, so one delete call serves them.
bool GFXDevice::DestroyFragmentProgram(uint32 name) { return DestroyVertexProgram(name); }

bool GFXDevice::DestroyLinkedProgram(uint32 name)
{
    if (!HasProgramBackend() || name == 0)
        return false;
    // OpenGL may give a deleted name to a later program, so the context is told to forget it
    // rather than take the newcomer for the one already bound.
    GL().pfnDeleteProgram(name);
    if (GFXDeviceContext* context = GetCurrentContext())
        context->ForgetProgram(name);
    return true;
}

bool GFXDevice::DestroyAllVertexPrograms()
{
    if (!HasProgramBackend())
        return false;
    DestroyEntries(*this, *pProgramCaches, pProgramCaches->aVertexPrograms, [](const VertexProgram& entry) { return entry.iName; }, &GFXDevice::DestroyVertexProgram);
    // The current program is a copy of an entry, not a pointer, so it would go on naming a deleted
    // shader if only the table were emptied.
    pProgramCaches->oCurrentVertexProgram = {};
    return true;
}

bool GFXDevice::DestroyAllFragmentPrograms()
{
    if (!HasProgramBackend())
        return false;
    DestroyEntries(*this, *pProgramCaches, pProgramCaches->aFragmentPrograms, [](const FragmentProgram& entry) { return entry.iName; },
                   &GFXDevice::DestroyFragmentProgram);
    pProgramCaches->oCurrentFragmentProgram = {};
    return true;
}

bool GFXDevice::DestroyAllLinkedPrograms()
{
    if (!HasProgramBackend())
        return false;
    DestroyEntries(*this, *pProgramCaches, pProgramCaches->aLinkedPrograms, [](const LinkedProgram& entry) { return entry.iProgram; }, &GFXDevice::DestroyLinkedProgram);
    // The context would otherwise keep pointers into the emptied records until the next setup.
    if (GFXDeviceContext* context = GetCurrentContext())
        context->SetProgram(0, nullptr, nullptr, nullptr);
    return true;
}

bool GFXDevice::DestroyAllShaders(float budget)
{
    if (!HasProgramBackend())
        return false;
    Log::Message(LogCategory::kDebug, "Reloading shaders...");
    Timer stopwatch;
    const Caches& caches = *pProgramCaches;
    Array<uint64, kMemoryTagShaders> vertexKeys[Caches::kFamilies], fragmentKeys[Caches::kFamilies];
    Array<uint128, kMemoryTagShaders> linkedKeys[Caches::kFamilies];
    // Keys of failed entries are copied as well, so a reload gives them another try.
    CopyKeys(vertexKeys, caches.aVertexPrograms);
    CopyKeys(fragmentKeys, caches.aFragmentPrograms);
    CopyKeys(linkedKeys, caches.aLinkedPrograms);
    // Linked programs go first: OpenGL only marks a shader for deletion while it is still attached
    // to a program.
    DestroyAllLinkedPrograms();
    DestroyAllVertexPrograms();
    DestroyAllFragmentPrograms();
    // With binaries, linked programs come back from their files without their shaders.
    if (oCaps.bProgramBinaries)
        for (uint32 family = 0; family < Caches::kFamilies; ++family)
        {
            vertexKeys[family].RemoveAll();
            fragmentKeys[family].RemoveAll();
        }

    // Each list stops once the budget is spent, so every later one stops at its first item.
    float elapsed = 0.0f;
    const auto recreate = [&](const auto& keys, auto create)
    {
        // The time is checked before each item, never during one. With a budget of 1.0 and
        // creations of 0.4 each, the checks read about 0, 0.4 and 0.8, and the fourth, at 1.2,
        // stops the list after three items.
        for (const auto& key : keys)
        {
            stopwatch.Update();
            elapsed = stopwatch.GetElapsed();
            if (elapsed >= budget)
                return;
            create(key);
        }
    };
    // Shaders come before the pairs, which are linked from them when there are no binaries.
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
        recreate(vertexKeys[family], [this, family](uint64 key) { return CheckCreateProgram(family, GFXProgramKeys::kTypeVertex, key); });
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
        recreate(fragmentKeys[family], [this, family](uint64 key) { return CheckCreateProgram(family, GFXProgramKeys::kTypeFragment, key); });
    for (uint32 family = 0; family < Caches::kFamilies; ++family)
        recreate(linkedKeys[family], [this, family](const uint128& key) { return LinkProgramPair(family, key); });
    return elapsed <= budget;
}
}
