"""Stand-in of the KSeF 2.0 service for govlink tests.

Routes live under /v2/ like the service's own; the FA(3) schema is served
from the publisher's path. A test steers the answers by writing
<state-dir>/scenario.json (read afresh on every request), for instance

  {"publicKeys": [{"usage": ["SymmetricKeyEncryption"], "validDays": 30}],
   "publicKeysStatus": 200, "publicKeysBody": "raw reply text instead of the list",
   "xsdStatus": 200, "xsdBody": "text served instead of the schema"}

Any request can be answered otherwise, before its route, by "replies": keys
"METHOD path-regex", values with status (200), body (text or a JSON value),
contentType, size (that many bytes of "x" as the body), delaySeconds (a
wait before the answer) and stallAfter (sends that many bytes of the body,
then nothing more for stallSeconds, 30), e.g.

  {"replies": {"POST /v2/sessions/online": {"status": 201, "body": {}}}}

Every public-key entry gets its own RSA key and a certificate whose
not-after lies validDays from now; state-dir/keys/<n>.pem holds entry n's
certificate so a test can compare what the client wrote. An entry with
"withdrawn": true stands for a key withdrawn out of turn: it is left out of
the list (unless "stillListed": true, a list that lags behind) and a session
opening that names its publicKeyId is refused with 21470, as is one that
names a key never served; its private key no longer unwraps. More routes: add
methods with @route to KsefHandler (or subclass it).
"""
import base64
import datetime
import hashlib
import json
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402
from ksef_auth import AuthMixin  # noqa: E402
from ksef_sessions import SessionsMixin  # noqa: E402
from ksef_certs import CertsMixin  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SHIPPED_XSD = os.path.join(HERE, "..", "..", "govlink", "schemas", "FA", "schemat_FA(3)_v1-0E.xsd")

DEFAULT_KEYS = [
    {"usage": ["KsefTokenEncryption"], "validDays": 400},
    {"usage": ["SymmetricKeyEncryption"], "validDays": 400},
]


