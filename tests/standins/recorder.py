"""A stand-in that records every request as it arrived and answers each
with the reply a test set last through POST /_control/reply.

The reply is a JSON object: status, contentType (null: no header), body
(text) or bodyB64, headers, and mode: "normal", "truncate" (announces more
bytes than it sends, then closes), "close" (closes without a reply) or
"hang" (waits `seconds` first). Control requests are not journaled.
"""
import base64
import json
import os
import sys
import threading
import time
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main  # noqa: E402


class RecorderHandler(StandInHandler):
    lock = threading.Lock()

    @classmethod
    def setup_server(cls, server):
        server.next_reply = {"status": 204, "contentType": None, "body": ""}

    def _record(self, body):
        entry = {
            "method": self.command,
            "target": self.path,  # raw request target: path and query as sent
            "headers": [[k, v] for k, v in self.headers.items()],
        }
        try:
            entry["body"] = body.decode("utf-8")
        except UnicodeDecodeError:
            entry["body_b64"] = base64.b64encode(body).decode("ascii")
        with self.journal_lock, open(self.server.journal_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def _dispatch(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if urlsplit(self.path).path == "/_control/reply":
            with self.lock:
                self.server.next_reply = json.loads(body.decode("utf-8"))
            self.reply(200, {"ok": True})
            return
        self._record(body)
        with self.lock:
            r = dict(self.server.next_reply)
        mode = r.get("mode", "normal")
        if mode == "close":
            self.close_connection = True
            return
        if mode == "hang":
            time.sleep(float(r.get("seconds", 5)))
        payload = base64.b64decode(r["bodyB64"]) if "bodyB64" in r else r.get("body", "").encode("utf-8")
        self.send_response(int(r.get("status", 200)))
        if r.get("contentType") is not None:
            self.send_header("Content-Type", r["contentType"])
        for k, v in (r.get("headers") or {}).items():
            self.send_header(k, v)
        extra = 100 if mode == "truncate" else 0
        self.send_header("Content-Length", str(len(payload) + extra))
        self.end_headers()
        self.wfile.write(payload)
        self.wfile.flush()
        if mode == "truncate":
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _dispatch


if __name__ == "__main__":
    sys.exit(main(RecorderHandler))
