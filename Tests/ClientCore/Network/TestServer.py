#!/usr/bin/env python3
"""The HTTP peer of the network tests, on 127.0.0.1 and a port of its own choosing.

  TestServer.py http               an HTTP/1.0 server (see the paths below)
  TestServer.py https CERT KEY     the same over TLS; like many servers it closes without the TLS
                                   closing alert
  TestServer.py tlsclose CERT KEY  answers every GET over TLS with payload(size) (?size=, 1000 by
                                   default) and no length, its closing alert in the same write as the
                                   last bytes; the connection then stays open until the client closes
  TestServer.py socks TARGET_PORT  a SOCKS4 proxy that connects every request to TARGET_PORT on
                                   127.0.0.1 (a request for port 9 is denied)

Prints "READY <port>" once it listens, then serves until killed.
"""
import os
import random
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


# The byte pattern repeats every 251 bytes: large bodies are made by repeating one period.
PERIOD = bytes((i * 7 + 3) % 251 for i in range(251))


def payload(size):
    return (PERIOD * (size // 251 + 1))[:size]


# Texts that POST /store?key=K kept (the raw form value "KXContent=..." without its name), for
# GET /fetch?key=K; GET or POST /text?body=B answers B itself; POST /configuration?size=S answers a
# network configuration of S bytes.
STORED = {}
STORED_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def query(self):
        parts = urllib.parse.urlsplit(self.path)
        return parts.path, dict(urllib.parse.parse_qsl(parts.query))

    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path, args = self.query()
        if path == "/file":
            data = payload(int(args.get("size", "1000")))
            start = 0
            ranged = self.headers.get("Range", "")
            if ranged.startswith("bytes=") and ranged.endswith("-"):
                start = int(ranged[6:-1])
            if start:
                self.reply(206, data[start:], [("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))])
            else:
                self.reply(200, data)
        elif path.startswith("/files/"):
            # A file of the folder the server runs in, by its plain name.
            name = path[len("/files/"):]
            if "/" in name or name.startswith(".") or not os.path.isfile(name):
                self.reply(404, b"not found")
            else:
                with open(name, "rb") as source:
                    self.reply(200, source.read())
        elif path == "/overlong":
            # More bytes than the announced length, in pieces of random sizes and pace (by the seed).
            size, extra = int(args.get("size", "1000")), int(args.get("extra", "100"))
            pick = random.Random(int(args.get("seed", "0")))
            data = payload(size + extra)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            at = 0
            try:
                while at < len(data):
                    step = pick.randint(1, max(1, len(data) // 3))
                    self.wfile.write(data[at:at + step])
                    self.wfile.flush()
                    at += step
                    time.sleep(pick.choice((0, 0, 0.002)))
            except ConnectionError:
                pass  # the client took its length and closed
        elif path == "/endless":
            # A body without length or end: blocks until the client gives up.
            self.send_response(200)
            self.end_headers()
            block = payload(65536)
            try:
                while True:
                    self.wfile.write(block)
            except (ConnectionError, OSError):
                pass
        elif path == "/nolength":
            self.reply(200, payload(int(args.get("size", "1000"))), length=False)
        elif path == "/status":
            if "delay" in args:
                # The header at once, the body after a pause.
                self.send_response(int(args["code"]))
                self.send_header("Content-Length", "11")
                self.end_headers()
                self.wfile.flush()
                time.sleep(float(args["delay"]))
                self.wfile.write(b"status page")
                return
            self.reply(int(args["code"]), b"status page")
        elif path == "/redirect":
            self.reply(int(args.get("code", "302")), b"", [("Location", args["to"])] +
                       ([("Set-Cookie", args["cookie"])] if "cookie" in args else []))
        elif path == "/loop":
            self.reply(302, b"", [("Location", "/loop")])
        elif path == "/setcookie":
            self.reply(200, b"set", [("Set-Cookie", value) for value in args["c"].split("|")])
        elif path == "/longheader":
            # Filler lines of about `size` bytes in all before the header's end.
            line = "X-Filler: " + "a" * 88 + "\r\n"
            self.send_response(200)
            self.send_header("Content-Length", "5")
            self.flush_headers()
            try:
                for _ in range(int(args["size"]) // len(line)):
                    self.wfile.write(line.encode())
                self.wfile.write(b"\r\nhello")
            except ConnectionError:
                pass  # the client gave up on a header past its cap
        elif path == "/chunked":
            self.chunked(args.get("kind", "good"), int(args.get("size", "1000")))
        elif path == "/headers":
            self.reply(200, str(self.headers).encode())
        elif path == "/text":
            self.reply(200, args.get("body", "").encode(), [("Content-Type", "text/xml")])
        elif path == "/document":
            # An XML document of `size` bytes: one element and its text.
            self.reply(200, b"<d>" + b"x" * max(0, int(args.get("size", "1000")) - 7) + b"</d>", [("Content-Type", "text/xml")])
        elif path == "/fetch":
            with STORED_LOCK:
                body = STORED.get(args.get("key", ""))
            if body is None:
                self.reply(404, b"not found")
            else:
                self.reply(200, body, [("Content-Type", "text/xml")])
        elif path == "/close":
            pass  # no answer: the connection just closes
        elif path == "/silent":
            time.sleep(float(args.get("seconds", "10")))
        elif path == "/trickle":
            # payload(size), `step` bytes every `delay` seconds, the header and the first step in one
            # write; a Range gets the rest from its start (206), trickled the same way.
            size, step, delay = int(args.get("size", "1000")), int(args.get("step", "100")), float(args.get("delay", "0.1"))
            data = payload(size)
            start = 0
            ranged = self.headers.get("Range", "")
            if ranged.startswith("bytes=") and ranged.endswith("-"):
                start = min(int(ranged[6:-1]), size)
            head = "HTTP/1.0 %s\r\nContent-Length: %d\r\n" % ("206 Partial Content" if start else "200 OK", size - start)
            if start:
                head += "Content-Range: bytes %d-%d/%d\r\n" % (start, size - 1, size)
            at = start + step
            try:
                self.wfile.write((head + "\r\n").encode() + data[start:at])
                while at < size:
                    time.sleep(delay)
                    self.wfile.write(data[at:at + step])
                    at += step
            except ConnectionError:
                pass  # the client paused or gave up
        elif path == "/stall":
            # The header and part of the body, then nothing more; a resumed request gets the rest.
            ranged = self.headers.get("Range", "")
            if ranged.startswith("bytes=") and ranged.endswith("-"):
                start = int(ranged[6:-1])
                if "norange" in args:
                    self.reply(200, payload(1000))
                else:
                    self.reply(206, payload(1000)[start:])
                return
            self.send_response(200)
            if "nolength" not in args:
                self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(payload(10))
            self.wfile.flush()
            time.sleep(float(args.get("seconds", "10")))
        else:
            self.reply(404, b"not found")

    def chunked(self, kind, size):
        """An HTTP/1.1 answer in chunks of growing sizes (one with an extension) and a trailer;
        "truncated" closes halfway, "oversize" announces a chunk past 32 bits and holds the
        connection, "badhex" has a size that is no number, "short" closes inside a chunk that
        announced more than it sent, "long" sends more data than its chunk announced."""
        self.protocol_version = "HTTP/1.1"
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        # A length beside chunks is not to be read.
        self.send_header("Content-Length", "5")
        self.send_header("Connection", "close")
        self.end_headers()
        if kind == "oversize":
            self.wfile.write(b"FFFFFFFFFFFF\r\nabc")
            self.wfile.flush()
            time.sleep(10)
            return
        if kind == "badhex":
            self.wfile.write(b"4\r\nabcd\r\nzz\r\nab\r\n0\r\n\r\n")
            return
        if kind == "short":
            self.wfile.write(b"4\r\nabcd\r\n10\r\nabc")
            return
        if kind == "long":
            self.wfile.write(b"4\r\nabcdEXTRA\r\n0\r\n\r\n")
            return
        data = payload(size)
        pieces = []
        at, step = 0, 1
        while at < len(data):
            piece = data[at:at + step]
            at += len(piece)
            pieces.append(b"%x%s\r\n%s\r\n" % (len(piece), b";name=value" if step == 8 else b"", piece))
            step = step * 7 + 1 if step < 60000 else 1
        if kind == "truncated":
            pieces = pieces[:len(pieces) // 2]
        else:
            pieces.append(b"0\r\nX-Trailer: 1\r\n\r\n")
        for piece in pieces:
            self.wfile.write(piece)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        path, _ = self.query()
        if path == "/store":
            _, args = self.query()
            prefix = b"KXContent="
            with STORED_LOCK:
                STORED[args.get("key", "")] = body[len(prefix):] if body.startswith(prefix) else body
            self.reply(200, b"stored")
            return
        if path == "/text":
            _, args = self.query()
            self.reply(200, args.get("body", "").encode(), [("Content-Type", "text/xml")])
            return
        if path == "/redirect":
            _, args = self.query()
            self.reply(int(args.get("code", "307")), b"", [("Location", args["to"])])
            return
        if path == "/configuration":
            # A network configuration of exactly `size` bytes naming the local user 42, padded with
            # sibling elements.
            _, args = self.query()
            head, tail = b'<C><U><L idu="42"/></U>', b"</C>"
            padding = int(args["size"]) - len(head) - len(tail)
            self.reply(200, head + b"<x/>" * (padding // 4) + b" " * (padding % 4) + tail)
            return
        echo = ("%s %s\n%s" % (self.command, self.path, str(self.headers))).encode() + body
        self.reply(200, echo)


def complete(request):
    """A SOCKS4 request up to its user ID's end, and the host name's end in the 0.0.0.x form."""
    if len(request) < 9:
        return False
    end = request.find(b"\0", 8)
    if end < 0:
        return False
    if request[4:7] == b"\0\0\0" and request[7] != 0:
        return request.find(b"\0", end + 1) >= 0
    return True


class SocksHandler(socketserver.BaseRequestHandler):
    def handle(self):
        client = self.request
        request = b""
        while not complete(request):
            chunk = client.recv(512)
            if not chunk:
                return
            request += chunk
        port = request[2] * 256 + request[3]
        if port == 9:
            client.sendall(b"\0\x5b\0\0\0\0\0\0")
            return
        upstream = socket.create_connection(("127.0.0.1", self.server.target_port))
        client.sendall(b"\0\x5a\0\0\0\0\0\0")

        def pump(source, sink):
            try:
                while True:
                    data = source.recv(65536)
                    if not data:
                        break
                    sink.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    sink.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        other = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        other.start()
        pump(client, upstream)
        other.join()


class SocksServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve_closing_alert(connection, context):
    """One TLS exchange through memory buffers, so that the last body bytes and the closing alert
    leave in one write."""
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)

    def pump():
        pending = outgoing.read()
        if pending:
            connection.sendall(pending)
        received = connection.recv(65536)
        if not received:
            raise ConnectionError
        incoming.write(received)

    try:
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                pump()
        request = b""
        while b"\r\n\r\n" not in request:
            try:
                request += tls.read(65536)
            except ssl.SSLWantReadError:
                pump()
        query = urllib.parse.urlsplit(request.split(b" ")[1].decode()).query
        size = int(dict(urllib.parse.parse_qsl(query)).get("size", "1000"))
        tls.write(b"HTTP/1.0 200 OK\r\n\r\n" + payload(size))
        try:
            tls.unwrap()
        except ssl.SSLWantReadError:
            pass  # the client's alert is not awaited here
        connection.sendall(outgoing.read())
        connection.settimeout(60)
        while connection.recv(65536):
            pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        connection.close()


def main():
    if sys.argv[1] == "tlsclose":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        listener = socket.create_server(("127.0.0.1", 0))
        print("READY %d" % listener.getsockname()[1], flush=True)
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=serve_closing_alert, args=(connection, context), daemon=True).start()
    if sys.argv[1] == "socks":
        server = SocksServer(("127.0.0.1", 0), SocksHandler)
        server.target_port = int(sys.argv[2])
    else:
        ThreadingHTTPServer.daemon_threads = True
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        if sys.argv[1] == "https":
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[2], sys.argv[3])
            server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
