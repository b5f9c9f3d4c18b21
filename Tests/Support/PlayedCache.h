/*
 * Plays the host's side of the cache for a test. Install registers callbacks that note requests in
 * aRequests and answer from the other fields, which the test sets beforehand. Stored bytes land in
 * aFiles, and the file layer's open callback serves them from there by the same name. The host
 * callbacks reach the cache through their user pointer and the file callback through Current(),
 * both raw addresses, so the object must outlive its installation.
 */
#pragma once

#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/HostCacheCallbacks.h"

#include <map>
#include <string>
#include <vector>

namespace Quorin::EngineCore::Testing
{
// A host cache that the test plays: its files live in a map that the file layer serves, and each
// request it gets is recorded.
// One test's cache at a time.
struct PlayedCache
{
    std::map<std::string, std::string> aFiles;
    // Filled by the test alone; both status callbacks answer -1 for a name that isn't in it.
    std::map<std::string, float> aProgress;
    std::vector<std::string> aRequests;
    // The answer to every send request; sending is only recorded and leaves aFiles as it is.
    bool bSendAccepted = true;
    std::string sHeader;

    // Returns a reference to the pointer, so that Install and Remove can assign through it.
    static PlayedCache*& Current()
    {
        static PlayedCache* current = nullptr;
        return current;
    }
    static PlayedCache& Self(void* user) { return *static_cast<PlayedCache*>(user); }

    void Install(KernelHost& host)
    {
        Current() = this;
        host.SetCacheStoreBufferCallback(
            [](const String& name, const Buffer& buffer, void* user) {
                Self(user).aRequests.push_back(std::string("store ") + name.GetBuffer());
                // The explicit size keeps zero bytes in the data, and storing a name again
                // replaces its earlier content.
                Self(user).aFiles[name.GetBuffer()].assign(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize());
                return true;
            },
            this);
        host.SetCacheSendFileCallback(
            [](const String& name, const String& uri, void* user) {
                Self(user).aRequests.push_back(std::string("send ") + name.GetBuffer() + " " + uri.GetBuffer());
                return Self(user).bSendAccepted;
            },
            this);
        host.SetCacheRemoveFileCallback(
            [](const String& name, void* user) {
                Self(user).aRequests.push_back(std::string("remove ") + name.GetBuffer());
                // erase returns the number of entries removed, so removing an unknown name answers
                // false.
                return Self(user).aFiles.erase(name.GetBuffer()) > 0;
            },
            this);
        host.SetCacheAddFileCallback(
            [](const String& name, const String& uri, const String& header, bool stream, void* user) {
                // Name "a", uri "b" and header "h" with stream set are recorded as "add a b [h]
                // stream". The request is accepted but puts nothing in aFiles, so a test that
                // wants the file to arrive adds it there itself.
                Self(user).aRequests.push_back(std::string("add ") + name.GetBuffer() + " " + uri.GetBuffer() + " [" + header.GetBuffer() + "]" +
                                               (stream ? " stream" : ""));
                return true;
            },
            this);
        host.SetCacheGetFileStatusCallback(
            [](const String& name, void* user) {
                Self(user).aRequests.push_back(std::string("status ") + name.GetBuffer());
                // find rather than operator[], which would insert the name with progress 0 and
                // change later answers.
                const auto found = Self(user).aProgress.find(name.GetBuffer());
                return found == Self(user).aProgress.end() ? -1.0f : found->second;
            },
            this);
        host.SetCacheGetFileSendStatusCallback(
            [](const String& name, void* user) {
                // Reads the same aProgress as the receiving status, but leaves no trace in
                // aRequests.
                const auto found = Self(user).aProgress.find(name.GetBuffer());
                return found == Self(user).aProgress.end() ? -1.0f : found->second;
            },
            this);
        host.SetCachePauseFileReceivingCallback([](const String& name, void* user) { Self(user).aRequests.push_back(std::string("pause ") + name.GetBuffer()); },
                                                this);
        host.SetCacheResumeFileReceivingCallback(
            [](const String& name, void* user) { Self(user).aRequests.push_back(std::string("resume ") + name.GetBuffer()); }, this);
        host.SetCacheGetFileHTTPHeaderCallback(
            [](String& header, const String& name, void* user) {
                Self(user).aRequests.push_back(std::string("header ") + name.GetBuffer());
                header = Self(user).sHeader.c_str();
            },
            this);
        host.SetCacheEmptyCallback(
            [](void* user) {
                Self(user).aRequests.push_back("empty");
                // Only the files go; aProgress keeps its entries.
                Self(user).aFiles.clear();
            },
            this);
        // This callback belongs to File as a whole, not to the host, and is given no user pointer,
        // hence the lookup through Current().
        File::SetOpenFileCallback(
            [](String& path, Buffer& file, float& progress, uint32&, uint32&, void*) {
                const auto found = Current()->aFiles.find(path.GetBuffer());
                if (found == Current()->aFiles.end())
                    return false;
                progress = 1.0f;
                // An empty file still counts as found: the first test short-circuits to true
                // without calling AddData for zero bytes.
                return found->second.empty() || file.AddData(uint32(found->second.size()), found->second.data());
            },
            nullptr);
    }
    static void Remove(KernelHost& host)
    {
        RemoveHostCacheCallbacks(host);
        File::SetOpenFileCallback(nullptr, nullptr);
        // Cleared after the file callback is gone, because that callback dereferences Current()
        // without checking it for null.
        Current() = nullptr;
    }
};

}
