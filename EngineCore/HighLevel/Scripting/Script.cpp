/*
 * Loads, saves and inspects a script kept as two files side by side: its text and a compiled chunk
 * whose path differs only in the last letter. Load fills both buffers, and either one alone counts
 * as a loaded script. The naming methods work on the first "function Model.name(" declaration in
 * the text, while CollectWords scans the raw bytes of the chunk.
 */
#include "EngineCore/HighLevel/Scripting/Script.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kDeclaration = "function ";
constexpr const char* kChunkExtension = "lub";

// The whole file into `bytes`; a file of zero bytes is there too, and empty.
bool ReadWhole(const String& path, Buffer& bytes)
{
    File file;
    if (file.OpenForLoad(path.GetBuffer(), true))
    {
        const bool read = bytes.AddData(file.GetDataSize(), file.GetData());
        file.Close();
        return read;
    }
    uint32 size = 0;
    // Reached when the file could not be opened. Only an existing file of size 0 still counts as
    // read, so one with content that failed to open is reported as missing.
    return FileUtils::FileExists(path) && FileUtils::GetFileSizeByPath(path, size) && size == 0;
}

bool IsWordCharacter(uint8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Where the model name of the text's first declaration lies: [begin, dot).
bool FindDeclaration(const String& text, uint32& begin, uint32& dot)
{
    if (text.IsEmpty())
        return false;
    const uint32 at = text.FindFirst(kDeclaration);
    if (at == kNotFound)
        return false;
    // In "function Game.onInit(", begin is 9 and dot is 13, so [9, 13) holds "Game".
    begin = at + uint32(sizeof("function ") - 1);
    dot = text.FindFirst(".", at);
    return dot != kNotFound;
}
}

bool Script::Create(Resource*& resource)
{
    Script* created = new (QUORIN_HERE) Script();
    // The caller's pointer is set even when the allocation fails, and is then null.
    resource = created;
    if (!created)
    {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate script");
        return false;
    }
    created->SetStateFlags(kStateSaveable);
    return true;
}

bool Script::Load()
{
    SetModifying(true);
    String textPath;
    BuildFileNames(textPath, nullptr, false);
    String chunkPath(textPath);
    // Only the last letter changes, so a path ending in "lua" becomes one ending in "lub".
    if (chunkPath.GetCharCount())
        chunkPath.RemoveData(chunkPath.GetCharCount() - 1, 1) += 'b';
    // Both buffers are emptied before the name is checked, so a failed load leaves no old content
    // behind.
    ReleaseChunk();
    sText.Empty();
    bool loaded = false;
    if (!GetName().IsEmpty() && FileUtils::IsConfinedPath(GetName()))
    {
        // The chunk only names the packages the code uses; the code that runs is always compiled from
        // the text, as a compiled chunk from content is never checked.
        Buffer text;
        const bool hasChunk = ReadWhole(chunkPath, oChunk);
        const bool hasText = ReadWhole(textPath, text);
        if (hasText)
            sText.AddData(text.GetDataSize(), reinterpret_cast<const char*>(text.GetData()));
        loaded = hasChunk || hasText;
    }
    else
        Log::WarningF(LogCategory::kLoadSave, "Bad script name: '%s'", GetName().GetBuffer());
    SetModifying(false);
    SetModified(true, true);
    return loaded;
}

bool Script::Reload()
{
    SetModifying(true);
    sText.Empty();
    ReleaseChunk();
    SetModifying(false);
    // OnLoaded runs only after a successful load. The old content is already gone by then, so a
    // failed reload does not bring it back.
    return Load() && OnLoaded() != 0;
}

bool Script::SetChunk(uint32 size, const void* bytes)
{
    ReleaseChunk();
    // A size of 0 simply clears the chunk and counts as success.
    return size == 0 || oChunk.AddData(size, bytes);
}

