/*
 * Answers the engine's questions about a Linux host: system and processor facts, user folders, a
 * lasting device identifier and the clipboard. System facts are read once, on first use, and
 * served from one shared record. Folders come from the environment first, then from the user's
 * configuration where it applies, then from the home directory. The identifier is a digest of a
 * random identity kept in the user data folder, and is cached after the first success. Clipboard
 * calls go to functions that the host registers beforehand.
 */
#include "EngineCore/LowLevel/Core/FolderWriter.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/MD5.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/System.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kTextSize = 256;
// Mixed into the identity before the digest, so the identifier is the engine's own.
constexpr char kIdentifierPrefix[] = "Qel5:";
constexpr const char* kIdentifierFolder = "Quorin";
constexpr const char* kIdentifierFile = "DeviceIdentifier";
constexpr uint32 kIdentitySize = 32;

struct HostTexts
{
    char aOSName[kTextSize] = {};
    char aOSRelease[kTextSize] = {};
    char aModel[kTextSize] = {};
    char aName[kTextSize] = {};
    char aProcessor[kTextSize] = {};
    uint32 iProcessorSpeed = 0;
    uint32 iMemory = 0;
};

// Cuts longer text to 255 characters and always ends it with a null.
void Copy(char (&to)[kTextSize], const char* from) { std::snprintf(to, kTextSize, "%s", from); }

// The value of the first "key : value" line of a /proc file whose key is `key`; false when none.
bool ReadProcValue(const char* path, const char* key, char (&value)[kTextSize])
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[512];
    bool found = false;
    const size_t keyLength = std::strlen(key);
    while (!found && std::fgets(line, sizeof line, file))
    {
        // A prefix match is not enough: after the key only blanks may come before the colon, so
        // the key "model" does not match a "model name" line.
        if (std::strncmp(line, key, keyLength) != 0)
            continue;
        const char* rest = line + keyLength;
        while (*rest == ' ' || *rest == '\t')
            ++rest;
        if (*rest != ':')
            continue;
        ++rest;
        while (*rest == ' ' || *rest == '\t')
            ++rest;
        Copy(value, rest);
        // `fgets` keeps the line's end, which is cut off here.
        value[std::strcspn(value, "\r\n")] = 0;
        found = true;
    }
    std::fclose(file);
    return found;
}

