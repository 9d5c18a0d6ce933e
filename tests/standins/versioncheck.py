"""Stand-in of the maker's version-check endpoint and its file host.

GET /api/wersja   the body of answer.txt in the state folder (200), or the
                  status given in status.txt with a short text; 404 when
                  neither exists. The query (sw, ver, run) is in the journal.
GET /files/<name> the file files/<name> of the state folder, 404 when missing
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402


class VersionCheckHandler(StandInHandler):
    def state(self, *parts):
        return os.path.join(self.server.args.state_dir, *parts)

    @route("GET", r"/api/wersja")
    def answer(self):
        status_file = self.state("status.txt")
        if os.path.exists(status_file):
            with open(status_file, encoding="utf-8") as f:
                n = int(f.read().strip())
            self.reply(n, f"{n} stand-in")
            return
        answer_file = self.state("answer.txt")
        if not os.path.exists(answer_file):
            self.reply(404, "no answer")
            return
        with open(answer_file, "rb") as f:
            self.reply(200, f.read(), "application/json; charset=utf-8")

    @route("GET", r"/files/([A-Za-z0-9._-]+)")
    def file(self, name):
        path = self.state("files", name)
        if not re.fullmatch(r"[A-Za-z0-9._-]+", name) or not os.path.isfile(path):
            self.reply(404, "no file")
            return
        with open(path, "rb") as f:
            self.reply(200, f.read(), "application/octet-stream")


if __name__ == "__main__":
    sys.exit(main(VersionCheckHandler))
