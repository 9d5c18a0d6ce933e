"""A stand-in file host for downloads.

GET /file/<n>      n bytes (byte i is i*7 mod 251) with their length
GET /chunked/<n>   the same bytes, chunked, no length announced
GET /redirect/<n>  302 to /file/<n>
GET /cut/<n>       announces n bytes, sends half of them and closes
GET /stall/<n>     announces n bytes, sends half of them, then nothing for a minute
GET /goto?to=<url> 302 to that address
GET /name/<any>    a short text, for names taken from the address
GET /get           the same short text (a query is ignored)
anything else      404 Not Found
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402


def payload(n):
    return bytes((i * 7) % 251 for i in range(n))


class FileHostHandler(StandInHandler):
    @route("GET", r"/file/(\d+)")
    def file(self, n):
        self.reply(200, payload(int(n)), "application/octet-stream")

    @route("GET", r"/chunked/(\d+)")
    def chunked(self, n):
        data = payload(int(n))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for i in range(0, len(data), 10000):
            part = data[i:i + 10000]
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")

    @route("GET", r"/redirect/(\d+)")
    def redirect(self, n):
        self.reply(302, b"", headers={"Location": "/file/" + n})

    def send_half(self, n, then_wait=0):
        """Announces n bytes, sends half of them, waits, then closes."""
        data = payload(int(n))
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        time.sleep(then_wait)
        self.close_connection = True

    @route("GET", r"/cut/(\d+)")
    def cut(self, n):
        self.send_half(n)

    @route("GET", r"/stall/(\d+)")
    def stall(self, n):
        self.send_half(n, then_wait=60)

    @route("GET", r"/goto")
    def goto(self):
        self.reply(302, b"", headers={"Location": self.query.get("to", ["/"])[0]})

    @route("GET", r"/name/.*")
    def named(self):
        self.reply(200, "named file\n")

    @route("GET", r"/get")
    def get(self):
        self.reply(200, "named file\n")


if __name__ == "__main__":
    sys.exit(main(FileHostHandler))
