"""Online sessions of the KSeF stand-in: opening (the session key unwrapped
with the private key of the served certificate), sending (the invoice
decrypted, its sizes and hashes checked, then its FA(3) schema with
xmllint; what arrived is kept in state-dir/received/<reference>.xml), closing, the session and invoice queries, UPO receipts that
follow the UPO schema, invoice download and the metadata query.

An accepted invoice has status 100 until it has been asked for
invoiceProcessingPolls times (default 0), then 200 with a KSeF number, or
450 when it failed the schema check.

Scenario keys:
  sessionHours            validity of a new session (12)
  invoiceProcessingPolls  status answers with code 100 first (0)
  maxInvoiceBytes         the largest invoice accepted (1 000 000)
  rejectAccess            every access token is refused with 401
  endSessions             every session counts as ended by the service
  metadata, metadataHasMore, metadataTruncated  the metadata query's answer
  metadataPages           pages served by the request's pageOffset, each
                          {"invoices", "hasMore", "isTruncated"}; an offset
                          past the list gets an empty last page
  metadataFailPage        the pageOffset answered with status 500
  metadataNullInvoices    "invoices" is served as null
  upoBody                 text served instead of the UPO document
  statusCode              invoice status code served instead of the real one
  rejectInvoices          a text: every invoice sent fails with it (450)
  invoiceBody             bytes (text) served by the invoice download
  invoicingDelayDays      days between an invoice's arrival and its invoicingDate (0)
  metadataFilterByDate    the metadata items are filtered by their invoicingDate
                          against the request's dateRange, a date without an
                          offset read as Polish time (Europe/Warsaw)
"""
import base64
import datetime
import hashlib
import json
import os
import secrets
import subprocess
import tempfile
import threading
import xml.etree.ElementTree as ET
import zoneinfo
from xml.sax.saxutils import escape

from standin import route
from ksef_auth import now_utc, rfc3339

HERE = os.path.dirname(os.path.abspath(__file__))
FA_DIR = os.path.join(HERE, "..", "..", "govlink", "schemas", "FA")
FA_NS = "http://crd.gov.pl/wzor/2025/06/25/13775/"
DEFS_URL = "http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/"


def reference(kind):
    return now_utc().strftime("%Y%m%d-") + kind + "-" + secrets.token_hex(5).upper() + "-" + \
        secrets.token_hex(5).upper() + "-" + secrets.token_hex(1).upper()


def schema_errors(xml_bytes):
    """xmllint's complaints about an invoice against the FA(3) schema ("" when valid)."""
    folder = tempfile.mkdtemp()
    try:
        catalog = os.path.join(folder, "catalog.xml")
        base = "file://" + os.path.abspath(os.path.join(FA_DIR, "bazowe")) + "/"
        with open(catalog, "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0"?>\n<catalog xmlns="urn:oasis:names:tc:entity:xmlns:'
                    'xml:catalog">\n'
                    f'<rewriteURI uriStartString="{DEFS_URL}" rewritePrefix="{base}"/>\n'
                    f'<rewriteSystem systemIdStartString="{DEFS_URL}" rewritePrefix="{base}"/>\n'
                    '</catalog>\n')
        doc = os.path.join(folder, "invoice.xml")
        with open(doc, "wb") as f:
            f.write(xml_bytes)
        env = dict(os.environ, XML_CATALOG_FILES=catalog)
        r = subprocess.run(["xmllint", "--noout", "--nonet", "--schema",
                            os.path.join(FA_DIR, "schemat_FA(3)_v1-0E.xsd"), doc],
                           capture_output=True, env=env, timeout=60)
        return "" if r.returncode == 0 else r.stderr.decode("utf-8", "replace").strip()
    finally:
        for n in os.listdir(folder):
            os.unlink(os.path.join(folder, n))
        os.rmdir(folder)


class SessionState:
    lock = threading.Lock()
    sessions = {}   # reference -> dict
    invoices = {}   # ksef number -> bytes


def b64(data):
    return base64.b64encode(data).decode("ascii")


