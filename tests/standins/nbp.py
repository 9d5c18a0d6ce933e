"""Stand-in of the national bank's exchange-rate interface (table A, JSON).

GET /api/exchangerates/rates/a/<code>/<date>/ answers one day's rate from the
recorded range replies in tests/data/nbp/ (code compared without regard to
case, as the service does). A day without a table answers 404 with the
service's text "404 NotFound - Brak danych". A bad code or date answers 400.
scenario.json in the state folder may set {"status": {"<CODE>/<date>": n}} to
answer status n for that day, {"body": {"<CODE>/<date>": "text"}} to answer
200 with that body, or {"all": n} to answer n to every request.
"""
import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "nbp")


def load_recordings():
    days = {}
    for path in sorted(glob.glob(os.path.join(DATA, "*.json"))):
        with open(path, encoding="utf-8") as f:
            rec = json.load(f)
        for r in rec["rates"]:
            days[(rec["code"].upper(), r["effectiveDate"])] = {
                "table": rec["table"], "currency": rec["currency"], "code": rec["code"],
                "rates": [r]}
    return days


class NbpHandler(StandInHandler):
    days = load_recordings()

    def scenario(self):
        path = os.path.join(self.server.args.state_dir, "scenario.json")
        if not os.path.exists(path):
            return {}
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    @route("GET", r"/api/exchangerates/rates/a/([^/]+)/([^/]+)/?")
    def rate(self, code, day):
        sc = self.scenario()
        key = f"{code.upper()}/{day}"
        if "all" in sc:
            self.reply(sc["all"], f"{sc['all']} stand-in")
            return
        if key in sc.get("status", {}):
            n = sc["status"][key]
            self.reply(n, f"{n} stand-in")
            return
        if key in sc.get("body", {}):
            self.reply(200, sc["body"][key], "application/json; charset=utf-8")
            return
        if not re.fullmatch(r"[A-Za-z]{3}", code) or not re.fullmatch(r"\d{4}-\d{2}-\d{2}", day):
            self.reply(400, "400 BadRequest - Błędny zakres dat / Invalid date range")
            return
        answer = self.days.get((code.upper(), day))
        if answer is None:
            self.reply(404, "404 NotFound - Brak danych")
            return
        body = json.dumps(answer, ensure_ascii=False, separators=(",", ":"))
        # The recordings keep four decimals ("3.6850"); so does the answer.
        mid = answer["rates"][0]["mid"]
        body = body.replace(f'"mid":{json.dumps(mid)}', f'"mid":{mid:.4f}')
        self.reply(200, body, "application/json; charset=utf-8")


if __name__ == "__main__":
    main(NbpHandler)
