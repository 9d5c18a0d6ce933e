"""Base of the loopback stand-in servers that tests start.

A stand-in listens on 127.0.0.1 on a free port, over HTTP or HTTPS with a
test CA made at start-up, writes every request to a journal (one JSON object
a line), prints one line "READY port=<n> ca=<file>" when it accepts
connections, and ends by itself after its lifetime.

A concrete stand-in subclasses StandInHandler, adds routes with
@route(METHOD, regex) and calls main(HandlerClass).
"""

import argparse
import base64
import datetime
import ipaddress
import json
import os
import re
import signal
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs


def make_test_ca(folder):
    """Writes ca.pem, server.pem and server.key for 127.0.0.1/localhost."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    os.makedirs(folder, exist_ok=True)
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Stand-in Test CA")])
    ca = (x509.CertificateBuilder()
          .subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key())
          .serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(minutes=5))
          .not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                       content_commitment=False, key_encipherment=False,
                                       data_encipherment=False, key_agreement=False,
                                       encipher_only=False, decipher_only=False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_name)
            .public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(minutes=5))
            .not_valid_after(now + datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([
                x509.DNSName("localhost"),
                x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), critical=False)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                           critical=False)
            .sign(ca_key, hashes.SHA256()))
    paths = {n: os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key")}
    with open(paths["ca.pem"], "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(paths["server.pem"], "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(paths["server.key"], "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM,
                                  serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return paths


def route(method, pattern):
    """Marks a handler method as the answer to METHOD on a path matching pattern."""
    def mark(fn):
        fn._route = (method.upper(), re.compile(pattern + r"\Z"))
        return fn
    return mark


class StandInHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1.0"
    journal_lock = threading.Lock()

    def log_message(self, fmt, *args):  # quiet: the journal is the record
        pass

    @classmethod
    def routes(cls):
        found = []
        for name in dir(cls):
            fn = getattr(cls, name)
            if callable(fn) and hasattr(fn, "_route"):
                found.append((fn._route[0], fn._route[1], fn))
        return found

    def _journal(self, body):
        entry = {
            "method": self.command,
            "path": urlsplit(self.path).path,
            "query": parse_qs(urlsplit(self.path).query, keep_blank_values=True),
            "headers": {k: v for k, v in self.headers.items()},
        }
        try:
            entry["body"] = body.decode("utf-8")
        except UnicodeDecodeError:
            entry["body_b64"] = base64.b64encode(body).decode("ascii")
        path = self.server.journal_path
        if path:
            with self.journal_lock, open(path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def _dispatch(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.body = body
        self._journal(body)
        path = urlsplit(self.path).path
        self.query = parse_qs(urlsplit(self.path).query, keep_blank_values=True)
        if self.canned(path):
            return
        for method, rx, fn in self.routes():
            m = rx.match(path)
            if method == self.command and m:
                fn(self, *m.groups())
                return
        self.reply(404, {"error": "no route", "path": path})

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = _dispatch

    def canned(self, path):
        """A stand-in may answer a request before its routes; True when it did."""
        return False

    def reply(self, status, body=b"", content_type=None, headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
            content_type = content_type or "application/json"
        elif isinstance(body, str):
            body = body.encode("utf-8")
            content_type = content_type or "text/plain; charset=utf-8"
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main(handler_class, extra_args=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--journal", default="")
    ap.add_argument("--lifetime", type=float, default=600.0)
    if extra_args:
        extra_args(ap)
    args = ap.parse_args()
    os.makedirs(args.state_dir, exist_ok=True)

    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_class)
    server.daemon_threads = True
    server.journal_path = args.journal or os.path.join(args.state_dir, "journal.jsonl")
    server.args = args
    ca = ""
    if args.tls:
        paths = make_test_ca(os.path.join(args.state_dir, "tls"))
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(paths["server.pem"], paths["server.key"])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        ca = paths["ca.pem"]
    if hasattr(handler_class, "setup_server"):
        handler_class.setup_server(server)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    # A short poll, so the stop a test waits for is not held up by it.
    t = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.02},
                         daemon=True)
    t.start()
    print(f"READY port={server.server_address[1]} ca={ca}", flush=True)
    stop.wait(args.lifetime)
    server.shutdown()
    server.server_close()
    return 0