def _rfc3339(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.%f") + "+00:00"


def _rsa_key(name):
    """The RSA key <name>: made once per test run when the run names a folder
    for them (KW_TEST_KEY_DIR), else made here."""
    from cryptography.hazmat.primitives import serialization
    from cryptography.hazmat.primitives.asymmetric import rsa

    folder = os.environ.get("KW_TEST_KEY_DIR", "")
    path = os.path.join(folder, f"ksef-rsa-{name}.pem") if folder else ""
    if path:
        try:
            with open(path, "rb") as f:
                return serialization.load_pem_private_key(f.read(), password=None)
        except (OSError, ValueError):
            pass
    private = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    if path:
        # Written aside and renamed, so a stand-in of a parallel test reads a whole key.
        os.makedirs(folder, exist_ok=True)
        tmp = f"{path}.{os.getpid()}.{threading.get_ident()}"
        with open(tmp, "wb") as f:
            f.write(private.private_bytes(serialization.Encoding.PEM,
                                          serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
        os.replace(tmp, path)
    return private


class KsefHandler(CertsMixin, SessionsMixin, AuthMixin, StandInHandler):
    cert_lock = threading.Lock()
    cert_cache = {}
    key_by_id = {}  # publicKeyId of every certificate served -> its private key

    def scenario(self):
        path = os.path.join(self.server.args.state_dir, "scenario.json")
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def canned(self, path):
        for key, answer in self.scenario().get("replies", {}).items():
            method, _, rx = key.partition(" ")
            if method != self.command or not re.fullmatch(rx, path):
                continue
            time.sleep(float(answer.get("delaySeconds", 0)))
            body = answer.get("body", b"")
            ctype = answer.get("contentType")
            if "size" in answer:
                body = b"x" * int(answer["size"])
            elif isinstance(body, (dict, list)):
                body = json.dumps(body).encode("utf-8")
                ctype = ctype or "application/json"
            elif isinstance(body, str):
                body = body.encode("utf-8")
            status = int(answer.get("status", 200))
            if "stallAfter" not in answer:
                try:
                    self.reply(status, body, content_type=ctype)
                except OSError:  # a client that refuses a long answer hangs up
                    self.close_connection = True
                return True
            self.send_response(status)
            if ctype:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:int(answer["stallAfter"])])
            self.wfile.flush()
            time.sleep(float(answer.get("stallSeconds", 30)))
            self.close_connection = True
            return True
        return False

    def key_id(self, der):
        """The service's publicKeyId: SHA-256 of the DER SubjectPublicKeyInfo, Base64."""
        from cryptography import x509
        from cryptography.hazmat.primitives import serialization
        spki = x509.load_der_x509_certificate(der).public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo)
        return base64.b64encode(hashlib.sha256(spki).digest()).decode("ascii")

    def withdrawn_key_ids(self):
        out = set()
        for i, key in enumerate(self.scenario().get("publicKeys", DEFAULT_KEYS)):
            if key.get("withdrawn"):
                out.add(self.key_id(self.make_certificate(i, key.get("validDays", 365))[0]))
        return out

    def make_certificate(self, index, valid_days):
        """One RSA certificate per (entry, validity), kept for the stand-in's life."""
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import rsa
        from cryptography.x509.oid import NameOID

        key = (index, valid_days)
        with self.cert_lock:
            if key in self.cert_cache:
                return self.cert_cache[key]
            now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
            private = _rsa_key(f"{index}-{valid_days}")
            name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, f"Stand-in KSeF key {index}")])
            not_after = now + datetime.timedelta(days=valid_days)
            cert = (x509.CertificateBuilder()
                    .subject_name(name).issuer_name(name)
                    .public_key(private.public_key())
                    .serial_number(x509.random_serial_number())
                    .not_valid_before(now - datetime.timedelta(days=1))
                    .not_valid_after(not_after)
                    .sign(private, hashes.SHA256()))
            folder = os.path.join(self.server.args.state_dir, "keys")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, f"{index}.pem"), "wb") as f:
                f.write(cert.public_bytes(serialization.Encoding.PEM))
            entry = (cert.public_bytes(serialization.Encoding.DER), now - datetime.timedelta(days=1),
                     not_after)
            self.key_by_id[self.key_id(entry[0])] = private
            self.cert_cache[key] = entry
            return entry

    @route("GET", r"/v2/security/public-key-certificates")
    def public_keys(self):
        sc = self.scenario()
        status = sc.get("publicKeysStatus", 200)
        if "publicKeysBody" in sc:  # raw text, as a hostile service might send it
            self.reply(status, sc["publicKeysBody"], content_type="application/json")
            return
        if status != 200:
            self.reply(status, {"exception": {"exceptionDetailList": [
                {"exceptionCode": 21000, "exceptionDescription": "stand-in failure"}]}})
            return
        out = []
        for i, key in enumerate(sc.get("publicKeys", DEFAULT_KEYS)):
            der, valid_from, valid_to = self.make_certificate(i, key.get("validDays", 365))
            if key.get("withdrawn") and not key.get("stillListed"):
                continue
            out.append({
                "certificate": base64.b64encode(der).decode("ascii"),
                "certificateId": base64.b64encode(hashlib.sha256(der).digest()).decode("ascii"),
                "publicKeyId": self.key_id(der),
                "validFrom": _rfc3339(valid_from),
                # The entry's own date may differ from the certificate's:
                # clients must go by the certificate.
                "validTo": _rfc3339(valid_from + datetime.timedelta(days=key.get("listedDays", 1))),
                "usage": key.get("usage", []),
            })
        self.reply(200, out)

    @route("GET", r"/wzor/2025/06/25/13775/schemat\.xsd")
    def schema(self):
        sc = self.scenario()
        status = sc.get("xsdStatus", 200)
        if "xsdBody" in sc:
            body = sc["xsdBody"].encode("utf-8")
        else:
            with open(SHIPPED_XSD, "rb") as f:
                body = f.read()
        if status == 204:
            self.reply(204)
            return
        self.reply(status, body if status == 200 else b"not here", content_type="application/xml")


if __name__ == "__main__":
    sys.exit(main(KsefHandler))
