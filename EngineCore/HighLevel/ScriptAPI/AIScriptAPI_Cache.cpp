/*
 * Exposes the kernel host's file cache to scripts and plug-ins. The script functions turn their
 * text arguments into Strings and pass them to the host, which does the work and holds the state;
 * the plug-in functions instead take raw variable arrays and move bytes between cache files and
 * the caller's memory. The tables at the end bind these functions to their public names and are
 * gathered into one constant package, which GetInstance returns.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Cache.h"

#include "EngineCore/HighLevel/Scripting/ScriptByteBound.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
namespace CachePackage
{
// The kernel is used without a null test, so these functions may run only while a kernel instance
// exists.
KernelHost& Host() { return Kernel::GetInstance()->GetHost(); }

// With two arguments the header is empty.
void AddFile(ScriptText name, ScriptText uri, ScriptOptional<ScriptText> header)
{
    // The last argument is what separates this from addStreamFile, which makes the same host call
    // with true and no header.
    Host().CacheAddFile(name.ToString(), uri.ToString(), header.bPresent ? header.oValue.ToString() : String(), false);
}
void AddStreamFile(ScriptText name, ScriptText uri) { Host().CacheAddFile(name.ToString(), uri.ToString(), String(), true); }
float GetFileStatus(ScriptText name) { return Host().CacheGetFileStatus(name.ToString()); }
void PauseFileReceiving(ScriptText name) { Host().CachePauseFileReceiving(name.ToString()); }
void ResumeFileReceiving(ScriptText name) { Host().CacheResumeFileReceiving(name.ToString()); }
void CancelFileReceiving(ScriptText name) { Host().CacheCancelFileReceiving(name.ToString()); }
bool SendFile(ScriptText name, ScriptText uri) { return Host().CacheSendFile(name.ToString(), uri.ToString()); }
float GetFileSendStatus(ScriptText name) { return Host().CacheGetFileSendStatus(name.ToString()); }
void RemoveFile(ScriptText name) { Host().CacheRemoveFile(name.ToString()); }
void Empty() { Host().CacheEmpty(); }

ScriptOptional<float> GetFileProperty(ScriptText name, uint32 property)
{
    // The text check comes first, and a refused name never reaches the cache. value is handed out
    // only when the host reports success, so a script can tell a property that is really 0 from
    // one that could not be read.
    float value = 0.0f;
    return Host().AcceptScriptFileText("cache.getFileProperty", name.pText, name.iLength) && Host().CacheGetFileProperty(name.ToString(), property, value)
               ? ScriptOptional<float>{value, true}
               : ScriptOptional<float>{};
}

// The cached file of that name, else the game's own file of that name; "" when neither is read. The
// text must fit in what the script's memory budget has left, beside the Lua string it becomes.
String GetFileContentAsString(ScriptText name)
{
    // The allowance is passed to the read itself, so the limit applies before the text is built.
    // The bytes are added with their explicit size and need no terminating zero. When the check or
    // the read fails, content is still empty.
    String content;
    Buffer bytes;
    if (Host().AcceptScriptFileText("cache.getFileContentAsString", name.pText, name.iLength) &&
        Host().ReadScriptFile("cache.getFileContentAsString", name.ToString(), true, ScriptByteBound::GetAllowance(), bytes))
        content.AddData(bytes.GetDataSize(), reinterpret_cast<const char*>(bytes.GetData()));
    return content;
}

String GetFileHTTPHeader(ScriptText name) { return Host().CacheGetFileHTTPHeader(name.ToString()); }

// Plug-ins only ------------------------------------------------------------------------------------

// The caller's memory, given as a handle-typed input holding its address.
uint8* CallerMemory(const QelX::AIVariable& value)
{
    // A variable of another type gives null, which both callers below take as a failed call.
    return value.iType == QelX::AIVariable::kTypeHandle ? reinterpret_cast<uint8*>(uintptr_t(value.iHandle)) : nullptr;
}

// (file name, memory): copies the whole file into the caller's memory, which holds the size that
// "getFileProperty" with kPropertySize gives.
int CopyFileToMemory(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs)
{
    // The count is tested before any input is looked at, since a plug-in may pass fewer than two.
    // The file is read into a local buffer first, so a failed read leaves the caller's memory
    // untouched. An empty file also reports false, as there is nothing to copy.
    bool copied = false;
    uint8* memory = count >= 2 && inputs[0].iType == QelX::AIVariable::kTypeString ? CallerMemory(inputs[1]) : nullptr;
    Buffer bytes;
    if (memory && inputs[0].pString && Host().ReadScriptFile("cache.copyFileToMemory", String(inputs[0].pString), false, String::kMaxLength - 1, bytes) &&
        bytes.GetDataSize())
    {
        std::memcpy(memory, bytes.GetData(), bytes.GetDataSize());
        copied = true;
    }
    // The output is set on failure too, so the returned count of 1 always matches a filled
    // outputs[0].
    ScriptValues::SetBoolean(outputs[0], copied);
    return 1;
}

// (file name, memory, byte count): stores the bytes as a cache file of that name.
int StoreMemoryAsFile(int count, const QelX::AIVariable* inputs, QelX::AIVariable* outputs)
{
    // The size is taken from the third input only when all the type checks gave a memory address;
    // otherwise it stays 0, and a size of 0 stores nothing.
    bool stored = false;
    const uint8* memory = count >= 3 && inputs[0].iType == QelX::AIVariable::kTypeString && inputs[2].iType == QelX::AIVariable::kTypeNumber
                              ? CallerMemory(inputs[1])
                              : nullptr;
    const uint32 size = memory ? ScriptValues::ToUInt32(inputs[2].fNumber) : 0;
    if (size && inputs[0].pString)
    {
        const String name(inputs[0].pString);
        Buffer buffer;
        // Three steps must succeed in turn: copying the caller's bytes, storing the buffer, and
        // finding the file's status above 0 afterwards. A store the host accepted but whose status
        // is still 0 therefore reports false.
        stored = buffer.AddData(size, memory) && Host().CacheStoreBuffer(name, buffer) && Host().CacheGetFileStatus(name) > 0.0f;
    }
    ScriptValues::SetBoolean(outputs[0], stored);
    return 1;
}

// The values come from KernelHost, so the number a script passes to getFileProperty is the one the
// host compares with.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kPropertyWidth", KernelHost::kPropertyWidth),
                                            ScriptAPINumber("kPropertyHeight", KernelHost::kPropertyHeight),
                                            ScriptAPINumber("kPropertySize", KernelHost::kPropertySize)};

// Each row gives the function, the package and script names, then the names of the results and of
// the arguments. The argument names must stay in the order of the C++ parameters.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&AddFile>("cache", "addFile", "", "sFileName, sFileURI, sOptionalHeader"),
    ScriptAPIRow<&AddStreamFile>("cache", "addStreamFile", "", "sFileName, sFileURI"),
    ScriptAPIRow<&GetFileStatus>("cache", "getFileStatus", "nStatus", "sFileName"),
    ScriptAPIRow<&PauseFileReceiving>("cache", "pauseFileReceiving", "", "sFileName"),
    ScriptAPIRow<&ResumeFileReceiving>("cache", "resumeFileReceiving", "", "sFileName"),
    ScriptAPIRow<&CancelFileReceiving>("cache", "cancelFileReceiving", "", "sFileName"),
    ScriptAPIRow<&SendFile>("cache", "sendFile", "bOK", "sFileName, sFileURI"),
    ScriptAPIRow<&GetFileSendStatus>("cache", "getFileSendStatus", "nStatus", "sFileName"),
    ScriptAPIRow<&RemoveFile>("cache", "removeFile", "", "sFileName"),
    ScriptAPIRow<&Empty>("cache", "empty"),
    ScriptAPIRow<&GetFileProperty>("cache", "getFileProperty", "nValue", "sFileName, kProperty"),
    ScriptAPIRow<&GetFileContentAsString>("cache", "getFileContentAsString", "sContent", "sFileName"),
    ScriptAPIRow<&GetFileHTTPHeader, ScriptRowFaces::kLuaOnly>("cache", "getFileHTTPHeader", "sHTTPHeader", "sFileName")};

// These rows carry no result or argument names because the functions unpack the variable arrays
// themselves.
constexpr ScriptAPIFunction kNativeOnly[] = {ScriptAPIRow<&CopyFileToMemory, ScriptRowFaces::kNativeOnly>("cache", "copyFileToMemory"),
                                             ScriptAPIRow<&StoreMemoryAsFile, ScriptRowFaces::kNativeOnly>("cache", "storeMemoryAsFile")};

// constinit makes the compiler reject any start-up code here, so the package is ready even if
// another file's static initialisation asks for it.
constinit const ScriptAPIPackage oPackage("cache", ScriptAPIPackage::MakeList(kFunctions, kConstants), {}, {},
                                          ScriptAPIPackage::MakeList(kNativeOnly));
}
}

const ScriptAPIPackage& AIScriptAPI_Cache::GetInstance() { return CachePackage::oPackage; }
}
