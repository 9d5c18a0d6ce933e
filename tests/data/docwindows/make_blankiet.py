#!/usr/bin/env python3
# Writes blankiet.bnk, the transfer-form file expected for the fixture of
# tests/kwotix3/docwindows/blankietfile_test.cpp, field by field.
import struct

def text(s):
    u = s.encode("utf-16-le")
    return struct.pack("<i", len(u) // 2) + u

empty = text("")
buyer_name = "Firma Handlowa"              # stored as "Firma\r\n  Handlowa"
buyer_addr = "ul. Krótka 5\r\n00-950 Warszawa"
seller_name = "Sprzedawca Testowy"         # stored as "Sprzedawca\tTestowy"
seller_addr = "ul. Długa 1\r\n31-000 Kraków"

out = b""
out += struct.pack("<hh", 5, 7)
out += struct.pack("<q", 1234500)          # 123.45
out += struct.pack("<BB", 0, 1)
out += text(buyer_name + "\r\n" + "ul. Krótka 5 00-950 Warszawa")
out += empty * 2
out += text(seller_name + "\r\n" + "ul. Długa 1 31-000 Kraków")
out += empty                               # no bank account
out += text("Faktura FV 1/2024")
out += empty
out += text(seller_addr)
out += empty * 2
out += text(buyer_addr)
out += empty * 3
out += struct.pack("<hBh", 0, 0, 0)
out += empty * 2
out += struct.pack("<ii", 0, 22762)
out += empty * 3
open("blankiet.bnk", "wb").write(out)
