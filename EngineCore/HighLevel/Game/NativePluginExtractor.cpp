#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GameNativePlugins.h"
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstdio>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr const char* kPluginsFolder = "Plugins/";
constexpr uint64 kMarkerLength = sizeof(GameNativePlugins::kManifestEndMarker) - 1;
// After the marker: one byte, then the block count.
constexpr uint64 kBlockCountOffset = kMarkerLength + 1;
constexpr uint64 kBlocksOffset = kBlockCountOffset + 4;
// The other platforms' folders under "Contents/", whose files are neither written nor kept.
constexpr const char* kOtherPlatforms[] = {"Windows", "WinRT", "WP7", "Mac", "iOS", "XB360", "XB1", "Symbian", "Wii", "Angstrom", "Android",
                                           "PSP", "Palm", "PS3", "PS4", "PSVita", "NaCl", "Marmalade", "3DS", "Bada", "Brew"};
constexpr const char* kSkippedExtensions[] = {".a", ".jar"};

uint32 ReadUint32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

const uint8* Find(const uint8* from, const uint8* end, const char* text)
{
    const void* found = memmem(from, size_t(end - from), text, std::strlen(text));
    return static_cast<const uint8*>(found);
}

// The certificate element's text and whether its opening tag carries attributes.
bool FindCertificate(const uint8* text, const uint8* end, const uint8*& body, const uint8*& bodyEnd, bool& attributes)
{
    for (const uint8* tag = Find(text, end, "<certificate"); tag; tag = Find(tag + 1, end, "<certificate"))
    {
        const uint8* after = tag + std::strlen("<certificate");
        if (after >= end)
            return false;
        attributes = *after != '>';
        if (attributes && *after != ' ' && *after != '\t' && *after != '\r' && *after != '\n')
            continue;
        const uint8* close = attributes ? Find(after, end, ">") : after;
        bodyEnd = close ? Find(close, end, "</certificate>") : nullptr;
        if (!bodyEnd)
            return false;
        body = close + 1;
        return true;
    }
    return false;
}

bool Refuse(const char* reason, const String& manifest)
{
    Log::WarningF(LogCategory::kNone, "Native plug-in is invalid: %s: %s", reason, manifest.GetBuffer());
    return false;
}

bool EndsWith(const String& text, const char* suffix)
{
    const uint32 length = uint32(std::strlen(suffix));
    return text.GetCharCount() >= length && std::memcmp(text.GetBuffer() + text.GetCharCount() - length, suffix, length) == 0;
}

// Files that belong to the plug-in but not to this platform.
bool IsForOtherPlatform(const String& path)
{
    for (const char* extension : kSkippedExtensions)
        if (EndsWith(path, extension))
            return true;
    for (const char* platform : kOtherPlatforms)
    {
        char folder[32];
        std::snprintf(folder, sizeof folder, "Contents/%s/", platform);
        if (path.FindFirst(folder) != kNotFound)
            return true;
    }
    return false;
}

// The game's own folder ("%x/" of the identifier its game file names, or of the one its saves use
// when it names none): no game finds another's plug-ins.
void AppendGameFolder(PakFile& pack, const String& game, String& pluginFolder)
{
    String path(Kernel::GetInstance()->GetGameFactory() ? Kernel::GetInstance()->GetGameFactory()->GetFolder() : String());
    path += game;
    path += ".gam";
    Buffer file;
    uint32 size = 0;
    uint32 identifier = 0;
    if (pack.OpenFile(path, &file, &size) && file.GetDataSize() >= 12)
    {
        const uint8* bytes = file.GetData();
        const bool tagged = std::memcmp(bytes + 4, "RwX", 3) == 0 || std::memcmp(bytes + 4, "RwI", 3) == 0 || std::memcmp(bytes + 4, "RwP", 3) == 0;
        identifier = tagged && bytes[7] > 15 ? ReadUint32(bytes + 8) : 0;
    }
    char folder[16];
    std::snprintf(folder, sizeof folder, "%x/", Game::GetStorageIdentifier(identifier, game));
    pluginFolder += folder;
}

// The pack's path and bytes of an entry, by key; false when the pack lacks it.
bool ReadByKey(PakFile& pack, uint32 key, String& path, Buffer& bytes, bool& present)
{
    const PakFile::PakFileEntry* entry = pack.GetEntryByKey(key);
    present = entry != nullptr;
    path = entry ? String(entry->sPath) : String();
    uint32 size = 0;
    return entry && pack.OpenFile(path, &bytes, &size);
}