bool Script::Save(const String& path)
{
    const bool named = !path.IsEmpty();
    OnSaveBegin(named);
    File file;
    if (!OpenForSave(file, false, path))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not save script '%s'", GetName().GetBuffer());
        // OnSaveBegin has already run, so this path has to close the pair itself; otherwise
        // CloseSave finishes the save.
        OnSaveEnd(named, false);
        return false;
    }
    // Completes each lone carriage return in the held text itself: "a\rb" becomes "a\r\nb", while
    // an existing "\r\n" stays. The count is read again on each pass because the text grows.
    for (uint32 i = 0; i < sText.GetCharCount(); ++i)
        if (sText[i] == '\r' && (i + 1 >= sText.GetCharCount() || sText[i + 1] != '\n'))
            sText.InsertData("\n", i + 1);
    file.WriteBuffer(sText.GetBuffer(), 1, sText.GetCharCount());
    return CloseSave(file, named);
}

bool Script::SaveChunk(const String& path) const
{
    String target = path;
    if (target.IsEmpty())
    {
        if (!FileUtils::IsConfinedPath(GetName()))
            return false;
        GetFileName(target);
        target.RemoveData(target.GetCharCount() - 1, 1) += 'b';
    }
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true))
    {
        Log::WarningF(LogCategory::kLoadSave, "Could not save script '%s'", GetName().GetBuffer());
        return false;
    }
    file.WriteBuffer(oChunk.GetData(), 1, oChunk.GetDataSize());
    return file.Close();
}

bool Script::CopyChunkFile(const String& from, const String& to)
{
    String source;
    ResourceFactory::BuildNamedFilePath(source, CoreServices::GetRootPath(), from, kResourceType, kChunkExtension);
    // A script without a chunk file gives false here, and no copy is attempted.
    return FileUtils::FileExists(source) && ResourceFactory::CopyNamedFile(kResourceType, from, to, kChunkExtension);
}

bool Script::GetFunctionName(String& name) const
{
    name.Empty();
    uint32 begin = 0, dot = 0;
    if (!FindDeclaration(sText, begin, dot))
        return false;
    const uint32 parenthesis = sText.FindFirst("(", dot);
    if (parenthesis == kNotFound)
        return false;
    const uint32 space = sText.FindFirst(" ", dot);
    const uint32 end = space < parenthesis ? space : parenthesis;
    // For "function Game.onInit (" the dot is at 13 and the space at 20, so 20 - 13 - 1 = 6
    // characters are taken: "onInit".
    name.AddData(end - dot - 1, sText.GetBuffer() + dot + 1);
    return !name.IsEmpty();
}

bool Script::SetModelName(const String& modelName)
{
    uint32 begin = 0, dot = 0;
    if (!FindDeclaration(sText, begin, dot))
        return false;
    // Removing first keeps begin valid for the insertion. Only this first declaration changes;
    // other mentions of the model name in the text stay.
    if (dot > begin)
        sText.RemoveData(begin, dot - begin);
    sText.InsertData(modelName, begin);
    return true;
}

uint32 Script::CollectWords(uint32 minLength, uint32 maxLength, StringHashTable<uint32>& words) const
{
    char word[kMaxWordLength + 1];
    // Keeps the closing zero inside the buffer, whatever maximum the caller asks for.
    if (maxLength > kMaxWordLength)
        maxLength = kMaxWordLength;
    uint32 length = 0;
    const uint8* bytes = oChunk.GetData();
    for (uint32 i = 0; i < oChunk.GetDataSize(); ++i)
    {
        const uint8 c = bytes[i];
        // Only a zero byte ends a word. Other non-word bytes are skipped without splitting it, so
        // "on_Init" followed by zero gives "onInit", and characters beyond maxLength are dropped.
        if (c == 0)
        {
            word[length] = 0;
            if (length >= minLength && length <= maxLength)
                words.Add(String(word), 0);
            length = 0;
        }
        else if (IsWordCharacter(c) && length < maxLength)
            word[length++] = char(c);
    }
    // Counts the whole table, including words that were in it before the call.
    return words.GetCount();
}
}