class SessionsMixin:
    def access(self):
        if self.scenario().get("rejectAccess"):
            self.unauthorized("the access token was refused")
            return None
        return self.require_access()

    def session_of(self, op, ref):
        with SessionState.lock:
            s = SessionState.sessions.get(ref)
        if s is None or s["nip"] != op["nip"]:
            self.exception(400, 21173, "Brak sesji o wskazanym numerze referencyjnym.",
                           [f"Sesja o numerze referencyjnym {ref} nie została odnaleziona."])
            return None
        return s

    def my_session(self, ref):
        """The caller's session of this reference, or None after the refusal."""
        op = self.access()
        return None if op is None else self.session_of(op, ref)

    def unwrap(self, wrapped, keys):
        from cryptography.hazmat.primitives import hashes
        from cryptography.hazmat.primitives.asymmetric import padding
        for key in keys:
            try:
                return key.decrypt(wrapped, padding.OAEP(mgf=padding.MGF1(hashes.SHA256()),
                                                         algorithm=hashes.SHA256(), label=None))
            except ValueError:
                continue
        return None

    @route("POST", r"/v2/sessions/online")
    def session_open(self):
        op = self.access()
        if op is None:
            return
        sc = self.scenario()
        try:
            req = json.loads(self.body)
            enc = req["encryption"]
            wrapped = base64.b64decode(enc["encryptedSymmetricKey"], validate=True)
            iv = base64.b64decode(enc["initializationVector"], validate=True)
            form = req["formCode"]
        except (ValueError, KeyError, TypeError) as e:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
            return
        if form != {"systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"}:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [json.dumps(form)])
            return
        key_id = enc.get("publicKeyId")
        withdrawn = self.withdrawn_key_ids()
        if key_id is not None:
            if key_id not in self.key_by_id or key_id in withdrawn:
                self.exception(400, 21470, "Przesłany identyfikator klucza jest nieznany lub "
                               "wskazuje na wycofany klucz.",
                               [f"Klucz o identyfikatorze {key_id} nie jest wspierany."])
                return
            keys = [self.key_by_id[key_id]]
        else:
            keys = [k for i, k in list(self.key_by_id.items()) if i not in withdrawn]
        key = self.unwrap(wrapped, keys)
        if key is None or len(key) != 32 or len(iv) != 16:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.",
                           ["the session key cannot be unwrapped or has a wrong size"])
            return
        ref = reference("SO")
        created = now_utc()
        until = created + datetime.timedelta(hours=sc.get("sessionHours", 12))
        with SessionState.lock:
            SessionState.sessions[ref] = {"ref": ref, "nip": op["nip"], "key": key, "iv": iv,
                                          "created": created, "updated": created,
                                          "validUntil": until, "open": True, "invoices": []}
        self.reply(201, {"referenceNumber": ref, "validUntil": rfc3339(until)})

    @route("POST", r"/v2/sessions/online/([^/]*)/close")
    def session_close(self, ref):
        s = self.my_session(ref)
        if s is None:
            return
        with SessionState.lock:
            was_open = s["open"]
            s["open"] = False
            s["updated"] = now_utc()
        if not was_open:
            self.exception(400, 21180, "Status sesji nie pozwala na wykonanie operacji.",
                           [f"Status sesji {ref} uniemożliwia jej zamknięcie."])
            return
        self.reply(204)

    @route("POST", r"/v2/sessions/online/([^/]*)/invoices")
    def session_send(self, ref):
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        from cryptography.hazmat.primitives import padding as sympad
        s = self.my_session(ref)
        if s is None:
            return
        sc = self.scenario()
        if sc.get("endSessions"):  # the service ended every session early
            with SessionState.lock:
                s["open"] = False
        if not s["open"] or s["validUntil"] < now_utc():
            self.exception(400, 21180, "Status sesji nie pozwala na wykonanie operacji.",
                           [f"Status sesji {ref} uniemożliwia wysyłkę faktur."])
            return
        try:
            req = json.loads(self.body)
            content = base64.b64decode(req["encryptedInvoiceContent"], validate=True)
            enc_hash = base64.b64decode(req["encryptedInvoiceHash"], validate=True)
            plain_hash = base64.b64decode(req["invoiceHash"], validate=True)
            enc_size, plain_size = int(req["encryptedInvoiceSize"]), int(req["invoiceSize"])
        except (ValueError, KeyError, TypeError) as e:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
            return
        if len(content) != enc_size:
            self.exception(400, 21402, "Nieprawidłowy rozmiar pliku.",
                           ["Długość treści nie zgadza się z rozmiarem pliku."])
            return
        if hashlib.sha256(content).digest() != enc_hash:
            self.exception(400, 21403, "Nieprawidłowy skrót pliku.",
                           ["Skrót treści nie zgadza się ze skrótem pliku."])
            return
        try:
            d = Cipher(algorithms.AES(s["key"]), modes.CBC(s["iv"])).decryptor()
            padded = d.update(content) + d.finalize()
            u = sympad.PKCS7(128).unpadder()
            plain = u.update(padded) + u.finalize()
        except ValueError as e:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
            return
        if len(plain) != plain_size or hashlib.sha256(plain).digest() != plain_hash:
            self.exception(400, 21403, "Nieprawidłowy skrót pliku.",
                           ["the decrypted invoice does not match its size and hash"])
            return
        if plain_size > sc.get("maxInvoiceBytes", 1000000):
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.",
                           ["the invoice is larger than allowed"])
            return
        errors = schema_errors(plain) or sc.get("rejectInvoices", "")
        number, issued = "", ""
        try:
            root = ET.fromstring(plain)
            number = root.findtext(f"{{{FA_NS}}}Fa/{{{FA_NS}}}P_2") or ""
            issued = root.findtext(f"{{{FA_NS}}}Fa/{{{FA_NS}}}P_1") or ""
        except ET.ParseError:
            pass
        inv_ref = reference("EE")
        now = now_utc()
        # What arrived, for the tests to compare byte for byte.
        folder = os.path.join(self.server.args.state_dir, "received")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, inv_ref + ".xml"), "wb") as f:
            f.write(plain)
        with SessionState.lock:
            s["invoices"].append({
                "referenceNumber": inv_ref, "ordinal": len(s["invoices"]) + 1,
                "plain": plain, "hash": hashlib.sha256(plain).digest(),
                "received": now, "errors": errors, "number": number, "issued": issued,
                "pollsLeft": sc.get("invoiceProcessingPolls", 0), "ksef": None})
            s["updated"] = now
        self.reply(202, {"referenceNumber": inv_ref})

    # ---- queries -----------------------------------------------------------

    def advance(self, s, inv):
        """The invoice's state after one more question."""
        with SessionState.lock:
            if inv["pollsLeft"] > 0:
                inv["pollsLeft"] -= 1
                return
            if inv["ksef"] is None and not inv["errors"]:
                inv["ksef"] = "%s-%s-%s-%s" % (s["nip"], inv["received"].strftime("%Y%m%d"),
                                               secrets.token_hex(6).upper(),
                                               secrets.token_hex(1).upper())
                inv["assigned"] = now_utc()
                SessionState.invoices[inv["ksef"]] = inv["plain"]

    def invoice_record(self, s, inv):
        sc = self.scenario()
        # An invoice the service took days after it arrived (an outage, a queue).
        taken = inv["received"] + datetime.timedelta(days=sc.get("invoicingDelayDays", 0))
        rec = {"ordinalNumber": inv["ordinal"], "referenceNumber": inv["referenceNumber"],
               "invoicingDate": rfc3339(taken), "invoiceHash": b64(inv["hash"])}
        if inv["number"]:
            rec["invoiceNumber"] = inv["number"]
        if inv["pollsLeft"] > 0 or (inv["ksef"] is None and not inv["errors"]):
            rec["status"] = {"code": 150, "description": "Trwa przetwarzanie"}
            if inv["pollsLeft"] > 0:
                rec["status"] = {"code": 100, "description": "Faktura przyjęta do dalszego "
                                 "przetwarzania"}
        elif inv["errors"]:
            rec["status"] = {"code": 450, "description": "Błąd weryfikacji semantyki dokumentu "
                             "faktury", "details": [inv["errors"][:500]]}
        else:
            rec["ksefNumber"] = inv["ksef"]
            rec["acquisitionDate"] = rfc3339(inv["assigned"])
            rec["permanentStorageDate"] = rfc3339(inv["assigned"])
            rec["status"] = {"code": 200, "description": "Sukces"}
        if "statusCode" in sc:
            rec["status"] = {"code": sc["statusCode"], "description": "stand-in status"}
        return rec

    def find_invoice(self, s, inv_ref):
        for inv in s["invoices"]:
            if inv["referenceNumber"] == inv_ref:
                return inv
        self.exception(400, 21405, "Błąd walidacji danych wejściowych.",
                       [f"Faktura {inv_ref} nie została odnaleziona."])
        return None

    @route("GET", r"/v2/sessions")
    def sessions_list(self):
        op = self.access()
        if op is None:
            return
        size = int(self.query.get("pageSize", ["10"])[0])
        with SessionState.lock:
            mine = [s for s in SessionState.sessions.values() if s["nip"] == op["nip"]]
        out = []
        for s in mine[:size]:
            n = len(s["invoices"])
            failed = sum(1 for i in s["invoices"] if i["errors"])
            item = {"referenceNumber": s["ref"], "dateCreated": rfc3339(s["created"]),
                    "dateUpdated": rfc3339(s["updated"]),
                    "status": {"code": 100 if s["open"] else 200,
                               "description": "Sesja otwarta" if s["open"] else
                               "Sesja przetworzona"},
                    "totalInvoiceCount": n, "successfulInvoiceCount": n - failed,
                    "failedInvoiceCount": failed}
            if s["open"]:
                item["validUntil"] = rfc3339(s["validUntil"])
            out.append(item)
        body = {"sessions": out}
        if len(mine) > size:
            body["continuationToken"] = "more"
        self.reply(200, body)

    @route("GET", r"/v2/sessions/([^/]+)")
    def session_status(self, ref):
        s = self.my_session(ref)
        if s is None:
            return
        n = len(s["invoices"])
        failed = sum(1 for i in s["invoices"] if i["errors"])
        body = {"status": {"code": 100 if s["open"] else 200,
                           "description": "Sesja otwarta" if s["open"] else "Sesja przetworzona"},
                "dateCreated": rfc3339(s["created"]), "dateUpdated": rfc3339(s["updated"]),
                "validUntil": rfc3339(s["validUntil"]), "invoiceCount": n,
                "successfulInvoiceCount": n - failed, "failedInvoiceCount": failed}
        if not s["open"]:
            body["upo"] = {"pages": [{"referenceNumber": ref + "-UPO",
                                      "downloadUrl": f"https://127.0.0.1/upo/{ref}",
                                      "downloadUrlExpirationDate":
                                          rfc3339(now_utc() + datetime.timedelta(days=1))}]}
        self.reply(200, body)

    def invoice_list(self, ref, only_failed):
        s = self.my_session(ref)
        if s is None:
            return
        size = int(self.query.get("pageSize", ["10"])[0])
        chosen = [i for i in s["invoices"] if i["errors"] or not only_failed]
        for inv in chosen:
            self.advance(s, inv)
        body = {"invoices": [self.invoice_record(s, i) for i in chosen[:size]]}
        if len(chosen) > size:
            body["continuationToken"] = "more"
        self.reply(200, body)

    @route("GET", r"/v2/sessions/([^/]+)/invoices")
    def session_invoices(self, ref):
        self.invoice_list(ref, False)

    @route("GET", r"/v2/sessions/([^/]+)/invoices/failed")
    def session_invoices_failed(self, ref):
        self.invoice_list(ref, True)

    @route("GET", r"/v2/sessions/([^/]+)/invoices/([^/]+)")
    def invoice_status(self, ref, inv_ref):
        if inv_ref == "failed":  # the route above, matched here first
            self.invoice_list(ref, True)
            return
        s = self.my_session(ref)
        if s is None:
            return
        inv = self.find_invoice(s, inv_ref)
        if inv is None:
            return
        self.advance(s, inv)
        self.reply(200, self.invoice_record(s, inv))

    @route("GET", r"/v2/sessions/([^/]+)/invoices/([^/]+)/upo")
    def invoice_upo(self, ref, inv_ref):
        s = self.my_session(ref)
        if s is None:
            return
        inv = self.find_invoice(s, inv_ref)
        if inv is None:
            return
        sc = self.scenario()
        if "upoBody" in sc:
            self.reply(200, sc["upoBody"], content_type="application/xml")
            return
        if inv["ksef"] is None:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.",
                           ["UPO nie jest jeszcze dostępne."])
            return
        local = datetime.timezone(datetime.timedelta(hours=1))
        self.reply(200, upo_document(s, inv, local), content_type="application/xml")

    @route("GET", r"/v2/invoices/ksef/([^/]+)")
    def invoice_download(self, number):
        op = self.access()
        if op is None:
            return
        sc = self.scenario()
        if "invoiceBody" in sc:
            self.reply(200, sc["invoiceBody"].encode("utf-8"), content_type="application/xml")
            return
        with SessionState.lock:
            body = SessionState.invoices.get(number)
        if body is None:
            self.exception(400, 21164, "Faktura o podanym identyfikatorze nie istnieje.",
                           [f"Faktura {number} nie została odnaleziona."])
            return
        self.reply(200, body, content_type="application/xml")

    @route("POST", r"/v2/invoices/query/metadata")
    def invoices_metadata(self):
        op = self.access()
        if op is None:
            return
        try:
            filters = json.loads(self.body)
            filters["dateRange"]["from"]
            filters["subjectType"]
        except (ValueError, KeyError, TypeError) as e:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
            return
        sc = self.scenario()
        try:
            offset = int(self.query.get("pageOffset", ["0"])[0])
            size = int(self.query.get("pageSize", ["10"])[0])
        except ValueError as e:
            self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
            return
        if sc.get("metadataFailPage") == offset:
            self.reply(500, {"title": "Internal Server Error", "status": 500})
            return
        if "metadataPages" in sc:
            pages = sc["metadataPages"]
            page = pages[offset] if 0 <= offset < len(pages) else {}
            items = page.get("invoices", [])[:size]
            has_more = page.get("hasMore", False)
            truncated = page.get("isTruncated", False)
        else:
            items = sc.get("metadata", [])
            has_more = sc.get("metadataHasMore", False)
            truncated = sc.get("metadataTruncated", False)
        if sc.get("metadataFilterByDate"):
            try:
                low = service_time(filters["dateRange"]["from"])
                high = filters["dateRange"].get("to")
                high = service_time(high) if high else now_utc()
            except ValueError as e:
                self.exception(400, 21405, "Błąd walidacji danych wejściowych.", [repr(e)])
                return
            items = [i for i in items if low <= service_time(i["invoicingDate"]) <= high]
        if sc.get("metadataNullInvoices"):
            items = None
        self.reply(200, {"hasMore": has_more, "isTruncated": truncated, "invoices": items})