const HostTexts& Texts()
{
    // Built by the first caller and kept for the whole run, so the pointers handed out from it
    // stay valid.
    static const HostTexts texts = [] {
        HostTexts read;
        utsname names;
        // When this fails, the four texts stay empty rather than undefined.
        if (uname(&names) == 0)
        {
            Copy(read.aOSName, names.sysname);
            Copy(read.aOSRelease, names.release);
            Copy(read.aModel, names.machine);
            Copy(read.aName, names.nodename);
        }
        char value[kTextSize];
        // x86 names its processor "model name"; ARM boards "Hardware" or "Processor".
        if (ReadProcValue("/proc/cpuinfo", "model name", value) || ReadProcValue("/proc/cpuinfo", "Hardware", value) ||
            ReadProcValue("/proc/cpuinfo", "Processor", value))
            Copy(read.aProcessor, value);
        else
            Copy(read.aProcessor, "Unknown");
        // The rated speed where the kernel knows it; the current one moves with the load.
        if (std::FILE* rated = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r"))
        {
            unsigned long kilohertz = 0;
            // Kilohertz to megahertz: 3600000 becomes 3600.
            if (std::fscanf(rated, "%lu", &kilohertz) == 1)
                read.iProcessorSpeed = uint32(kilohertz / 1000);
            std::fclose(rated);
        }
        // Reached when the rated speed is missing or unreadable. Adding 0.5 rounds to the nearest:
        // 2399.6 becomes 2400.
        if (!read.iProcessorSpeed && ReadProcValue("/proc/cpuinfo", "cpu MHz", value))
            read.iProcessorSpeed = uint32(std::strtod(value, nullptr) + 0.5);
        // The value looks like "16384000 kB"; parsing stops at the blank, and dividing by 1024
        // gives 16000 MiB.
        if (ReadProcValue("/proc/meminfo", "MemTotal", value))
            read.iMemory = uint32(std::strtoull(value, nullptr, 10) / 1024);
        return read;
    }();
    return texts;
}

// An absolute folder from the environment variable, else HOME followed by `fallback`.
bool FolderFromEnvironment(const char* variable, const char* fallback, String& folder)
{
    const char* value = std::getenv(variable);
    // A relative path counts as unset, so the fallback applies.
    if (value && value[0] == '/')
    {
        folder = value;
        return true;
    }
    if (!System::GetHomeDirectory(folder))
        return false;
    folder += fallback;
    return true;
}

// The folder a "user-dirs.dirs" line names for `key` ("XDG_DOCUMENTS_DIR"): "$HOME/..." or an
// absolute path, in double quotes.
bool FolderFromUserDirs(const char* key, String& folder)
{
    String file;
    if (!FolderFromEnvironment("XDG_CONFIG_HOME", "/.config", file))
        return false;
    file += "/user-dirs.dirs";
    std::FILE* stream = std::fopen(file.GetBuffer(), "r");
    if (!stream)
        return false;
    char line[1024];
    const size_t keyLength = std::strlen(key);
    bool found = false;
    while (!found && std::fgets(line, sizeof line, stream))
    {
        // The key has to start the line and be followed directly by an equals sign and a quote,
        // which also passes over lines commented out with "#".
        if (std::strncmp(line, key, keyLength) != 0 || std::strncmp(line + keyLength, "=\"", 2) != 0)
            continue;
        char* value = line + keyLength + 2;
        char* end = std::strchr(value, '"');
        if (!end)
            continue;
        *end = 0;
        String home;
        // Without a home directory such a line falls through to the next test, fails it because it
        // starts with "$", and the search goes on.
        if (std::strncmp(value, "$HOME/", 6) == 0 && System::GetHomeDirectory(home))
        {
            folder = home;
            // Skips "$HOME" but keeps its slash: "$HOME/Documents" adds "/Documents" to the home
            // directory.
            folder += value + 5;
            found = true;
        }
        else if (value[0] == '/')
        {
            folder = value;
            found = true;
        }
    }
    std::fclose(stream);
    return found;
}

// Tries the environment variable, then the user's configured folder, then `fallback` under the
// home directory.
bool UserFolder(const char* key, const char* fallback, String& folder)
{
    const char* value = std::getenv(key);
    if (value && value[0] == '/')
    {
        folder = value;
        return true;
    }
    return FolderFromUserDirs(key, folder) || FolderFromEnvironment("", fallback, folder);
}

// An empty first character means that the identifier has not been worked out yet.
char gIdentifier[MD5::kHexSize] = {};

// What the host registered; while a function is null, the matching clipboard call answers false.
struct Clipboard
{
    System::SetClipboardFunction pfnSet = nullptr;
    System::GetClipboardFunction pfnGet = nullptr;
    void* pUserData = nullptr;
} gClipboard;

// The stored identity when the file holds one of the expected length in hexadecimal digits.
bool ReadIdentity(const String& path, char (&identity)[kIdentitySize + 1])
{
    std::FILE* file = std::fopen(path.GetBuffer(), "rb");
    if (!file)
        return false;
    // Asks for one byte more than an identity has, so that a longer file gives 33 and is refused
    // instead of being cut to fit.
    const size_t count = std::fread(identity, 1, kIdentitySize + 1, file);
    std::fclose(file);
    if (count != kIdentitySize)
        return false;
    identity[kIdentitySize] = 0;
    for (uint32 i = 0; i < kIdentitySize; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(identity[i])))
            return false;
    return true;
}

// A fresh random identity as hexadecimal digits.
bool MakeIdentity(char (&identity)[kIdentitySize + 1])
{
    uint8 bytes[kIdentitySize / 2];
    // A short read counts as failure, so no identity is built from partly unset bytes.
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return false;
    // Each write puts two digits and a null, which the next write covers; the last null lands at
    // index 32, the end of the buffer.
    for (uint32 i = 0; i < sizeof bytes; ++i)
        std::snprintf(identity + 2 * i, 3, "%02x", bytes[i]);
    return true;
}
}

const char* System::GetOSName() { return Texts().aOSName; }

const char* System::GetOSRelease() { return Texts().aOSRelease; }

bool System::GetOSVersion(uint32& major, uint32& minor, uint32& patch) { return ParseOSVersion(GetOSRelease(), major, minor, patch); }