// A manifest's plug-in element, parsed into `document`; null when there is none.
const XMLNode* ReadPluginElement(const uint8* manifest, uint64 size, XMLObject& document)
{
    String text;
    text.AddData(uint32(GameNativePlugins::FindManifestEnd(manifest, size)), reinterpret_cast<const char*>(manifest));
    const XMLNode* root = document.CreateFromString(text.GetBuffer()) ? document.GetRootElement() : nullptr;
    return root ? root->GetFirstChild("plugin") : nullptr;
}

// The "version" attribute of a manifest's plug-in element ("" when it has none).
String ReadVersion(const uint8* manifest, uint64 size)
{
    XMLObject document;
    const XMLNode* plugin = ReadPluginElement(manifest, size, document);
    const char* version = plugin ? plugin->GetAttributeValue("version") : nullptr;
    return String(version ? version : "");
}

// The file name of a manifest's first library for this platform ("" when it names none).
String ReadLibraryName(const uint8* manifest, uint64 size)
{
    XMLObject document;
    const XMLNode* plugin = ReadPluginElement(manifest, size, document);
    const XMLNode* files = plugin ? plugin->GetFirstChild("files") : nullptr;
    const XMLNode* platform = files ? GameNativePlugins::FindPlatform(*files) : nullptr;
    const XMLNode* arch = platform ? platform->GetFirstChild("arch") : nullptr;
    return arch ? arch->GetText() : String();
}

// Says which signed file a plug-in's pack lacks (by name when it is the library its manifest names)
// and which files of its folder it does not sign: a file or folder renamed after signing shows there.
void LogMissingFile(PakFile& pack, const String& identifier, const String& manifestPath, const Buffer& manifest, uint32 missingKey,
                    const Array<uint32>& keys)
{
    String folder;
    folder.AddData(manifestPath.GetCharCount() - uint32(std::strlen(GameNativePlugins::kManifestName)), manifestPath.GetBuffer());
    String library(folder);
    library += "Contents/";
    library += GameNativePlugins::kPlatformFolder;
    library += "/";
    library += ReadLibraryName(manifest.GetData(), manifest.GetDataSize());
    String missing;
    if (Crc32::ComputeString(library.GetBuffer(), 0) == missingKey)
        missing = library;
    else
        missing.Format("the file of pack key %08x", missingKey);
    String unsignedFiles;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
    {
        const String& path = pack.GetEntryAt(i).sPath;
        if (path.BeginsWith(folder) && !(path == manifestPath) && !path.EndsWith(GameNativePlugins::kSignatureSuffix) &&
            keys.Find(Crc32::ComputeString(path.GetBuffer(), 0)) == kNotFound)
        {
            unsignedFiles += unsignedFiles.IsEmpty() ? "" : ", ";
            unsignedFiles += path;
        }
    }
    Log::WarningF(LogCategory::kNone, "Failed to open plugin : a signed file is missing: %s signs %s, which its pack lacks%s%s", identifier.GetBuffer(),
                  missing.GetBuffer(), unsignedFiles.IsEmpty() ? "" : "; files of its folder it does not sign (renamed after signing?): ",
                  unsignedFiles.GetBuffer());
}

// The signed files' bytes as the signature check read them, by key. Only these are written: the pack
// is read again from disk, and a key whose file could not be read was not vouched for.
struct CheckedFiles
{
    Array<uint32> aKeys;
    // Where each file starts in `oBytes`; it ends where the next starts.
    Array<uint32> aStarts;
    Buffer oBytes;

    uint32 GetSize(uint32 index) const { return (index + 1 < aStarts.GetCount() ? aStarts[index + 1] : oBytes.GetDataSize()) - aStarts[index]; }
};

