"""SMTP receiver stand-in (aiosmtpd) on 127.0.0.1.

--mode starttls (default): plain connection offering STARTTLS; AUTH only
       after it.
--mode implicit: TLS from the first byte (needs --tls).
--mode plain: no TLS offered at all.
--user/--password: the one login accepted (AUTH PLAIN or LOGIN).
--refuse ADDR: RCPT TO of this address is refused with 550 and a text.
--stall-mail SECONDS: the answer to MAIL FROM waits that long.
--refuse-greeting TEXT: every connection is greeted with this refusal
       (e.g. "554 5.7.1 ...") instead of 220; QUIT is answered, nothing else.
--refuse-data TEXT: the message is refused with this reply after its
       content has been sent.

Every accepted message is written as messages/<n>.eml in the state folder
exactly as received, and the journal gets one line per message with the
envelope, the login used and whether the session was encrypted.
"""

import argparse
import asyncio
import json
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import make_test_ca  # noqa: E402


class Refusal(asyncio.Protocol):
    """A server that turns every client away at its greeting."""

    def __init__(self, text, log):
        self.text = text
        self.log = log

    def connection_made(self, transport):
        self.transport = transport
        self.log({"refused_greeting": True})
        transport.write((self.text + "\r\n").encode("utf-8"))

    def data_received(self, data):
        for line in data.split(b"\n"):
            if line.strip().upper() == b"QUIT":
                self.transport.write(b"221 Bye\r\n")
                self.transport.close()
                return
            if line.strip():
                self.transport.write(b"503 5.5.1 Refused\r\n")


class Receiver:
    def __init__(self, args):
        self.args = args
        self.count = 0
        self.folder = os.path.join(args.state_dir, "messages")
        os.makedirs(self.folder, exist_ok=True)
        self.journal = args.journal or os.path.join(args.state_dir, "journal.jsonl")

    def log(self, record):
        with open(self.journal, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.args.stall_mail > 0:
            await asyncio.sleep(self.args.stall_mail)
        envelope.mail_from = address
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.args.refuse and address.lower() == self.args.refuse.lower():
            self.log({"refused": address})
            return "550 5.1.1 Skrzynka <%s> nie istnieje" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.refuse_data:
            self.log({"refused_data": envelope.mail_from})
            return self.args.refuse_data
        self.count += 1
        path = os.path.join(self.folder, "%d.eml" % self.count)
        with open(path, "wb") as f:
            f.write(envelope.original_content)
        encrypted = server.transport.get_extra_info("ssl_object") is not None
        self.log({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                  "login": getattr(session, "kw_login", ""), "tls": encrypted,
                  "file": path, "size": len(envelope.original_content)})
        return "250 Message accepted"


def main():
    # Refused handshakes are what some tests want; the journal is the record.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore", DeprecationWarning)
    ap = argparse.ArgumentParser()
    ap.add_argument("--tls", action="store_true")
    ap.add_argument("--state-dir", required=True)
    ap.add_argument("--journal", default="")
    ap.add_argument("--lifetime", type=float, default=600.0)
    ap.add_argument("--mode", choices=("starttls", "implicit", "plain"), default="starttls")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--refuse", default="")
    ap.add_argument("--stall-mail", type=float, default=0.0)
    ap.add_argument("--refuse-greeting", default="")
    ap.add_argument("--refuse-data", default="")
    args = ap.parse_args()
    os.makedirs(args.state_dir, exist_ok=True)

    ca = ""
    ctx = None
    if args.tls or args.mode == "implicit":
        paths = make_test_ca(os.path.join(args.state_dir, "tls"))
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(paths["server.pem"], paths["server.key"])
        ca = paths["ca.pem"]
    receiver = Receiver(args)

    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
        ok = bool(args.user) and login == args.user and password == args.password
        receiver.log({"auth": login, "ok": ok, "mechanism": mechanism})
        if ok:
            session.kw_login = login
        return AuthResult(success=ok, handled=False)

    def factory():
        if args.refuse_greeting:
            return Refusal(args.refuse_greeting, receiver.log)
        return SMTP(receiver, hostname="standin.local", ident="stand-in",
                    tls_context=ctx if args.mode == "starttls" else None,
                    authenticator=authenticate if args.user else None,
                    auth_required=bool(args.user), auth_require_tls=True,
                    decode_data=False, timeout=30)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=ctx if args.mode == "implicit" else None))
    port = server.sockets[0].getsockname()[1]
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    loop.add_signal_handler(signal.SIGINT, stop.set)
    print("READY port=%d ca=%s" % (port, ca), flush=True)

    async def run():
        try:
            await asyncio.wait_for(stop.wait(), args.lifetime)
        except asyncio.TimeoutError:
            pass
        server.close()
        await server.wait_closed()

    loop.run_until_complete(run())
    return 0


if __name__ == "__main__":
    sys.exit(main())
