"""KSeF certificates of the stand-in: limits, enrolment data, enrolment
(the PKCS#10 request checked: its signature, ECDSA P-256 with SHA-256, and
a subject equal to the enrolment data in order and string types; then a
certificate issued from the stand-in's own CA), the list and the download.

Scenario keys:
  limits           the limits record served instead of the default
  enrollmentData   the enrolment data served instead of the default
  brokenSerials    serial numbers whose download holds bytes that are no certificate
  extraSerials     serial numbers served by the download without being asked
  enrollStatus     answer an enrolment with this status and an exception record
  watchFolder      a folder whose file names are written to enrolment-saw.json when an
                   enrolment arrives (what the client had saved before sending)
"""
import base64
import datetime
import secrets
import threading

from standin import route
from ksef_auth import now_utc, rfc3339


class CertState:
    lock = threading.Lock()
    ca_key = None
    ca_cert = None
    issued = {}  # serial (hex) -> record


def ca():
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    with CertState.lock:
        if CertState.ca_cert is None:
            key = ec.generate_private_key(ec.SECP256R1())
            name = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "PL"),
                              x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Stand-in KSeF"),
                              x509.NameAttribute(NameOID.COMMON_NAME, "Stand-in KSeF CA")])
            now = now_utc()
            CertState.ca_cert = (x509.CertificateBuilder()
                                 .subject_name(name).issuer_name(name)
                                 .public_key(key.public_key())
                                 .serial_number(x509.random_serial_number())
                                 .not_valid_before(now - datetime.timedelta(days=1))
                                 .not_valid_after(now + datetime.timedelta(days=3650))
                                 .add_extension(x509.BasicConstraints(ca=True, path_length=0),
                                                critical=True)
                                 .sign(key, hashes.SHA256()))
            CertState.ca_key = key
        return CertState.ca_key, CertState.ca_cert


# The enrolment data's keys in the order the request's subject must follow.
SUBJECT_ORDER = [("countryName", "2.5.4.6"), ("organizationName", "2.5.4.10"),
                 ("commonName", "2.5.4.3"), ("serialNumber", "2.5.4.5"),
                 ("givenName", "2.5.4.42"), ("surname", "2.5.4.4"),
                 ("organizationIdentifier", "2.5.4.97"), ("uniqueIdentifier", "2.5.4.45")]
PRINTABLE = set("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 '()+,-./:=?")