// The certificate, the signature block and the signed files, all checked against the trust store.
bool IsTrusted(PakFile& pack, const String& manifestPath, const String& identifier, const Buffer& manifest, bool engineCheck,
               NativePluginExtractor::SignatureBlock& block, CheckedFiles& checked)
{
    if (!NativePluginExtractor::ReadSignatureBlock(manifest.GetData(), manifest.GetDataSize(), block))
        return Refuse("it carries no usable signature", manifestPath);
    String data, digest, path;
    if (!NativePluginTrust::Digest(manifest.GetData(), block.iSignedTextLength, data))
        return false;
    const String manifestDigest(data);
    // The signature covers the plug-in's identifier and each file's path: a manifest cannot be moved
    // to another plug-in's folder, nor a file put under another path with the same key.
    data += identifier;
    data += "\n";
    for (uint32 key : block.aKeys)
    {
        Buffer file;
        bool present = false;
        const bool read = ReadByKey(pack, key, path, file, present);
        if (!present)
        {
            LogMissingFile(pack, identifier, manifestPath, manifest, key, block.aKeys);
            return false;
        }
        // A file that cannot be read adds nothing (the signature then fails) and is not vouched for.
        if (!read || !NativePluginTrust::Digest(file.GetData(), file.GetDataSize(), digest))
            continue;
        data += path;
        data += "\n";
        data += digest;
        if (checked.aKeys.Add(key) == kNotFound || checked.aStarts.Add(checked.oBytes.GetDataSize()) == kNotFound ||
            !checked.oBytes.AddData(file.GetDataSize(), file.GetData()))
            return false;
    }
    if (!engineCheck && block.oSignature.GetDataSize() > NativePluginExtractor::kSignatureScrambleStart)
    {
        const uint32 key = NativePluginExtractor::GetSignatureKey(manifestDigest);
        const uint8 keyBytes[4] = {uint8(key), uint8(key >> 8), uint8(key >> 16), uint8(key >> 24)};
        block.oSignature.XorData(4, keyBytes, NativePluginExtractor::kSignatureScrambleStart,
                                 block.oSignature.GetDataSize() - NativePluginExtractor::kSignatureScrambleStart, 0);
    }
    // One store for every plug-in of the pack, with no exception for a standalone client, an expired
    // or a self-signed certificate.
    const String store = NativePluginExtractor::GetTrustStore();
    if (!NativePluginTrust::VerifyCertificate(block.sCertificate, store))
    {
        Log::WarningF(LogCategory::kNone, "Failed to open plugin : cannot validate certificate. (%s: %s)", identifier.GetBuffer(), manifestPath.GetBuffer());
        return false;
    }
    Buffer signedData;
    if (!signedData.AddData(data.GetCharCount(), reinterpret_cast<const uint8*>(data.GetBuffer())) ||
        !NativePluginTrust::VerifySignature(block.sCertificate, block.oSignature, signedData))
    {
        Log::WarningF(LogCategory::kNone, "Failed to open plugin : cannot validate signature. (%s: %s)", identifier.GetBuffer(), manifestPath.GetBuffer());
        return false;
    }
    return true;
}

