#pragma once

#include "ClientCore/Network/CacheTransfers.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quorin::Testing
{
// A transfer source that plays scripted responses on a worker thread of its own, the way the HTTP
// connection manager calls its clients (the cache, the game manager): chunks with the response
// header, pauses while the pause query holds or the callback asks for it, failures, and
// cancellation. Every request is recorded.
class ScriptedTransfers : public ClientCore::CacheTransfers
{
public:
    struct Step
    {
        std::string sBytes;
        // -2 reports a failure with the header as its error text.
        bool bFail = false;
    };
    struct Script
    {
        std::string sHeader;
        uint32 iTotal = 0;
        std::vector<Step> aSteps;
    };
    // A request as it was made: "GET", "POST" (the post data at the time) or "FILE" (the content).
    struct Request
    {
        std::string sKind;
        std::string sURL;
        std::string sCookie;
        std::string sBody;
        std::string sFileName;
        Callbacks oCallbacks;
    };

    ScriptedTransfers() : oWorker([this] { Run(); }) {}
    ~ScriptedTransfers() override
    {
        {
            std::lock_guard<std::mutex> lock(oMutex);
            bStop = true;
        }
        oWake.notify_all();
        oWorker.join();
    }

    // The response a later request of `url` gets.
    void Serve(const std::string& url, const Script& script)
    {
        std::lock_guard<std::mutex> lock(oMutex);
        aScripts[url] = script;
    }
    // Holds the worker before each step until `Release` (step-by-step tests).
    void SetGated(bool gated) { bGated.store(gated); }
    void Release(int steps)
    {
        {
            std::lock_guard<std::mutex> lock(oMutex);
            iCredits += steps;
        }
        oWake.notify_all();
    }
    // Requests finished (done, failed or cancelled).
    int GetFinishedCount()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return iFinished;
    }
    int GetRequestCount()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return int(aRequests.size());
    }
    // Until `count` requests have finished; false if they never do.
    bool WaitForFinished(int count)
    {
        std::unique_lock<std::mutex> lock(oMutex);
        return oIdle.wait_for(lock, std::chrono::seconds(20), [&] { return iFinished >= count; });
    }
    // The answers the data callback gave, in order.
    std::vector<int32> GetAnswers()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return aAnswers;
    }
    std::vector<Request> GetRequests()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return aRequests;
    }
    std::vector<Request> GetUploads()
    {
        std::vector<Request> uploads;
        for (const Request& request : GetRequests())
            if (request.sKind == "FILE")
                uploads.push_back(request);
        return uploads;
    }
    std::string GetPostData()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return sPostData;
    }
    bool bFinishNotification = false;
    bool bAllowLocalCopy = false;

    bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override
    {
        return Queue({"GET", url.GetBuffer(), cookie.GetBuffer(), "", "", callbacks});
    }
    // The post data goes with the request and is emptied, as the connection manager does.
    bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override
    {
        std::string body;
        {
            std::lock_guard<std::mutex> lock(oMutex);
            body.swap(sPostData);
        }
        return Queue({"POST", url.GetBuffer(), cookie.GetBuffer(), body, "", callbacks});
    }
    // Unless a response was scripted, an upload is answered with as many bytes as it sent.
    bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                               const EngineCore::String& fileName, const Callbacks& callbacks) override
    {
        const std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetDataSize());
        {
            std::lock_guard<std::mutex> lock(oMutex);
            if (!aScripts.count(url.GetBuffer()))
                aScripts[url.GetBuffer()].aSteps.push_back({std::string(bytes.size(), 'u')});
        }
        return Queue({"FILE", url.GetBuffer(), cookie.GetBuffer(), bytes, fileName.GetBuffer(), callbacks});
    }
    void ClearPostData() override
    {
        std::lock_guard<std::mutex> lock(oMutex);
        sPostData.clear();
    }
    void AddPostData(const EngineCore::String& text) override
    {
        std::lock_guard<std::mutex> lock(oMutex);
        sPostData += text.GetBuffer();
    }
    void AddPostBinaryValue(const EngineCore::String& name, const EngineCore::Buffer& data, uint32 size) override
    {
        std::lock_guard<std::mutex> lock(oMutex);
        if (!sPostData.empty())
            sPostData += "&";
        sPostData += std::string(name.GetBuffer()) + "=" + std::string(reinterpret_cast<const char*>(data.GetData()), size);
    }
    void CancelRequestsFor(void* owner) override { Drop([owner](const Playing& request) { return request.oCallbacks.pDataUser1 == owner; }); }
    void Reset(bool) override { Drop([](const Playing&) { return true; }); }
    bool GetFinishNotification() const override { return bFinishNotification; }
    void ResolveURL(EngineCore::String& url, const EngineCore::String& path) override { url = path; }
    bool GetAllowLocalCopy() const override { return bAllowLocalCopy; }

