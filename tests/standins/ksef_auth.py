"""Authentication of the KSeF stand-in: challenge, XAdES submission (the
signature checked by xmlsec1), the operation status, token redeem, refresh
and the end of the authentication session.

Tokens are JWT-shaped (header.payload.HMAC) and of three kinds: "auth" for
the status and the redeem of one login, "access" for every other protected
call, "refresh" for the refresh. Each endpoint takes only its own kind and
answers 401 (application/problem+json) otherwise, or when the token has
expired or its login was ended.

Scenario keys (scenario.json, read on every request):
  challengeMaxAgeSeconds  a challenge older than this is refused (600)
  authPollsInProgress     status answers with code 100 before the verdict (0)
  authFinalCode           the verdict's code (200)
  authSubmitStatus        answer the submission with this status instead of 202
  accessTokenSeconds      validity of access tokens (900)
  refreshTokenSeconds     validity of refresh tokens (7 days)
  authTokenSeconds        validity of authentication tokens (900)
  refreshStatus           answer a refresh with this status and a problem record
  revokeStatus            answer the logout with this status and an exception
  cutShort                list of "redeem", "refresh": the reply's body is cut
"""
import base64
import datetime
import hashlib
import hmac
import json
import os
import secrets
import subprocess
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

from standin import route

AUTH_NS = "http://ksef.mf.gov.pl/auth/token/2.0"
XADES_NS = "http://uri.etsi.org/01903/v1.3.2#"


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc)