// One manifest's plug-in: checked, then its signed files for this platform written and all of its
// files taken out of the pack; false when it was refused.
bool ExtractPlugin(PakFile& pack, const String& manifestPath, bool engineCheck, bool write, const String& pluginFolder, String& identifier)
{
    // Only "Plugins/<identifier>/Manifest.xml": the loader looks nowhere else, and a shallower
    // manifest would claim other plug-ins' files.
    const uint32 prefixLength = uint32(std::strlen(kPluginsFolder));
    const uint32 nameLength = uint32(std::strlen(GameNativePlugins::kManifestName));
    if (manifestPath.BeginsWith(kPluginsFolder) && manifestPath.GetCharCount() > prefixLength + nameLength + 1)
        identifier.AddData(manifestPath.GetCharCount() - prefixLength - nameLength - 1, manifestPath.GetBuffer() + prefixLength);
    String folder;
    if (manifestPath.GetCharCount() >= nameLength)
        folder.AddData(manifestPath.GetCharCount() - nameLength, manifestPath.GetBuffer());
    if (!EndsWith(folder, "/") || !GameNativePlugins::IsSafeIdentifier(identifier) || !EndsWith(manifestPath, GameNativePlugins::kManifestName))
    {
        Refuse("its manifest is not directly in a plug-in folder", manifestPath);
        // Not an identifier the loader could be asked for.
        identifier.Empty();
        return false;
    }
    Buffer manifest;
    uint32 size = 0;
    if (!pack.OpenFile(manifestPath, &manifest, &size))
    {
        Log::WarningF(LogCategory::kNone, "Failed to open native plug-in file: %s", manifestPath.GetBuffer());
        return false;
    }
    NativePluginExtractor::SignatureBlock block;
    CheckedFiles checked;
    if (!IsTrusted(pack, manifestPath, identifier, manifest, engineCheck, block, checked))
        return false;
    // A signed older version never replaces a newer one already written out.
    String installedPath(pluginFolder);
    installedPath += manifestPath;
    Buffer installed;
    if (write && installed.LoadFromFile(installedPath.GetBuffer()) &&
        NativePluginExtractor::CompareVersions(ReadVersion(installed.GetData(), installed.GetDataSize()),
                                               ReadVersion(manifest.GetData(), manifest.GetDataSize())) > 0)
    {
        Refuse("it is older than the version already installed", manifestPath);
        return false;
    }

    Array<String> paths;
    for (uint32 i = 0; i < pack.GetEntryCount(); ++i)
        if (pack.GetEntryAt(i).sPath.BeginsWith(folder))
            paths.Add(pack.GetEntryAt(i).sPath);
    // Checked before anything is written: one bad name refuses the whole plug-in.
    for (const String& path : paths)
        if (!FolderWriter::IsWritablePath(path))
        {
            Refuse("a file path leaves the plug-in folder", path);
            return false;
        }
    String signaturePath(manifestPath);
    signaturePath += GameNativePlugins::kSignatureSuffix;
    for (const String& path : paths)
    {
        // The manifest's own signature file vouches for the manifest and needs no voucher itself.
        const uint32 checkedAt = checked.aKeys.Find(Crc32::ComputeString(path.GetBuffer(), 0));
        const bool isSigned = path == manifestPath || path == signaturePath || checkedAt != kNotFound;
        String target(pluginFolder);
        target += path;
        // The signature file is not checked, so it alone is read again.
        Buffer read;
        uint32 size = 0;
        const bool kept = path == manifestPath || checkedAt != kNotFound;
        const uint8* bytes = path == manifestPath ? manifest.GetData() : checkedAt != kNotFound ? checked.oBytes.GetData() + checked.aStarts[checkedAt] : nullptr;
        const uint64 length = path == manifestPath ? manifest.GetDataSize() : checkedAt != kNotFound ? checked.GetSize(checkedAt) : 0;
        if (IsForOtherPlatform(path))
        {
            // Neither written nor kept.
        }
        else if (!isSigned)
            Log::WarningF(LogCategory::kNone, "Native plug-in file is not signed, not extracted: %s", path.GetBuffer());
        else if (!write)
            Log::MessageF(LogCategory::kNone, "Expecting native plug-in file: %s", target.GetBuffer());
        else if (kept ? FolderWriter::WriteFile(pluginFolder, path, bytes, length)
                      : pack.OpenFile(path, &read, &size) && FolderWriter::WriteFile(pluginFolder, path, read.GetData(), read.GetDataSize()))
            Log::MessageF(LogCategory::kNone, "Extracted native plug-in file: %s", target.GetBuffer());
        else
            Log::WarningF(LogCategory::kNone, "Failed to extract native plug-in file: %s", target.GetBuffer());
        pack.RemoveEntry(path);
    }
    return true;
}
}

void NativePluginExtractor::Extract(PakFile& pack, bool engineCheck, const String& game, String& pluginFolder)
{
    const bool wasReadable = pack.IsReadable();
    pack.SetReadable(true);
    const bool write = PakFile::GetExtractNativePlugins() && !PakFile::GetUseExternalPlugins();
    // Written out or only expected, a game's plug-ins are looked for in its own folder; plug-ins kept
    // beside the pack are the author's layout.
    if (!PakFile::GetUseExternalPlugins() && !game.IsEmpty() && !engineCheck)
        AppendGameFolder(pack, game, pluginFolder);
    // A copy: extraction takes entries out of the pack.
    Array<String> manifests;
    for (const String& manifest : pack.GetPluginManifests())
        manifests.Add(manifest);
    if (manifests.GetCount() != 0 && !PakFile::GetExtractNativePlugins())
        Log::WarningF(LogCategory::kNone, "Native plug-ins of '%s' are not extracted: extraction is off (\"ExtractPlugins=1\" in the player's "
                      "\"QelClient.cfg\" turns it on)", pack.GetName().GetBuffer());
    String loaderFolder(pluginFolder);
    loaderFolder += kPluginsFolder;
    for (const String& manifest : manifests)
    {
        String identifier;
        const bool accepted = ExtractPlugin(pack, manifest, engineCheck, write, pluginFolder, identifier);
        if (!identifier.IsEmpty())
            NoteOutcome(loaderFolder, identifier, !accepted ? kOutcomeRefused : write ? kOutcomeExtracted : kOutcomeExpected);
    }
    pack.SetReadable(wasReadable);
    pluginFolder = loaderFolder;
}

void NativePluginExtractor::NoteOutcome(const String& folder, const String& identifier, Outcome outcome)
{
    for (PackedPlugin& plugin : aOutcomes)
        if (plugin.sFolder == folder && plugin.sIdentifier == identifier)
        {
            plugin.eOutcome = outcome;
            return;
        }
    aOutcomes.Add({folder, identifier, outcome});
}

