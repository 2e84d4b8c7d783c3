#!/usr/bin/env python3
"""HTTPS echo server for the HTTPS client's tests (standard library only).

Usage: https_echo.py CERT KEY PORTFILE
Listens on 127.0.0.1 on a port the system chooses and writes it to PORTFILE once listening.

Every answer is a JSON record of what arrived: method, path, HTTP version, the header lines in
arrival order (duplicates kept), the body's length and bytes (as Latin-1 text, one character per
byte) and, for a multipart form, its parts as parsed here. Paths:
  /status/N     answers with status N
  /setcookie    sets the cookie sid=abc123
  /slow         waits 15 s before answering (the client's low-speed abort should end it first)
  /raw/TEXT     answers with the bytes of TEXT, percent-decoded, instead of the record
  /size/N       answers with N bytes "x"
  /endless      answers with a body without a length that never ends (until the client goes)
  /endless/N    the same, but the body ends after N bytes (so a client without a bound ends too)
  /arrivals/P   answers with the number of requests that reached path /P so far, as decimal text
  /dropfirst/.. the first request to that path is read whole, then its connection is closed
                without an answer; later ones are answered
  /idleclose    answered; then the connection is closed once it has been idle 0.3 s
  /lazyidle     answered; a request that comes on the same connection after 4 s idle is read
                whole, then the connection is closed without an answer (a server whose keep-alive
                time-out struck while the request was on its way)
"""
import collections
import email.parser
import email.policy
import json
import os
import ssl
import sys
import time
import urllib.parse
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

arrivals = collections.Counter()
arrivals_lock = threading.Lock()


def form_parts(content_type, body):
    """The parts of a multipart/form-data body: name, file name, content type and bytes."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    parts = []
    for part in message.iter_parts():
        parts.append({
            "name": part.get_param("name", header="content-disposition"),
            "filename": part.get_filename(),
            "content_type": part.get("Content-Type"),
            "data": part.get_payload(decode=True).decode("latin-1"),
        })
    return parts


class Echo(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _answer(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or ""):
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                chunk = self.rfile.read(size + 2)[:size]
                if size == 0:
                    break
                body += chunk
        else:
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
        with arrivals_lock:
            arrivals[self.path] += 1
            arrived = arrivals[self.path]
        idle_since = getattr(self, "lazy_since", None)
        if (self.path.startswith("/dropfirst/") and arrived == 1) or \
                (idle_since is not None and time.monotonic() - idle_since > 4):
            self.close_connection = True
            return
        if self.path.startswith("/endless"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            block = b"x" * 65536
            left = int(self.path[len("/endless/"):]) if self.path.startswith("/endless/") else -1
            try:
                while left != 0:
                    part = block if left < 0 or left >= len(block) else block[:left]
                    self.wfile.write(part)
                    if left > 0:
                        left -= len(part)
            except (OSError, ValueError):
                pass
            return
        if self.path.startswith("/slow"):
            time.sleep(15)
        status = 200
        content_type = "application/json"
        if self.path.startswith("/status/"):
            status = int(self.path.split("/")[2])
        if self.path.startswith("/raw/"):
            out = urllib.parse.unquote_to_bytes(self.path[len("/raw/"):])
            content_type = "application/octet-stream"
        elif self.path.startswith("/size/"):
            out = b"x" * int(self.path[len("/size/"):])
            content_type = "application/octet-stream"
        elif self.path.startswith("/arrivals/"):
            with arrivals_lock:
                out = str(arrivals["/" + self.path[len("/arrivals/"):]]).encode()
            content_type = "text/plain"
        else:
            record = {
                "method": self.command,
                "path": self.path,
                "version": self.request_version,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_len": len(body),
                "body": body.decode("latin-1"),
            }
            request_type = self.headers.get("Content-Type") or ""
            if request_type.startswith("multipart/form-data"):
                record["form"] = form_parts(request_type, body)
            out = json.dumps(record).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(out)))
        if self.path.startswith("/setcookie"):
            self.send_header("Set-Cookie", "sid=abc123; Path=/")
        self.end_headers()
        self.wfile.write(out)
        if self.path.startswith("/idleclose"):
            self.connection.settimeout(0.3)
        if self.path.startswith("/lazyidle") or getattr(self, "lazy_since", None) is not None:
            self.lazy_since = time.monotonic()

    do_GET = do_POST = do_PUT = _answer


def main():
    cert, key, portfile = sys.argv[1:4]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Echo)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    # The handshake runs in the request's own thread, on its first read: a client that stalls or
    # refuses the certificate holds up no one else.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(portfile + ".tmp", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