def service_time(text):
    """An ISO 8601 date and time as the service reads it: with "Z" or an
    offset as given, without one in Polish time."""
    t = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    if t.tzinfo is None:
        t = t.replace(tzinfo=zoneinfo.ZoneInfo("Europe/Warsaw"))
    return t


def upo_document(s, inv, tz):
    issued = inv["issued"] or inv["received"].strftime("%Y-%m-%d")
    return (
        '<?xml version="1.0" encoding="utf-8"?>\n'
        '<Potwierdzenie xmlns="http://upo.schematy.mf.gov.pl/KSeF/v4-3">\n'
        '\t<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>\n'
        f'\t<NumerReferencyjnySesji>{s["ref"]}</NumerReferencyjnySesji>\n'
        '\t<Uwierzytelnienie>\n\t\t<IdKontekstu>\n'
        f'\t\t\t<Nip>{s["nip"]}</Nip>\n\t\t</IdKontekstu>\n'
        f'\t\t<SkrotDokumentuUwierzytelniajacego>{b64(hashlib.sha256(s["ref"].encode()).digest())}'
        '</SkrotDokumentuUwierzytelniajacego>\n\t</Uwierzytelnienie>\n'
        '\t<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>\n'
        '\t<KodFormularza>FA (3)</KodFormularza>\n'
        '\t<Dokument>\n'
        f'\t\t<NipSprzedawcy>{s["nip"]}</NipSprzedawcy>\n'
        f'\t\t<NumerKSeFDokumentu>{inv["ksef"]}</NumerKSeFDokumentu>\n'
        f'\t\t<NumerFaktury>{escape(inv["number"] or "-")}</NumerFaktury>\n'
        f'\t\t<DataWystawieniaFaktury>{issued}</DataWystawieniaFaktury>\n'
        f'\t\t<DataPrzeslaniaDokumentu>{inv["received"].astimezone(tz).isoformat(timespec="milliseconds")}'
        '</DataPrzeslaniaDokumentu>\n'
        f'\t\t<DataNadaniaNumeruKSeF>{inv["assigned"].astimezone(tz).isoformat(timespec="milliseconds")}'
        '</DataNadaniaNumeruKSeF>\n'
        f'\t\t<SkrotDokumentu>{b64(inv["hash"])}</SkrotDokumentu>\n'
        '\t\t<TrybWysylki>Online</TrybWysylki>\n'
        '\t</Dokument>\n'
        '</Potwierdzenie>\n')
