"""A stand-in that answers what it was sent; proves the base works."""
import sys
import os

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402


class EchoHandler(StandInHandler):
    @route("GET", r"/ping")
    def ping(self):
        self.reply(200, {"pong": True})

    @route("POST", r"/echo/(\w+)")
    def echo(self, name):
        self.reply(201, {"name": name, "body": self.body.decode("utf-8", "replace")})


if __name__ == "__main__":
    sys.exit(main(EchoHandler))