private:
    struct Playing
    {
        std::string sURL;
        Callbacks oCallbacks;
        Script oScript;
    };

    bool Queue(const Request& request)
    {
        {
            std::lock_guard<std::mutex> lock(oMutex);
            const auto found = aScripts.find(request.sURL);
            aPending.push_back({request.sURL, request.oCallbacks, found == aScripts.end() ? Script() : found->second});
            aRequests.push_back(request);
        }
        oWake.notify_all();
        return true;
    }

    template <typename Predicate>
    void Drop(Predicate matches)
    {
        std::unique_lock<std::mutex> lock(oMutex);
        for (auto it = aPending.begin(); it != aPending.end();)
            it = matches(*it) ? (++iFinished, aPending.erase(it)) : it + 1;
        if (bRunning && matches(oCurrent))
        {
            bCancelCurrent = true;
            bCancelCurrentAtomic.store(true);
            oWake.notify_all();
            // Until the running request has let go of its user data.
            oIdle.wait(lock, [this] { return !bRunning; });
        }
    }

    // Waits for a gate credit, a stop or a cancel; false when the request must end.
    bool WaitForTurn(std::unique_lock<std::mutex>& lock)
    {
        oWake.wait(lock, [this] { return bStop || bCancelCurrent || !bGated.load() || iCredits > 0; });
        if (bStop || bCancelCurrent)
            return false;
        if (bGated.load())
            --iCredits;
        return true;
    }

    bool Query(QueryCallback query, void* user1, void* user2) { return query && query(user1, user2); }

    void Play(std::unique_lock<std::mutex>& lock)
    {
        const Callbacks& c = oCurrent.oCallbacks;
        const Script& script = oCurrent.oScript;
        uint32 delivered = 0;
        for (size_t i = 0; i < script.aSteps.size(); ++i)
        {
            if (!WaitForTurn(lock))
                return;
            const Step& step = script.aSteps[i];
            lock.unlock();
            int32 answer = 0;
            // A request made without a data callback has nobody to answer.
            if (!c.pfnData || Query(c.pfnCancel, c.pCancelUser1, c.pCancelUser2))
                answer = 0;
            else
            {
                // A paused request polls until it may go on.
                while (Query(c.pfnPause, c.pPauseUser1, c.pPauseUser2) && !bCancelCurrentAtomic.load())
                    std::this_thread::yield();
                if (bCancelCurrentAtomic.load())
                {
                    lock.lock();
                    return;
                }
                const EngineCore::String header(i == 0 || step.bFail ? script.sHeader.c_str() : "");
                delivered += uint32(step.sBytes.size());
                const bool last = i + 1 == script.aSteps.size();
                answer = step.bFail ? c.pfnData(nullptr, -2, 0, true, header, c.pDataUser1, c.pDataUser2)
                                    : c.pfnData(reinterpret_cast<const uint8*>(step.sBytes.data()), int32(step.sBytes.size()),
                                                script.iTotal ? script.iTotal : delivered, last, header, c.pDataUser1, c.pDataUser2);
            }
            lock.lock();
            aAnswers.push_back(answer);
            if (answer == 0 || answer == -2)
                return;
        }
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(oMutex);
        for (;;)
        {
            oWake.wait(lock, [this] { return bStop || !aPending.empty(); });
            if (bStop)
                return;
            oCurrent = aPending.front();
            aPending.pop_front();
            bRunning = true;
            bCancelCurrent = false;
            bCancelCurrentAtomic.store(false);
            Play(lock);
            bRunning = false;
            bCancelCurrent = false;
            ++iFinished;
            oIdle.notify_all();
        }
    }

    std::mutex oMutex;
    std::condition_variable oWake;
    std::condition_variable oIdle;
    std::map<std::string, Script> aScripts;
    std::deque<Playing> aPending;
    Playing oCurrent;
    bool bRunning = false;
    bool bCancelCurrent = false;
    std::atomic<bool> bCancelCurrentAtomic{false};
    bool bStop = false;
    std::atomic<bool> bGated{false};
    int iCredits = 0;
    int iFinished = 0;
    std::vector<Request> aRequests;
    std::vector<int32> aAnswers;
    std::string sPostData;
    std::thread oWorker;
};
}