class CertsMixin:
    def enrollment_data(self, op):
        sc = self.scenario()
        return sc.get("enrollmentData", {
            "commonName": "Firma Testowa Sp. z o.o.", "countryName": "PL",
            "organizationName": "Firma Testowa Sp. z o.o.",
            "organizationIdentifier": "VATPL-" + op["nip"]})

    @route("GET", r"/v2/certificates/limits")
    def cert_limits(self):
        if self.require_access() is None:
            return
        self.reply(200, self.scenario().get("limits", {
            "canRequest": True, "enrollment": {"limit": 6, "remaining": 5},
            "certificate": {"limit": 5, "remaining": 2}}))

    @route("GET", r"/v2/certificates/enrollments/data")
    def cert_enrollment_data(self):
        op = self.require_access()
        if op is None:
            return
        self.reply(200, self.enrollment_data(op))

    @route("POST", r"/v2/certificates/enrollments")
    def cert_enroll(self):
        import json
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes
        from cryptography.hazmat.primitives.asymmetric import ec
        op = self.require_access()
        if op is None:
            return
        sc = self.scenario()
        if sc.get("watchFolder"):
            import os
            with open(os.path.join(self.server.args.state_dir, "enrolment-saw.json"), "w") as f:
                json.dump(sorted(os.listdir(sc["watchFolder"])), f)
        if sc.get("enrollStatus"):
            self.exception(sc["enrollStatus"], 25003, "Wniosek odrzucony.")
            return
        try:
            req = json.loads(self.body)
            csr = x509.load_der_x509_csr(base64.b64decode(req["csr"]))
        except Exception as e:  # noqa: BLE001
            self.exception(400, 25001, "Nieprawidłowy wniosek.", [f"csr: {e}"])
            return
        problems = []
        if not csr.is_signature_valid:
            problems.append("signature does not verify")
        if not isinstance(csr.signature_hash_algorithm, hashes.SHA256):
            problems.append("not signed with SHA-256")
        key = csr.public_key()
        if not isinstance(key, ec.EllipticCurvePublicKey) or key.curve.name != "secp256r1":
            problems.append("not a P-256 key")
        data = self.enrollment_data(op)
        want = [(oid, data[k]) for k, oid in SUBJECT_ORDER if data.get(k) or k == "countryName"]
        got = []
        for rdn in csr.subject.rdns:
            for attr in rdn:
                got.append((attr.oid.dotted_string, attr.value))
                printable = all(c in PRINTABLE for c in attr.value)
                kind = attr._type.name
                if kind != ("PrintableString" if printable else "UTF8String"):
                    problems.append(f"{attr.oid.dotted_string} encoded as {kind}")
        if got != want:
            problems.append(f"subject {got} differs from {want}")
        if req.get("certificateType") not in ("Authentication", "Offline"):
            problems.append("certificateType")
        if problems:
            self.exception(400, 25002, "Dane wniosku niezgodne.", problems)
            return
        ca_key, ca_cert = ca()
        now = now_utc()
        valid_from = now
        if req.get("validFrom"):
            valid_from = datetime.datetime.fromisoformat(req["validFrom"].replace("Z", "+00:00"))
        serial = x509.random_serial_number()
        cert = (x509.CertificateBuilder()
                .subject_name(csr.subject).issuer_name(ca_cert.subject)
                .public_key(key).serial_number(serial)
                .not_valid_before(valid_from - datetime.timedelta(minutes=5))
                .not_valid_after(valid_from + datetime.timedelta(days=730))
                .sign(ca_key, hashes.SHA256()))
        from cryptography.hazmat.primitives import serialization
        serial_hex = format(serial, "X")
        ref = now.strftime("%Y%m%d-CE-") + secrets.token_hex(5).upper()
        with CertState.lock:
            CertState.issued[serial_hex] = {
                "der": cert.public_bytes(serialization.Encoding.DER),
                "name": req["certificateName"], "type": req["certificateType"],
                "status": "Active", "requestDate": rfc3339(now),
                "validFrom": rfc3339(valid_from), "validTo": rfc3339(cert.not_valid_after.replace(
                    tzinfo=datetime.timezone.utc)),
                "commonName": data.get("commonName", ""), "nip": op["nip"], "ref": ref}
        self.reply(202, {"referenceNumber": ref, "timestamp": rfc3339(now)})

    @route("POST", r"/v2/certificates/query")
    def cert_query(self):
        import json
        op = self.require_access()
        if op is None:
            return
        body = json.loads(self.body or b"{}")
        out = []
        with CertState.lock:
            for serial, c in CertState.issued.items():
                if body.get("status") and c["status"] != body["status"]:
                    continue
                out.append({"certificateSerialNumber": serial, "name": c["name"],
                            "type": c["type"], "commonName": c["commonName"],
                            "status": c["status"],
                            "subjectIdentifier": {"type": "Nip", "value": c["nip"]},
                            "validFrom": c["validFrom"], "validTo": c["validTo"],
                            "requestDate": c["requestDate"]})
        self.reply(200, {"certificates": out, "hasMore": False})

    @route("POST", r"/v2/certificates/retrieve")
    def cert_retrieve(self):
        import json
        if self.require_access() is None:
            return
        sc = self.scenario()
        serials = json.loads(self.body).get("certificateSerialNumbers", [])
        out = []
        with CertState.lock:
            for s in serials + sc.get("extraSerials", []):
                if s in sc.get("brokenSerials", []):
                    out.append({"certificate": base64.b64encode(b"no certificate").decode(),
                                "certificateName": "broken", "certificateSerialNumber": s,
                                "certificateType": "Authentication"})
                elif s in CertState.issued:
                    c = CertState.issued[s]
                    out.append({"certificate": base64.b64encode(c["der"]).decode(),
                                "certificateName": c["name"], "certificateSerialNumber": s,
                                "certificateType": c["type"]})
        self.reply(200, {"certificates": out})
