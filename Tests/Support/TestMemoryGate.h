#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// A thread gate whose window a test sets, adding up the bytes it was told of refusals, and an account
// for it that closes with the test.
struct TestGate
{
    uint64 iWindow = 0;
    uint64 iRefused = 0;

    static uint64 Window(void* context) { return static_cast<TestGate*>(context)->iWindow; }
    static void Refused(void* context, uint64 bytes) { static_cast<TestGate*>(context)->iRefused += bytes; }
    static constexpr Memory::ThreadGate kGate{&Window, &Refused};
};

struct TestAccount
{
    MemoryAccount* pAccount = Memory::OpenAccount();
    TestAccount() = default;
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;
    ~TestAccount() { Memory::CloseAccount(pAccount); }
};

// The gate open on the calling thread for a scope.
class OpenTestGate
{
public:
    OpenTestGate(TestGate& gate, const TestAccount& account) : oBefore(Memory::OpenThreadGate(&TestGate::kGate, &gate, account.pAccount)) {}
    ~OpenTestGate() { Memory::CloseThreadGate(oBefore); }
    OpenTestGate(const OpenTestGate&) = delete;
    OpenTestGate& operator=(const OpenTestGate&) = delete;

private:
    Memory::ThreadState oBefore;
};
}
