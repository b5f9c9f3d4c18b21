#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class PakFile;

// Writes out the native plug-ins a pack carries when it opens, so that the loader finds them on disk.
// A plug-in is written only when its manifest's signature block names its files, its certificate
// chains to the trust store and the signature over the manifest, its identifier and those files'
// paths and bytes verifies, and it is not older than the version already written; only the files it
// signs are written, only inside the plug-in folder. Nothing here loads code: the loader
// checks the written folder again before it does.
class NativePluginExtractor
{
public:
    // The signature part after a manifest's end marker.
    struct SignatureBlock
    {
        // The manifest's length up to and including the byte after its end marker: what its digest
        // covers.
        uint64 iSignedTextLength = 0;
        String sCertificate;
        // The pack keys (CRC-32 of the paths) of the signed files, in signing order.
        Array<uint32> aKeys;
        Buffer oSignature;
    };

    // The block kind that lists signed files: its signature covers the manifest's digest, the plug-in
    // identifier and a line feed, then each file's pack path, a line feed and its digest. The older
    // kind, whose signature covered digests only, is refused.
    static constexpr uint32 kSignedFilesKind = 8;
    static constexpr uint32 kPathlessSignedFilesKind = 7;
    // Without a length field a signature has this many bytes (except in the last block).
    static constexpr uint32 kDefaultSignatureLength = 128;
    // Masks the key that scrambles a signature from its sixth byte on; packs made for this engine
    // use the same value.
    static constexpr uint32 kSignatureKeyMask = 0x5AC3E97Bu;
    static constexpr uint32 kSignatureScrambleStart = 5;

    // The pack opening's step (`CoreServices::ExtractNativePlugins`): `pluginFolder` ends as the
    // folder the loader looks in.
    static void Extract(PakFile& pack, bool engineCheck, const String& game, String& pluginFolder);

    // Reads a manifest's certificate and its first block of signed files, the signature as stored.
    // False, with a warning naming what is missing or malformed, for anything else.
    static bool ReadSignatureBlock(const uint8* manifest, uint64 size, SignatureBlock& block);
    // Dotted decimal versions ("1.10.2"), part by part: -1, 0 or 1 as `first` is older, the same or
    // newer.
    [[nodiscard]] static int CompareVersions(const String& first, const String& second);
    // The 4-byte key that scrambles a signature, from the manifest digest text.
    [[nodiscard]] static uint32 GetSignatureKey(const String& manifestDigest);

    // The trust store for plug-ins in packs; empty means the default beside the game.
    static void SetTrustStore(const String& path) { sTrustStore = path; }
    [[nodiscard]] static String GetTrustStore();

    // What the last pack opened for a loader's plug-in folder did with each plug-in it carried, so
    // that the loader can say why one is not there.
    enum Outcome : uint8
    {
        kOutcomeNotPacked,
        kOutcomeExtracted,
        // Extraction is off: its files were only expected.
        kOutcomeExpected,
        kOutcomeRefused
    };
    [[nodiscard]] static Outcome GetOutcome(const String& folder, const String& identifier);
    // The identifiers of the plug-ins it carried, whatever became of them.
    static void GetPacked(const String& folder, Array<String, kMemoryTagMisc>& identifiers);

private:
    // A later pack's word on the same plug-in replaces the earlier one.
    static void NoteOutcome(const String& folder, const String& identifier, Outcome outcome);

    struct PackedPlugin
    {
        String sFolder;
        String sIdentifier;
        Outcome eOutcome;
    };

    static inline String sTrustStore;
    static inline Array<PackedPlugin, kMemoryTagMisc> aOutcomes;
};
}