NativePluginExtractor::Outcome NativePluginExtractor::GetOutcome(const String& folder, const String& identifier)
{
    for (const PackedPlugin& plugin : aOutcomes)
        if (plugin.sFolder == folder && plugin.sIdentifier == identifier)
            return plugin.eOutcome;
    return kOutcomeNotPacked;
}

void NativePluginExtractor::GetPacked(const String& folder, Array<String, kMemoryTagMisc>& identifiers)
{
    for (const PackedPlugin& plugin : aOutcomes)
        if (plugin.sFolder == folder)
            identifiers.Add(plugin.sIdentifier);
}

bool NativePluginExtractor::ReadSignatureBlock(const uint8* manifest, uint64 size, SignatureBlock& block)
{
    const uint8* end = manifest + size;
    const uint8* marker = size ? Find(manifest, end, GameNativePlugins::kManifestEndMarker) : nullptr;
    if (!marker || marker == manifest)
    {
        Log::Warning(LogCategory::kNone, "Native plug-in is invalid: cannot find manifest end marker");
        return false;
    }
    const uint64 markerAt = uint64(marker - manifest);
    block.iSignedTextLength = markerAt + kBlockCountOffset;
    const uint8* body = nullptr;
    const uint8* bodyEnd = nullptr;
    bool attributes = false;
    if (size < markerAt + kBlocksOffset || !FindCertificate(manifest, marker, body, bodyEnd, attributes))
    {
        Log::Warning(LogCategory::kNone, "Native plug-in is invalid: no certificate or no signature");
        return false;
    }
    NativePluginTrust::MakeCertificatePem(reinterpret_cast<const char*>(body), uint64(bodyEnd - body), block.sCertificate);
    const uint32 count = ReadUint32(manifest + markerAt + kBlockCountOffset);
    uint64 position = markerAt + kBlocksOffset;
    bool olderForm = false;
    for (uint32 i = 0; i < count; ++i)
    {
        if (size - position < 8)
            break;
        const uint32 kind = ReadUint32(manifest + position);
        const uint64 keyCount = ReadUint32(manifest + position + 4);
        position += 8;
        if (keyCount == 0)
            continue;
        if (keyCount * 4 > size - position)
            break;
        const uint64 keysAt = position;
        position += keyCount * 4;
        uint64 length = i + 1 == count ? size - position : kDefaultSignatureLength;
        if (attributes)
        {
            if (size - position < 4)
                break;
            length = ReadUint32(manifest + position);
            position += 4;
        }
        if (length > size - position)
            break;
        olderForm = olderForm || kind == kPathlessSignedFilesKind;
        if (kind == kSignedFilesKind)
        {
            if (!block.aKeys.Reserve(uint32(keyCount)) || !block.oSignature.AddData(uint32(length), manifest + position))
                return false;
            for (uint64 k = 0; k < keyCount; ++k)
                block.aKeys.Add(ReadUint32(manifest + keysAt + 4 * k));
            return true;
        }
        position += length;
    }
    Log::Warning(LogCategory::kNone, olderForm ? "Native plug-in is invalid: its signature does not cover its file paths (sign it again)"
                                                : "Native plug-in is invalid: no well-formed block of signed files");
    return false;
}

int NativePluginExtractor::CompareVersions(const String& first, const String& second)
{
    // Dotted decimal numbers, part by part; a missing part counts as 0, and so does anything else.
    const char* a = first.GetBuffer();
    const char* b = second.GetBuffer();
    while (*a || *b)
    {
        uint64 partA = 0, partB = 0;
        for (; *a >= '0' && *a <= '9'; ++a)
            partA = partA < (uint64(1) << 56) ? partA * 10 + uint64(*a - '0') : partA;
        for (; *b >= '0' && *b <= '9'; ++b)
            partB = partB < (uint64(1) << 56) ? partB * 10 + uint64(*b - '0') : partB;
        if (partA != partB)
            return partA < partB ? -1 : 1;
        while (*a && *a != '.')
            ++a;
        while (*b && *b != '.')
            ++b;
        a += *a == '.';
        b += *b == '.';
    }
    return 0;
}

uint32 NativePluginExtractor::GetSignatureKey(const String& manifestDigest)
{
    return Crc32::Compute(manifestDigest.GetCharCount(), manifestDigest.GetBuffer(), 0) & kSignatureKeyMask;
}

String NativePluginExtractor::GetTrustStore() { return sTrustStore.IsEmpty() ? NativePluginTrust::GetDefaultStorePath() : sTrustStore; }
}
