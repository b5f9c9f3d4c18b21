#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheTransferCallbacks.h"
#include "EngineCore/Kernel/KernelHost.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "Tests/Support/CacheTestSupport.h"

#include <string>

namespace Quorin::Testing
{
namespace
{
using namespace EngineCore;

using CacheTemporaryFileTest = CacheTest;

// A temporary file's name, as a document's transfer names it.
String Temporary(const char* name) { return String((std::string(KernelHost::kTemporaryCacheMarker) + "/" + name).c_str()); }

// A file the game stored, removed: a temporary one is nobody's once removed and leaves the table,
// bytes and all; a file of the cache folder stays known as dropped, as removed files do. Either reads
// -1 after. Asking for a temporary file the cache does not hold makes no entry of it.
TEST_F(CacheTemporaryFileTest, ARemovedTemporaryFileGoesWholeAndAskingForOneLeavesNothing)
{
    Buffer bytes;
    ASSERT_TRUE(bytes.AddData(5, "bytes"));
    const struct
    {
        String sName;
        bool bStaysKnown;
    } cases[] = {{Temporary("0x10.xml"), false}, {String("Kept.xml"), true}, {Temporary("0x20.xml"), false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sName.GetBuffer());
        ASSERT_TRUE(pManager->StoreBuffer(c.sName, bytes));
        EXPECT_TRUE(pManager->RemoveFile(c.sName));
        EXPECT_EQ(pManager->Find(c.sName) != nullptr, c.bStaysKnown);
        EXPECT_EQ(pManager->GetProgress(c.sName, true), -1.0f);
        EXPECT_EQ(pManager->Find(c.sName) != nullptr, c.bStaysKnown);
        EXPECT_EQ(pManager->RemoveFile(c.sName), c.bStaysKnown);
    }
    EXPECT_EQ(pManager->GetProgress(Temporary("0x30.xml"), true), -1.0f);
    EXPECT_EQ(pManager->Find(Temporary("0x30.xml")), nullptr);
    EXPECT_EQ(pManager->GetStoredSize(), 0u);
}

// A transfer into a file kept in memory that fails (cut, refused, answered in error) keeps none of the
// bytes that came before: nobody is served them, and the file reads failed (-2) until it is asked for
// again. Nothing that came, and an empty body, end the same way.
TEST_F(CacheTemporaryFileTest, AFailedTransferKeepsNoneOfItsBytesAndReadsFailed)
{
    using Callbacks = ClientCore::CacheTransferCallbacks;
    const std::string part(3 * ClientCore::CacheFileEntry::kBufferWindow / 2, 'x');
    for (const uint32 before : {uint32(part.size()), 1u, 0u})
    {
        SCOPED_TRACE(before);
        const String name = Temporary("0x40.xml");
        ASSERT_TRUE(pManager->StoreBuffer(name, Buffer()));
        ClientCore::CacheFileEntry* entry = pManager->Find(name);
        ASSERT_NE(entry, nullptr);
        if (before)
        {
            EXPECT_GT(Callbacks::OnDownloadData(reinterpret_cast<const uint8*>(part.data()), int32(before), 2 * uint32(part.size()), false, String(),
                                                entry, pManager),
                      0);
        }
        EXPECT_EQ(entry->GetBufferedSize(), before);
        EXPECT_EQ(Callbacks::OnDownloadData(nullptr, -2, 0, true, String("HTTP/1.0 500 Internal Server Error\r\n\r\n"), entry, pManager),
                  Callbacks::kAnswerFailed);
        EXPECT_EQ(entry->GetBufferCount(), 0u);
        EXPECT_EQ(pManager->GetProgress(name, true), -2.0f);
        EXPECT_TRUE(pManager->RemoveFile(name));
    }
}
}
}
