#!/usr/bin/env python3
"""The web data service on loopback, with an SQLite database behind it, for the database tests.

Usage: web_data_service.py PORTFILE DBFILE ALIAS USER PASSWORD
Listens on 127.0.0.1 on a port the system chooses (written to PORTFILE once listening). Every POST
to /ws/wsdata.exe carries the seven-line XML request in Windows-1252; other paths answer 404.

  CONNECT  <xml><Error>0</Error></xml> for the known alias, user and password, else
           <xml><Error>Login failed</Error></xml>. A few aliases answer as a faulty service would,
           whatever the credentials: reply-empty-error (an empty Error), reply-no-error (no Error),
           reply-error-1 (Error 1), reply-html (an HTML page with status 200), reply-500 (status 500).
  ACTIVE   runs the SELECT and answers its fields and rows: INTEGER columns as ftInteger, REAL as
           ftFloat, DATE as tDate (yyyyMMdd), the rest as ftString; a NULL value is left out of its row.
  EXECSQL  runs the statement and answers "OK n" (n rows changed) or "ERROR text".
Answers go out in Windows-1252. GET /last?alias=NAME gives the last request body of that alias, as sent.
"""
import datetime
import os
import re
import sqlite3
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

PATH = "/ws/wsdata.exe"
FAULTY = {
    "reply-empty-error": (200, "<xml><Error></Error></xml>"),
    "reply-no-error": (200, "<xml><Other>1</Other></xml>"),
    "reply-error-1": (200, "<xml><Error>1</Error></xml>"),
    "reply-html": (200, "<html><body><h1>Service error</h1><p>try later</body></html>"),
    "reply-500": (500, "<html><body>Internal Server Error</body></html>"),
}
LOGIN_FAILED = "<xml><Error>Login failed</Error></xml>"

sqlite3.register_converter("DATE", lambda raw: datetime.date.fromisoformat(raw.decode()))
sqlite3.register_adapter(datetime.date, lambda d: d.isoformat())


def decode_query(text):
    """URL decoding, then the numeric character references the client wrote."""
    plain = urllib.parse.unquote_plus(text, encoding="utf-8", errors="strict")
    return re.sub(r"&#(\d+);", lambda m: chr(int(m.group(1))), plain)


def field_type(value):
    if isinstance(value, bool) or isinstance(value, int):
        return "ftInteger"
    if isinstance(value, float):
        return "ftFloat"
    if isinstance(value, datetime.date):
        return "tDate"
    return "ftString"


def value_text(value):
    if isinstance(value, datetime.date):
        return value.strftime("%Y%m%d")
    if isinstance(value, float):
        return repr(value)
    return str(value)


class Service(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    last = {}
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, text, content_type="text/xml"):
        body = text.encode("cp1252", errors="replace")
        self.send_response(status)
        self.send_header("Content-Type", content_type + "; charset=windows-1252")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path != "/last":
            return self.reply(404, "<html><body>Not Found</body></html>", "text/html")
        alias = urllib.parse.parse_qs(url.query).get("alias", [""])[0]
        with Service.lock:
            body = Service.last.get(alias, b"")
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        if urllib.parse.urlparse(self.path).path != PATH:
            return self.reply(404, "<html><body>Not Found</body></html>", "text/html")
        try:
            root = ET.fromstring(raw.decode("cp1252", errors="replace"))
            fields = {child.tag: child.text or "" for child in root}
            alias, action = fields["Alias"], fields["Action"]
            user, password = fields["Username"], fields["Password"]
            sql = decode_query(fields["Query"])
        except (ET.ParseError, KeyError, UnicodeDecodeError) as error:
            return self.reply(400, "<xml><Error>Bad request: %s</Error></xml>" % escape(str(error)))
        with Service.lock:
            Service.last[alias] = raw
        if alias in FAULTY:
            return self.reply(*FAULTY[alias], "text/html" if "html" in FAULTY[alias][1] else "text/xml")
        known = self.server.account
        if (alias, user, password) != known:
            return self.reply(200, LOGIN_FAILED)
        if action == "CONNECT":
            return self.reply(200, "<xml><Error>0</Error></xml>")
        if action == "ACTIVE":
            return self.reply(200, self.active(sql))
        if action == "EXECSQL":
            return self.reply(200, self.execsql(sql), "text/plain")
        return self.reply(200, "<xml><Error>Unknown action</Error></xml>")

    def database(self):
        return sqlite3.connect(self.server.dbfile, timeout=20, detect_types=sqlite3.PARSE_DECLTYPES)

    def active(self, sql):
        try:
            with self.database() as db:
                cursor = db.execute(sql)
                names = [d[0] for d in cursor.description or []]
                rows = cursor.fetchall()
        except sqlite3.Error as error:
            return "<xml><Error>%s</Error></xml>" % escape(str(error))
        out = ["<xml><Fields>"]
        for i, name in enumerate(names):
            values = [row[i] for row in rows if row[i] is not None]
            kind = field_type(values[0]) if values else "ftString"
            size = max((len(value_text(v)) for v in values), default=0) if kind == "ftString" else 0
            out.append("<Field><FieldName>%s</FieldName><FieldType>%s</FieldType><FieldSize>%d</FieldSize></Field>"
                       % (escape(name), kind, size))
        out.append("</Fields><Data>")
        for row in rows:
            out.append("<Row>")
            for name, value in zip(names, row):
                if value is not None:
                    out.append("<Value><FieldName>%s</FieldName><FieldValue>%s</FieldValue></Value>"
                               % (escape(name), escape(value_text(value))))
            out.append("</Row>")
        out.append("</Data></xml>")
        return "".join(out)

    def execsql(self, sql):
        try:
            with self.database() as db:
                cursor = db.execute(sql)
                return "OK %d" % max(cursor.rowcount, 0)
        except sqlite3.Error as error:
            return "ERROR %s" % error


def main():
    portfile, dbfile, alias, user, password = sys.argv[1:6]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Service)
    server.daemon_threads = True
    server.dbfile = dbfile
    server.account = (alias, user, password)
    with open(portfile + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(portfile + ".tmp", portfile)
    server.serve_forever()


if __name__ == "__main__":
    main()
