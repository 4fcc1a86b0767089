# scripts/web-server.py: a file goes out gzipped only where its .gz is there and up to date and the
# browser takes gzip; otherwise as it is.
import gzip
import importlib.util
import os
import pathlib
import sys
import tempfile
import threading
import urllib.error
import urllib.request

root = pathlib.Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("web_server", root / "scripts" / "web-server.py")
web_server = importlib.util.module_from_spec(spec)
spec.loader.exec_module(web_server)

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


with tempfile.TemporaryDirectory() as folder:
    site = pathlib.Path(folder)
    player = b"\0asm" + bytes(range(256)) * 64
    (site / "dvdemo.wasm").write_bytes(player)
    (site / "dvdemo.wasm.gz").write_bytes(gzip.compress(player))
    (site / "keys.txt").write_bytes(b"input Alex\\r\n")  # no .gz
    page = b"<!doctype html><title>dvdemo</title>" * 20
    (site / "index.html").write_bytes(page)
    (site / "index.html.gz").write_bytes(gzip.compress(page))
    (site / "stale.js").write_bytes(b"old")
    (site / "stale.js.gz").write_bytes(gzip.compress(b"old"))
    os.utime(site / "stale.js.gz", (1, 1))
    (site / "stale.js").write_bytes(b"new")  # changed after its .gz was made

    handler = lambda *a, **k: web_server.Handler(*a, directory=str(site), **k)
    server = web_server.http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    web_server.Handler.log_message = lambda *a: None
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    cases = [
        # name, Accept-Encoding, whether it comes gzipped, the bytes once unpacked, Content-Type
        ("dvdemo.wasm", "gzip, deflate, br", True, player, "application/wasm"),
        ("dvdemo.wasm", None, False, player, "application/wasm"),
        ("dvdemo.wasm", "br, gzip;q=0", False, player, "application/wasm"),
        ("dvdemo.wasm", "*", True, player, "application/wasm"),
        ("keys.txt", "gzip", False, b"input Alex\\r\n", "text/plain"),
        ("stale.js", "gzip", False, b"new", "text/javascript"),
        ("", "gzip", True, page, "text/html"),  # the folder's address: its index.html
        ("?show=sample/", "gzip", True, page, "text/html"),
    ]
    for name, accept, packed, want, kind in cases:
        what = f"{name} for Accept-Encoding {accept}"
        request = urllib.request.Request(base + name)
        if accept is not None:
            request.add_header("Accept-Encoding", accept)
        with urllib.request.urlopen(request) as response:
            body = response.read()
            encoding = response.headers.get("Content-Encoding")
            check(what + ", Content-Encoding", encoding, "gzip" if packed else None)
            check(what + ", Content-Length", int(response.headers["Content-Length"]), len(body))
            check(what + ", Content-Type", response.headers.get("Content-Type", "").split(";")[0],
                  kind)
        check(what + ", bytes", gzip.decompress(body) if encoding == "gzip" else body, want)
        if packed:
            check(what + ", sent smaller", len(body) < len(want), True)
    # Asked again with the date it was sent with: not sent again (304), unless it has changed
    # since.
    with urllib.request.urlopen(base + "dvdemo.wasm") as response:
        sent = response.headers["Last-Modified"]
    for name, since, want in [("dvdemo.wasm", sent, 304),
                              ("dvdemo.wasm", "Thu, 01 Jan 1970 00:00:10 GMT", 200),
                              ("dvdemo.wasm", "not a date", 200)]:
        request = urllib.request.Request(base + name, headers={"Accept-Encoding": "gzip",
                                                               "If-Modified-Since": since})
        try:
            with urllib.request.urlopen(request) as response:
                status, body = response.status, response.read()
        except urllib.error.HTTPError as e:
            status, body = e.code, e.read()
        check(f"{name} if modified since {since}, status", status, want)
        check(f"{name} if modified since {since}, bytes", len(body) > 0, want == 200)
    server.shutdown()

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
