"""The soak's synthetic busy page and a small server for it on 127.0.0.1.

`busy`: twelve canvases redrawn every second and a 500-row table rewritten
every two seconds, the load of a dashboard without its data source.
"""

import http.server
import threading

BUSY_HTML = """<!doctype html>
<html><head><meta charset="utf-8"><title>soak busy</title>
<style>
html, body { margin: 0; background: #102030; color: #d0d8e0; font: 12px sans-serif; }
#charts { display: grid; grid-template-columns: repeat(4, 1fr); gap: 8px; padding: 8px; }
canvas { width: 100%; height: 180px; background: #182838; }
table { border-collapse: collapse; margin: 8px; width: calc(100% - 16px); }
td { border-bottom: 1px solid #283848; padding: 1px 6px; }
</style></head><body>
<div id="charts"></div>
<table id="rows"></table>
<script>
var charts = document.getElementById("charts"), canvases = [], step = 0;
for (var i = 0; i < 12; i++) {
  var c = document.createElement("canvas");
  c.width = 440; c.height = 180;
  charts.appendChild(c);
  canvases.push(c);
}
function draw() {
  step++;
  canvases.forEach(function (c, n) {
    var g = c.getContext("2d");
    g.clearRect(0, 0, c.width, c.height);
    g.strokeStyle = "hsl(" + (n * 30) + ", 70%, 60%)";
    g.lineWidth = 2;
    g.beginPath();
    for (var x = 0; x < c.width; x += 4) {
      var y = 90 + 70 * Math.sin((x + step * 8 + n * 40) / 37) * Math.cos((x - step * 3) / 91);
      if (x === 0) g.moveTo(x, y); else g.lineTo(x, y);
    }
    g.stroke();
  });
}
function rows() {
  var html = "";
  for (var r = 0; r < 500; r++)
    html += "<tr><td>row " + r + "</td><td>" + (Math.random() * 1000).toFixed(2) +
            "</td><td>" + new Date().toISOString() + "</td><td>" +
            Math.round(Math.random() * 100) + " %</td></tr>";
  document.getElementById("rows").innerHTML = html;
}
draw(); rows();
setInterval(draw, 1000);
setInterval(rows, 2000);
</script>
</body></html>
"""


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the library's name)
        body, code = (BUSY_HTML.encode(), 200) if self.path.startswith("/busy") else (b"", 404)
        self.send_response(code)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class BusyServer:
    """Serves /busy on 127.0.0.1 and a free port, in a thread."""

    def __init__(self):
        self._httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Handler)
        self._httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self._httpd.server_address[1]}/busy"
        threading.Thread(target=self._httpd.serve_forever, daemon=True).start()

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
