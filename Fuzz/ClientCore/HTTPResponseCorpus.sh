#!/usr/bin/env bash
# Writes seed HTTP responses for HTTPResponseFuzz into a folder: accepted and refused statuses,
# cookies, lengths, validators, redirects, chunked bodies and broken or hostile ones.
# usage: HTTPResponseCorpus.sh <corpus folder>
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf "$2" > "$corpus/$1.http"; }

seed ok 'HTTP/1.0 200 OK\r\nContent-Length: 5\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\nETag: "a-1"\r\n\r\nhello'
seed cookies 'HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: "b=2"\r\nSet-Cookie\r\n\r\n'
seed partial 'HTTP/1.0 206 Partial Content\r\nContent-Length: 3\r\n\r\nabc'
seed redirect 'HTTP/1.0 302 Found\r\nLocation: http://h/next\r\n\r\n'
seed refused 'HTTP/1.0 404 Not Found\r\nX-Note: 200 OK\r\n\r\n'
seed lf-only 'HTTP/1.0 200 OK\nContent-Length: 2\n\nab'
seed chunked 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=1\r\npedia\r\n0\r\nT: 1\r\n\r\n'
seed chunked-lf 'HTTP/1.1 200 OK\ntransfer-coding: chunked\n\n3\nabc\n0\n\n'
seed chunked-huge 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFF\r\nx'
seed chunked-bad 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n'
seed chunked-split 'HTTP/1.1 200 OK\r\ntransfer-encoding: gzip, Chunked\r\nContent-Length: 3\r\n\r\n1\r\na\r\n8;n="v"\r\n0123\r\n\r\n\r\nA\r\n0123456789\n0\n\n'
seed chunked-trailers 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nA: 1\r\nB: 2\r\n\r\nafter'
seed chunked-cut 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456'
seed chunked-cr 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r0\r\n\r\n'
seed chunked-zeros 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000000000000000000000001\r\nz\r\n00\r\n\r\n'
seed chunked-inside 'HTTP/1.1 200 OK\r\nX-Note: Transfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n1\r\nx'
seed lengths 'HTTP/1.0 200 OK\r\nContent-Length: -1\r\nContent-Length: 99999999999\r\nContent-Length 7\r\n\r\n'
seed truncated 'HTTP/1.0 200 OK\r\nContent-Len'
seed binary 'HTTP/1.0 200 OK\r\n\r\n\000\001\377'
seed cookie-attributes 'HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure; Path=/a; Max-Age=60\r\nset-cookie: d=2; Expires=Sun, 06 Nov 2094 08:49:37 GMT; HttpOnly\r\nSet-Cookie: s=; Max-Age=0; Path=/a\r\n\r\n'
# Long responses, so that inputs grow far past the default length: a header of many cookies and a
# long chunked body.
{
  printf 'HTTP/1.1 200 OK\r\n'
  for i in $(seq 1 600); do printf 'Set-Cookie: c%d=%0100d; Path=/a; Max-Age=%d\r\n' "$i" 0 "$i"; done
  printf 'Transfer-Encoding: chunked\r\n\r\n'
  for i in $(seq 1 400); do printf '100\r\n%0256d\r\n' 0; done
  printf '0\r\n\r\n'
} > "$corpus/long.http"
