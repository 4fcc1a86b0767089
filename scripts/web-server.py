#!/usr/bin/env python3
# Serves a folder on 127.0.0.1 as the web player wants it: where a file has a NAME.gz beside it
# (scripts/build-web.sh writes them) that is no older than the file, a browser that takes gzip
# gets the .gz in its place, sent as the file with Content-Encoding: gzip, so the page's bytes on
# the wire are the compressed ones, and one the browser has already, unchanged, is not sent again
# (304). A folder's address is its index.html. Everything else is served as Python's http.server
# serves it.
# Usage: web-server.py DIR PORT
import datetime
import email.utils
import http.server
import os
import sys


def takes_gzip(accept_encoding):
    """Whether an Accept-Encoding header takes gzip (and does not give it a quality of 0)."""
    for part in accept_encoding.split(","):
        name, _, params = part.strip().partition(";")
        if name.strip().lower() not in ("gzip", "*"):
            continue
        quality = params.strip()
        if quality.startswith("q="):
            try:
                return float(quality[2:]) > 0
            except ValueError:
                return False
        return True
    return False


def unchanged_since(if_modified_since, mtime):
    """Whether a file last changed at `mtime` is no newer than an If-Modified-Since date."""
    try:
        since = email.utils.parsedate_to_datetime(if_modified_since)
    except (TypeError, ValueError, IndexError, OverflowError):
        return False
    if since.tzinfo is None:
        since = since.replace(tzinfo=datetime.timezone.utc)
    return int(mtime) <= since.timestamp()


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
        path = self.translate_path(self.path)
        # A folder's address is its index.html, as the base class serves it.
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        packed = path + ".gz"
        if (os.path.isfile(path) and os.path.isfile(packed)
                and os.path.getmtime(packed) >= os.path.getmtime(path)
                and takes_gzip(self.headers.get("Accept-Encoding", ""))):
            # The page asks again for what it has (no-cache): an unchanged file is not sent again.
            since = self.headers.get("If-Modified-Since")
            if since and "If-None-Match" not in self.headers and unchanged_since(
                    since, os.path.getmtime(path)):
                self.send_response(304)
                self.send_header("Vary", "Accept-Encoding")
                self.end_headers()
                return None
            f = open(packed, "rb")
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(size))
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Last-Modified", self.date_time_string(os.path.getmtime(path)))
            self.end_headers()
            return f
        return super().send_head()



def main():
    if len(sys.argv) != 3:
        sys.exit("usage: web-server.py DIR PORT")
    directory, port = sys.argv[1], int(sys.argv[2])
    handler = lambda *a, **k: Handler(*a, directory=directory, **k)
    http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()


if __name__ == "__main__":
    main()