bool System::ParseOSVersion(const char* release, uint32& major, uint32& minor, uint32& patch)
{
    // Parts that are not reached stay 0: "6.5.0-14" gives 6, 5, 0 and "5.15" gives 5, 15, 0.
    uint32* parts[] = {&major, &minor, &patch};
    for (uint32* part : parts)
        *part = 0;
    const char* cursor = release;
    for (uint32 i = 0; i < 3; ++i)
    {
        // Fails only when the first part has no digit; "6.x" is accepted as 6, 0, 0.
        if (!std::isdigit(static_cast<unsigned char>(*cursor)))
            return i > 0;
        uint64 value = 0;
        while (std::isdigit(static_cast<unsigned char>(*cursor)))
        {
            value = value * 10 + uint64(*cursor++ - '0');
            // Clamping after every digit also keeps the 64-bit value from overflowing, however
            // many digits follow.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
        }
        *parts[i] = uint32(value);
        if (*cursor != '.')
            return true;
        ++cursor;
    }
    return true;
}

const char* System::GetDeviceModel() { return Texts().aModel; }

const char* System::GetDeviceName() { return Texts().aName; }

const char* System::GetProcessorName() { return Texts().aProcessor; }

uint32 System::GetProcessorSpeed() { return Texts().iProcessorSpeed; }

uint32 System::GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // `sysconf` answers -1 on failure; callers get at least 1.
    return count > 0 ? uint32(count) : 1;
}

uint32 System::GetSystemMemorySize() { return Texts().iMemory; }

bool System::GetHomeDirectory(String& folder)
{
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return false;
    folder = home;
    return true;
}

bool System::GetDocumentsDirectory(String& folder) { return UserFolder("XDG_DOCUMENTS_DIR", "/Documents", folder); }

bool System::GetPicturesDirectory(String& folder) { return UserFolder("XDG_PICTURES_DIR", "/Pictures", folder); }

bool System::GetUserDataFolder(String& folder) { return FolderFromEnvironment("XDG_DATA_HOME", "/.local/share", folder); }

const char* System::GetDeviceUniqueIdentifier()
{
    if (gIdentifier[0])
        return gIdentifier;
    char identity[kIdentitySize + 1] = {};
    String folder;
    // Tells whether a folder was found, not whether an identity is in it.
    const bool stored = GetUserDataFolder(folder);
    folder += "/";
    folder += kIdentifierFolder;
    String path(folder);
    path += "/";
    path += kIdentifierFile;
    if (!stored || !ReadIdentity(path, identity))
    {
        // Without random bytes the answer is an empty string, and the next call tries again.
        if (!MakeIdentity(identity))
            return gIdentifier;
        if (!stored || !FolderWriter::WriteFile(folder, String(kIdentifierFile), reinterpret_cast<const uint8*>(identity), kIdentitySize))
            Log::Warning(LogCategory::kNone, "Device identifier: cannot store it, it lasts for this run only");
    }
    // Stored and fresh identities take the same path here, so a later run that reads the file back
    // gets the same identifier.
    String text(kIdentifierPrefix);
    text += identity;
    std::snprintf(gIdentifier, sizeof gIdentifier, "%s", MD5::Compute(text).GetBuffer());
    return gIdentifier;
}

// Clears only the cache; the stored identity remains, and the next call reads it again. Pointers
// returned earlier refer to this same buffer and now show an empty string.
void System::ForgetDeviceUniqueIdentifier() { gIdentifier[0] = 0; }

void System::SetClipboardHost(SetClipboardFunction set, GetClipboardFunction get, void* userData) { gClipboard = {set, get, userData}; }

bool System::SetClipboardText(const String& text)
{
    if (!gClipboard.pfnSet)
        return false;
    // Empty text succeeds without reaching the host, so it leaves the clipboard as it was.
    return text.IsEmpty() || gClipboard.pfnSet(text.GetBuffer(), gClipboard.pUserData);
}

bool System::GetClipboardText(String& text)
{
    // Emptied first, so the caller's old text does not survive a missing host function. An empty
    // clipboard answers false too.
    text.Empty();
    return gClipboard.pfnGet && gClipboard.pfnGet(text, gClipboard.pUserData) && !text.IsEmpty();
}
}
