"""The three benchmark pages and the local HTTP server that serves them.

Each page has a 40x40 marker of MARKER_RGB at the centre of the screen and
sends a GET /beacon?page=NAME&tok=TOKEN when its load event fires. The token
tells which launch a beacon belongs to.
"""

import http.server
import threading
import time
import urllib.parse

MARKER_RGB = (224, 64, 32)
PAGES = ("static", "clock", "anim")

_HEAD = """<!doctype html>
<html><head><meta charset="utf-8"><title>bench {name}</title>
<style>
html, body {{ margin: 0; height: 100%; overflow: hidden;
  background: #203048; color: #e8e8e8; font: 24px sans-serif; }}
#marker {{ position: fixed; left: calc(50% - 20px); top: calc(50% - 20px);
  width: 40px; height: 40px; background: rgb{marker}; z-index: 10; }}
{style}
</style></head><body>
{body}
<div id="marker"></div>
<script>
window.addEventListener("load", function () {{
  var tok = new URLSearchParams(location.search).get("tok") || "";
  fetch("/beacon?page={name}&tok=" + encodeURIComponent(tok), {{cache: "no-store"}});
}});
{script}
</script>
</body></html>
"""

_STATIC = dict(
    style="h1 { position: absolute; left: 10%; top: 8%; margin: 0; }"
    " p { position: absolute; left: 10%; top: 18%; width: 80%; margin: 0; }",
    body="<h1>A static page</h1>"
    + "<p>" + "Nothing on this page moves once it has loaded. " * 20 + "</p>",
    script="",
)

_CLOCK = dict(
    style="#clock { position: absolute; left: 0; right: 0; top: 20%;"
    " text-align: center; font-size: 120px; font-variant-numeric: tabular-nums; }",
    body="<div id='clock'>--:--:--</div>",
    script="""
function tick() {
  var d = new Date();
  function two(n) { return (n < 10 ? "0" : "") + n; }
  document.getElementById("clock").textContent =
      two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds());
}
tick();
setInterval(tick, 1000);
""",
)

# A 60 fps CSS animation of one large element that covers most of the screen.
_ANIM = dict(
    style="""
#spin { position: fixed; left: 5vw; top: 5vh; width: 90vw; height: 90vh;
  background: linear-gradient(90deg, #1040a0, #40c0e0 50%, #1040a0);
  animation: spin 4s linear infinite; }
@keyframes spin {
  from { transform: rotate(0deg) scale(0.8); }
  50% { transform: rotate(180deg) scale(1.0); }
  to { transform: rotate(360deg) scale(0.8); }
}""",
    body="<div id='spin'></div>",
    # Frames drawn, counted by requestAnimationFrame and told every 2 s.
    script="""
var frames = 0;
function frame() { frames++; requestAnimationFrame(frame); }
requestAnimationFrame(frame);
setInterval(function () {
  var tok = new URLSearchParams(location.search).get("tok") || "";
  fetch("/frames?tok=" + encodeURIComponent(tok) + "&n=" + frames, {cache: "no-store"});
}, 2000);
""",
)


def page_html(name):
    parts = {"static": _STATIC, "clock": _CLOCK, "anim": _ANIM}[name]
    return _HEAD.format(name=name, marker=str(MARKER_RGB).replace(" ", ""), **parts)


class BeaconBoard:
    """Beacon arrival times (time.monotonic) by token, with a way to wait."""

    def __init__(self):
        self._cond = threading.Condition()
        self._times = {}
        self._frames = {}

    def post(self, token, when):
        with self._cond:
            self._times.setdefault(token, when)
            self._cond.notify_all()

    def get(self, token):
        with self._cond:
            return self._times.get(token)

    def post_frames(self, token, when, count):
        with self._cond:
            self._frames.setdefault(token, []).append((when, count))

    def frames(self, token):
        """[(time.monotonic, frames counted by then)] of a launch."""
        with self._cond:
            return list(self._frames.get(token, ()))


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the library's name)
        now = time.monotonic()
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        name = url.path.strip("/")
        if name == "beacon":
            self.server.board.post(query.get("tok", [""])[0], now)
            self._send(204, b"", "text/plain")
        elif name == "frames":
            try:
                count = int(query.get("n", ["0"])[0])
            except ValueError:
                count = 0
            self.server.board.post_frames(query.get("tok", [""])[0], now, count)
            self._send(204, b"", "text/plain")
        elif name in PAGES:
            self._send(200, page_html(name).encode(), "text/html; charset=utf-8")
        else:
            self._send(404, b"not found", "text/plain")

    def _send(self, code, body, kind):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if body:
            self.wfile.write(body)

    def log_message(self, *args):
        pass


class PageServer:
    """A ThreadingHTTPServer on 127.0.0.1 and a free port, in a thread."""

    def __init__(self):
        self.board = BeaconBoard()
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self._httpd.board = self.board
        self.port = self._httpd.server_address[1]
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    def url(self, page, token):
        return f"http://127.0.0.1:{self.port}/{page}?tok={token}"

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
