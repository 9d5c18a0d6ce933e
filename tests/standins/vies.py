"""Stand-in of the EU VAT-number check (SOAP checkVat, document/literal).

Known numbers: VALID holds the pairs that answer valid=true; every other
well-formed request answers valid=false. Special numbers: "FAULT" answers a
SOAP fault INVALID_INPUT, "SLOW" answers after --delay seconds, "GARBAGE"
answers text that is no SOAP. GET /checkVatService.wsdl gives a WSDL whose
address points at this server.
"""
import os
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from standin import StandInHandler, main, route  # noqa: E402

SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
TYPES = "urn:ec.europa.eu:taxud:vies:services:checkVat:types"
VALID = {("DE", "123456789"), ("EL", "094259216"), ("PL", "5260250274")}


def envelope(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            f'<env:Envelope xmlns:env="{SOAP}"><env:Header/><env:Body>{body}</env:Body>'
            '</env:Envelope>')


def fault(text):
    return envelope(f"<env:Fault><faultcode>env:Server</faultcode>"
                    f"<faultstring>{text}</faultstring></env:Fault>")


class ViesHandler(StandInHandler):
    @route("GET", r"/checkVatService\.wsdl")
    def wsdl(self):
        scheme = "https" if self.server.args.tls else "http"
        location = f"{scheme}://127.0.0.1:{self.server.server_address[1]}/services/checkVatService"
        self.reply(200, (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<wsdl:definitions xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" '
            'xmlns:wsdlsoap="http://schemas.xmlsoap.org/wsdl/soap/">'
            '<wsdl:service name="otherService"><wsdl:port name="checkVatPort">'
            '<wsdlsoap:address location="http://127.0.0.1:9/wrong"/></wsdl:port></wsdl:service>'
            '<wsdl:service name="checkVatService"><wsdl:port name="checkVatPort" '
            'binding="impl:checkVatBinding">'
            f'<wsdlsoap:address location="{location}"/></wsdl:port></wsdl:service>'
            '</wsdl:definitions>'), "text/xml; charset=utf-8")

    @route("POST", r"/services/checkVatService")
    def check_vat(self):
        if not self.headers.get("Content-Type", "").startswith("text/xml") \
                or "SOAPAction" not in self.headers:
            self.reply(415, "expected a SOAP 1.1 request")
            return
        try:
            root = ET.fromstring(self.body)
            req = root.find(f"{{{SOAP}}}Body/{{{TYPES}}}checkVat")
            country = req.find(f"{{{TYPES}}}countryCode").text or ""
            number = req.find(f"{{{TYPES}}}vatNumber").text or ""
        except (ET.ParseError, AttributeError):
            self.reply(500, fault("INVALID_INPUT"), "text/xml; charset=utf-8")
            return
        if number == "FAULT":
            self.reply(500, fault("INVALID_INPUT"), "text/xml; charset=utf-8")
            return
        if number == "GARBAGE":
            self.reply(200, "<html>maintenance</html>", "text/html")
            return
        if number == "SLOW":
            time.sleep(self.server.args.delay)
        valid = (country, number) in VALID
        name = "<name>Firma Testowa GmbH</name><address>Hauptstr. 1\nBerlin</address>" \
            if valid else '<name xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" ' \
                          'xsi:nil="true"/>'
        body = (f'<ns2:checkVatResponse xmlns:ns2="{TYPES}">'
                f"<ns2:countryCode>{country}</ns2:countryCode>"
                f"<ns2:vatNumber>{number}</ns2:vatNumber>"
                "<ns2:requestDate>2026-01-15+01:00</ns2:requestDate>"
                f"<ns2:valid>{'true' if valid else 'false'}</ns2:valid>")
        body += name.replace("<name", "<ns2:name").replace("</name>", "</ns2:name>") \
                    .replace("<address>", "<ns2:address>").replace("</address>", "</ns2:address>")
        body += "</ns2:checkVatResponse>"
        self.reply(200, envelope(body), "text/xml; charset=utf-8")


if __name__ == "__main__":
    sys.exit(main(ViesHandler, lambda ap: ap.add_argument("--delay", type=float, default=5.0)))