def rfc3339(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.%f") + "+00:00"


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


class AuthState:
    lock = threading.Lock()
    secret = secrets.token_bytes(32)
    challenges = {}   # challenge -> issue time
    operations = {}   # reference -> dict


def make_token(kind, ref, nip, seconds):
    exp = time.time() + seconds
    header = b64url(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
    payload = b64url(json.dumps({"typ": kind, "ref": ref, "sub": nip, "exp": exp,
                                 "jti": secrets.token_hex(8)}).encode())
    sig = b64url(hmac.new(AuthState.secret, f"{header}.{payload}".encode(), hashlib.sha256).digest())
    token = f"{header}.{payload}.{sig}"
    until = datetime.datetime.fromtimestamp(exp, datetime.timezone.utc)
    return {"token": token, "validUntil": rfc3339(until)}


def read_token(token):
    """The payload of a token this stand-in made, or None."""
    try:
        header, payload, sig = token.split(".")
    except ValueError:
        return None
    want = b64url(hmac.new(AuthState.secret, f"{header}.{payload}".encode(), hashlib.sha256).digest())
    if not hmac.compare_digest(want, sig):
        return None
    try:
        return json.loads(b64url_decode(payload))
    except ValueError:
        return None


class AuthMixin:
    # ---- helpers ---------------------------------------------------------

    def exception(self, status, code, description, details=None):
        detail = {"exceptionCode": code, "exceptionDescription": description}
        if details:
            detail["details"] = details
        self.reply(status, {"exception": {
            "exceptionDetailList": [detail],
            "referenceNumber": "EXC-" + secrets.token_hex(4),
            "serviceCode": "stand-in",
            "serviceCtx": "srvTEST",
            "serviceName": "KSeF stand-in",
            "timestamp": rfc3339(now_utc())}})

    def problem(self, status, title, detail):
        body = json.dumps({"title": title, "status": status, "detail": detail,
                           "timestamp": rfc3339(now_utc()),
                           "instance": self.path, "traceId": secrets.token_hex(8)}).encode()
        self.reply(status, body, content_type="application/problem+json")

    def unauthorized(self, detail):
        self.problem(401, "Unauthorized", detail)

    def bearer(self, kind):
        """The operation of a valid bearer token of this kind, or None after a 401."""
        value = self.headers.get("Authorization", "")
        if not value.startswith("Bearer "):
            self.unauthorized("missing bearer token")
            return None
        claims = read_token(value[7:])
        if claims is None:
            self.unauthorized("token not issued by this service")
            return None
        if claims.get("typ") != kind:
            self.unauthorized(f"a {claims.get('typ')} token cannot be used here ({kind} expected)")
            return None
        if claims.get("exp", 0) < time.time():
            self.unauthorized(f"the {kind} token has expired")
            return None
        with AuthState.lock:
            op = AuthState.operations.get(claims.get("ref"))
        if op is None:
            self.unauthorized("unknown authentication")
            return None
        if op.get("revoked"):
            self.unauthorized("the authentication session has been ended")
            return None
        return op

    def require_access(self):
        return self.bearer("access")

    def reply_cut(self, status, body):
        """A JSON reply whose body stops half-way, the connection then closed."""
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def verify_signature(self, body):
        """xmlsec1's verdict on the posted document (no chain check, as asked)."""
        with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as f:
            f.write(body)
            name = f.name
        try:
            r = subprocess.run(["xmlsec1", "--verify", "--insecure",
                                "--id-attr:Id", f"{XADES_NS}:SignedProperties", name],
                               capture_output=True, timeout=30)
            return r.returncode == 0, (r.stdout + r.stderr).decode("utf-8", "replace")
        finally:
            os.unlink(name)

    # ---- routes ----------------------------------------------------------

    @route("POST", r"/v2/auth/challenge")
    def auth_challenge(self):
        t = now_utc()
        challenge = t.strftime("%Y%m%d-CR-") + secrets.token_hex(5).upper() + "-" + \
            secrets.token_hex(5).upper() + "-" + secrets.token_hex(1).upper()
        with AuthState.lock:
            AuthState.challenges[challenge] = t
        self.reply(200, {"challenge": challenge, "timestamp": rfc3339(t),
                         "timestampMs": int(t.timestamp() * 1000), "clientIp": "127.0.0.1"})

    @route("POST", r"/v2/auth/xades-signature")
    def auth_xades(self):
        sc = self.scenario()
        if self.headers.get("Content-Type", "") != "application/xml":
            self.exception(400, 21001, "Nieczytelna treść.", ["application/xml expected"])
            return
        try:
            root = ET.fromstring(self.body)
        except ET.ParseError as e:
            self.exception(400, 21001, "Nieczytelna treść.", [str(e)])
            return
        if root.tag != f"{{{AUTH_NS}}}AuthTokenRequest":
            self.exception(400, 21401, "Dokument nie jest zgodny ze schemą (xsd).", [root.tag])
            return
        challenge = root.findtext(f"{{{AUTH_NS}}}Challenge") or ""
        nip = root.findtext(f"{{{AUTH_NS}}}ContextIdentifier/{{{AUTH_NS}}}Nip") or ""
        max_age = sc.get("challengeMaxAgeSeconds", 600)
        with AuthState.lock:
            issued = AuthState.challenges.pop(challenge, None)
        if issued is None or (now_utc() - issued).total_seconds() > max_age:
            self.exception(400, 21111, "Nieprawidłowe wyzwanie autoryzacyjne.")
            return
        if len(nip) != 10 or not nip.isdigit():
            self.exception(400, 21117,
                           "Nieprawidłowy identyfikator podmiotu dla wskazanego typu kontekstu.")
            return
        ok, report = self.verify_signature(self.body)
        if not ok:
            self.exception(400, 21115, "Nieprawidłowy certyfikat.", [report.strip()[-300:]])
            return
        ref = now_utc().strftime("%Y%m%d-AU-") + secrets.token_hex(5).upper() + "-" + \
            secrets.token_hex(5).upper() + "-" + secrets.token_hex(1).upper()
        with AuthState.lock:
            AuthState.operations[ref] = {
                "ref": ref, "nip": nip, "started": now_utc(),
                "pollsLeft": sc.get("authPollsInProgress", 0),
                "final": sc.get("authFinalCode", 200), "redeemed": False, "revoked": False}
        token = make_token("auth", ref, nip, sc.get("authTokenSeconds", 900))
        self.reply(sc.get("authSubmitStatus", 202),
                   {"referenceNumber": ref, "authenticationToken": token})

    @route("GET", r"/v2/auth/([0-9A-Za-z-]+)")
    def auth_status(self, ref):
        op = self.bearer("auth")
        if op is None:
            return
        if op["ref"] != ref:
            self.exception(400, 21304, "Brak uwierzytelnienia.",
                           [f"Operacja uwierzytelniania o numerze referencyjnym {ref} nie "
                            "została znaleziona."])
            return
        with AuthState.lock:
            if op["pollsLeft"] > 0:
                op["pollsLeft"] -= 1
                code, text = 100, "Uwierzytelnianie w toku"
            else:
                code = op["final"]
                text = "Uwierzytelnianie zakończone sukcesem" if code == 200 else \
                    "Uwierzytelnianie zakończone niepowodzeniem"
        self.reply(200, {
            "startDate": rfc3339(op["started"]),
            "authenticationMethod": "QualifiedSignature",
            "authenticationMethodInfo": {"category": "XadesSignature", "code": "Auth.Xades",
                                         "displayName": "Podpis XAdES"},
            "status": {"code": code, "description": text}})

    @route("POST", r"/v2/auth/token/redeem")
    def auth_redeem(self):
        op = self.bearer("auth")
        if op is None:
            return
        sc = self.scenario()
        with AuthState.lock:
            if op["redeemed"] or op["pollsLeft"] > 0 or op["final"] != 200:
                problem = "already" if op["redeemed"] else "status"
            else:
                op["redeemed"] = True
                problem = None
        if problem == "already":
            self.exception(400, 21301, "Brak autoryzacji.",
                           [f"Tokeny dla operacji uwierzytelniania {op['ref']} zostały już "
                            "pobrane."])
            return
        if problem:
            self.exception(400, 21301, "Brak autoryzacji.",
                           ["Status uwierzytelniania nie pozwala na pobranie tokenów."])
            return
        body = {"accessToken": make_token("access", op["ref"], op["nip"],
                                          sc.get("accessTokenSeconds", 900)),
                "refreshToken": make_token("refresh", op["ref"], op["nip"],
                                           sc.get("refreshTokenSeconds", 7 * 86400))}
        if "redeem" in sc.get("cutShort", []):
            self.reply_cut(200, body)
            return
        self.reply(200, body)

    @route("POST", r"/v2/auth/token/refresh")
    def auth_refresh(self):
        op = self.bearer("refresh")
        if op is None:
            return
        sc = self.scenario()
        if "refreshStatus" in sc:
            self.problem(sc["refreshStatus"], "Unauthorized", "refresh refused by the scenario")
            return
        body = {"accessToken": make_token("access", op["ref"], op["nip"],
                                          sc.get("accessTokenSeconds", 900))}
        if "refresh" in sc.get("cutShort", []):
            self.reply_cut(200, body)
            return
        self.reply(200, body)

    @route("DELETE", r"/v2/auth/sessions/current")
    def auth_revoke(self):
        op = self.require_access()
        if op is None:
            return
        sc = self.scenario()
        if "revokeStatus" in sc:
            self.exception(sc["revokeStatus"], 21301, "Brak autoryzacji.", ["refused by scenario"])
            return
        with AuthState.lock:
            op["revoked"] = True
        self.reply(204)
