// The TLS side of an https request. The peer is verified against the system's certificate store (or
// the configured one) and the request's host name, with TLS 1.2 or later; any verification error
// fails the connection.
#include "ClientCore/Network/HTTPRequest.h"

#include "ClientCore/Network/NameLookup.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Only whether inet_pton can parse the text counts; the parsed bytes are dropped. A name such as
// "localhost" fails both parses and is handled as a host name.
bool IsAddressLiteral(const String& host)
{
    uint8 address[16];
    return inet_pton(AF_INET, host.GetBuffer(), address) == 1 || inet_pton(AF_INET6, host.GetBuffer(), address) == 1;
}
}

// Needs a connected iSocket. On failure the context and session stay allocated until the next
// TLSClose, which this method also runs first, so it can be called again.
bool HTTPRequest::TLSHandshake()
{
    TLSClose();
    pTLSContext = SSL_CTX_new(TLS_client_method());
    if (!pTLSContext)
        return false;
    SSL_CTX_set_min_proto_version(pTLSContext, TLS1_2_VERSION);
    SSL_CTX_set_verify(pTLSContext, SSL_VERIFY_PEER, nullptr);
    // SSL_write may take only part of the data, and a write repeated after a would-block may come
    // from another address, as when the Buffer has moved.
    SSL_CTX_set_mode(pTLSContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const bool trusted = oSettings.sCAFile.IsEmpty() ? SSL_CTX_set_default_verify_paths(pTLSContext) == 1
                                                      : SSL_CTX_load_verify_locations(pTLSContext, oSettings.sCAFile.GetBuffer(), nullptr) == 1;
    if (!trusted)
    {
        sConnectionWarning = "SSL connection : no certificate authorities could be loaded.";
        return false;
    }
    pTLSSession = SSL_new(pTLSContext);
    if (!pTLSSession || SSL_set_fd(pTLSSession, iSocket) != 1)
        return false;
    X509_VERIFY_PARAM* verify = SSL_get0_param(pTLSSession);
    // An address is matched against the certificate's IP entries. Server name indication carries
    // host names only, so it is set in the other branch alone.
    if (IsAddressLiteral(sConnectHost))
        X509_VERIFY_PARAM_set1_ip_asc(verify, sConnectHost.GetBuffer());
    else
    {
        SSL_set_tlsext_host_name(pTLSSession, sConnectHost.GetBuffer());
        SSL_set1_host(pTLSSession, sConnectHost.GetBuffer());
    }
    // Computed once, so the timeout bounds the whole handshake and not each wait.
    const uint64 deadline = NameLookup::DeadlineIn(oSettings.iTimeout);
    int result = 0;
    while ((result = SSL_connect(pTLSSession)) != 1)
    {
        const int wanted = SSL_get_error(pTLSSession, result);
        if ((wanted == SSL_ERROR_WANT_READ || wanted == SSL_ERROR_WANT_WRITE) &&
            WaitForSocket(iSocket, wanted == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, oSettings.iCancelEvent))
            continue;
        // The result is still X509_V_OK when no certificate was rejected, so a timeout, a cancel
        // or a reset gets the second text.
        const long verified = SSL_get_verify_result(pTLSSession);
        if (verified != X509_V_OK)
            sConnectionWarning.Format("SSL connection : Certificate can't be verified (error code : %d).", int(verified));
        else
            sConnectionWarning.Format("Failed to create SSL socket (SSL error code : %d, error code : %d).", SSL_get_error(pTLSSession, result),
                                      errno);
        ERR_clear_error();
        return false;
    }
    return true;
}

// Returns the bytes taken, possibly fewer than offered, or -1. bSocketError tells a real failure
// from a would-block.
int32 HTTPRequest::TLSSend(Buffer& buffer)
{
    const int sent = SSL_write(pTLSSession, buffer.GetData(), int(buffer.GetDataSize()));
    if (sent > 0)
        return sent;
    const int error = SSL_get_error(pTLSSession, sent);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        bSocketError = true;
    ERR_clear_error();
    return -1;
}

int32 HTTPRequest::TLSRead(uint8* into, uint32 room)
{
    const int read = SSL_read(pTLSSession, into, int(room > 0x7FFFFFFF ? 0x7FFFFFFF : room));
    if (read > 0)
        return read;
    // SSL_get_error also looks at the thread's error queue, so it must run before the queue is
    // cleared.
    const int error = SSL_get_error(pTLSSession, read);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return kReceiveWouldBlock;
    // Only the closing alert ends a TLS stream; a bare close may be a cut.
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

// Bytes already decrypted inside the session no longer make the socket readable, so polling alone
// would miss them.
bool HTTPRequest::HasPendingTLSData() const { return pTLSSession && SSL_pending(pTLSSession) > 0; }

// Can be called repeatedly, as the pointers are nulled. The closing alert is sent without waiting
// for the peer's, and the socket itself stays open.
void HTTPRequest::TLSClose()
{
    if (pTLSSession)
    {
        SSL_shutdown(pTLSSession);
        SSL_free(pTLSSession);
        pTLSSession = nullptr;
        ERR_clear_error();
    }
    if (pTLSContext)
    {
        SSL_CTX_free(pTLSContext);
        pTLSContext = nullptr;
    }
}
}
