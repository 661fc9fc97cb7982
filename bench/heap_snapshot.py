"""The JavaScript heap of a page, from WebKit's remote inspector, by class.

    WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9333 build-bench/src/lumenpane soak &
    python3 bench/heap_snapshot.py take 9333 s1.json     # a full collection, then the heap
    python3 bench/heap_snapshot.py sum s1.json           # size and count by class
    python3 bench/heap_snapshot.py diff s1.json s2.json  # what grew between two
    python3 bench/heap_snapshot.py holders s2.json XMLHttpRequest  # who holds a class

The engine's inspector serves its targets over HTTP and WebSocket on the
given address (loopback only); the page's first target is asked through
Target.sendMessageToTarget for Heap.snapshot. See bench/README.md, *Soak*.
"""

import base64
import collections
import json
import os
import socket
import struct
import sys


class WebSocket:
    """Just enough of a WebSocket client for the inspector's text frames."""

    def __init__(self, port, path):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=300)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise SystemExit(f"heap_snapshot: the inspector refused: {head[:200]!r}")
        self.pending = b""

    def send(self, text):
        data, mask = text.encode(), os.urandom(4)
        n = len(data)
        if n < 126:
            head = bytes([0x81, 0x80 | n])
        elif n < 65536:
            head = bytes([0x81, 0x80 | 126]) + struct.pack(">H", n)
        else:
            head = bytes([0x81, 0x80 | 127]) + struct.pack(">Q", n)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise EOFError("the inspector closed the connection")
            self.pending += chunk
        out, self.pending = self.pending[:n], self.pending[n:]
        return out

    def receive(self):
        parts = []
        while True:
            first, second = self._read(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            if second & 0x80:
                self._read(4)
            parts.append(self._read(n))
            if first & 0x80:
                return b"".join(parts).decode("utf-8", "replace")


def take(port, out, path="/socket/1/1/WebPage"):
    ws = WebSocket(port, path)
    target = json.loads(ws.receive())["params"]["targetInfo"]["targetId"]

    def call(number, method):
        message = json.dumps({"id": number, "method": method, "params": {}})
        ws.send(json.dumps({"id": 1000 + number, "method": "Target.sendMessageToTarget",
                            "params": {"targetId": target, "message": message}}))
        while True:
            answer = json.loads(ws.receive())
            if answer.get("method") == "Target.dispatchMessageFromTarget":
                inner = json.loads(answer["params"]["message"])
                if inner.get("id") == number:
                    return inner

    call(1, "Heap.enable")
    with open(out, "w") as f:
        f.write(call(2, "Heap.snapshot")["result"]["snapshotData"])


def load(path):
    """(classes by node id, {class: [bytes, count]}, snapshot)."""
    with open(path) as f:
        snapshot = json.load(f)
    names, nodes = snapshot["nodeClassNames"], snapshot["nodes"]
    classes, by_class = {}, collections.defaultdict(lambda: [0, 0])
    for i in range(0, len(nodes), 4):  # id, size, class, flags
        name = names[nodes[i + 2]]
        classes[nodes[i]] = name
        by_class[name][0] += nodes[i + 1]
        by_class[name][1] += 1
    return classes, by_class, snapshot


def holders(path, class_name, depth=4):
    """Who refers to the objects of `class_name`, level by level."""
    classes, _, snapshot = load(path)
    edges, types, edge_names = snapshot["edges"], snapshot["edgeTypes"], snapshot["edgeNames"]
    into = collections.defaultdict(list)
    for i in range(0, len(edges), 4):  # from, to, type, name or index
        kind = types[edges[i + 2]]
        label = (edge_names[edges[i + 3]] if kind in ("Property", "Variable") else
                 "[i]" if kind == "Index" else kind)
        into[edges[i + 1]].append((edges[i], label))
    level = {node for node, name in classes.items() if name == class_name}
    for n in range(depth):
        counts, above = collections.Counter(), set()
        for node in level:
            for holder, label in into[node]:
                if classes.get(holder) != "Structure":
                    counts[(classes.get(holder, "?"), label)] += 1
                    above.add(holder)
        print(n + 1, ", ".join(f"{c}×{k[0]}.{k[1]}" for k, c in counts.most_common(5)))
        level = above


def main():
    command = sys.argv[1]
    if command == "take":
        take(int(sys.argv[2]), sys.argv[3])
    elif command == "sum":
        _, by_class, _ = load(sys.argv[2])
        print(f"{sum(v[0] for v in by_class.values()) / 2**20:.1f} MiB live, "
              f"{sum(v[1] for v in by_class.values())} objects")
        for name, (size, count) in sorted(by_class.items(), key=lambda kv: -kv[1][0])[:25]:
            print(f"{size / 2**20:9.2f} MiB {count:9d} {name}")
    elif command == "diff":
        _, a, _ = load(sys.argv[2])
        _, b, _ = load(sys.argv[3])
        grown = sorted(set(a) | set(b), key=lambda k: a.get(k, [0])[0] - b.get(k, [0])[0])
        for name in grown[:15]:
            (sa, ca), (sb, cb) = a.get(name, [0, 0]), b.get(name, [0, 0])
            print(f"| {name} | {sa / 2**20:.1f} → {sb / 2**20:.1f} | {ca} → {cb} |")
    elif command == "holders":
        holders(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
