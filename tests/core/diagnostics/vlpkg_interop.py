#!/usr/bin/env python3
"""vlpkg against a reader and a writer of its own, built from the written layout only.

The writer builds a package byte by byte (head, directory, sections in its own LZSS stream, a long
trailer) and vlpkg must read it; vlpkg builds a package and the reader must take it apart.
Usage: vlpkg_interop.py PATH_TO_VLPKG
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile

HEAD = 2754
ENTRIES = 92
MARKER = b"HeAdEr_MaRk\0"


# ---- LZSS as the format describes it: MSB-first bits, 4096-byte zero window, write position 1.

def lzss_decode(data, limit):
    window = bytearray(4096)
    r = 1
    out = bytearray()
    bits = "".join(format(b, "08b") for b in data)
    i = 0
    while len(out) < limit:
        if i + 1 > len(bits):
            break
        if bits[i] == "1":
            if i + 9 > len(bits):
                break
            b = int(bits[i + 1:i + 9], 2)
            i += 9
            out.append(b)
            window[r] = b
            r = (r + 1) % 4096
            continue
        if i + 13 > len(bits):
            break
        pos = int(bits[i + 1:i + 13], 2)
        if pos == 0:
            break
        if i + 17 > len(bits):
            break
        length = int(bits[i + 13:i + 17], 2) + 2
        i += 17
        for k in range(length):
            b = window[(pos + k) % 4096]
            out.append(b)
            window[r] = b
            r = (r + 1) % 4096
    return bytes(out[:limit])


def lzss_encode(data):
    """Greedy, with matches found through the last positions of each 3-byte prefix."""
    bits = []
    seen = {}
    n = len(data)
    i = 0
    while i < n:
        best_len, best_src = 0, 0
        for src in reversed(seen.get(data[i:i + 3], [])[-32:]):
            if i - src > 4096 or (src + 1) % 4096 == 0:
                continue
            length = 0
            while length < 17 and i + length < n and data[src + length] == data[i + length]:
                length += 1
            if length > best_len:
                best_len, best_src = length, src
        if best_len >= 2:
            bits.append("0" + format((1 + best_src) % 4096, "012b") + format(best_len - 2, "04b"))
            step = best_len
        else:
            bits.append("1" + format(data[i], "08b"))
            step = 1
        for k in range(i, i + step):
            seen.setdefault(data[k:k + 3], []).append(k)
        i += step
    bits.append("0" * 13)
    s = "".join(bits)
    s += "0" * (-len(s) % 8)
    return bytes(int(s[k:k + 8], 2) for k in range(0, len(s), 8))


# ---- The container layout.

def entry_bytes(type_, offset, length, stamp, stored):
    day, month, year, weekday, hour, minute, second, hundredths = stamp
    return struct.pack("<hHii4sBBHBBBBBi", type_, 49, offset, length, b"\0" * 4, day, month, year,
                       weekday, hour, minute, second, hundredths, stored)


def parse_entry(b):
    f = struct.unpack("<hHii4sBBHBBBBBi", b)
    return {"type": f[0], "method": f[1], "offset": f[2], "length": f[3], "reserved": f[4],
            "stamp": f[5:13], "stored": f[13]}


def field(text, width):
    return text[:width].ljust(width, b"\0")


def cstr(b):
    return b.split(b"\0", 1)[0]


def part_header(product, rtype, priority, confirmation, status, support, vendor, description, email):
    h = (field(product[:30], 31) + bytes([rtype, priority]) + b"\0" * 4 + field(confirmation[:12], 13)
         + struct.pack("<HH", status, 0) + field(support[:25], 26) + field(vendor[:30], 31)
         + field(description[:63], 64) + b"\0" * 48 + field(email[:75], 76) + b"\0" * 132)
    assert len(h) == 431
    return h


def write_package(path, sections, part_name, part):
    preamble = field(b"Scrutex PRO Data File\r\nWritten by the interop test.\r\n\0\x1a", 80)
    preamble += b"XKV\0D0"
    directory = bytearray(ENTRIES * 29)
    body = bytearray()
    # Entries in no particular order, with a free entry between them.
    slots = [5, 0, 91, 17]
    stamps = [(1, 2, 1999, 1, 3, 4, 5, 6), (31, 12, 2030, 2, 23, 59, 58, 99),
              (15, 7, 2026, 3, 12, 0, 0, 50), (29, 2, 2028, 2, 6, 30, 15, 1)]
    for (type_, content), slot, stamp in zip(sections, slots, stamps):
        stream = lzss_encode(content)
        offset = HEAD + len(body)
        body += stream
        directory[slot * 29:(slot + 1) * 29] = entry_bytes(type_, offset, len(content), stamp,
                                                           len(stream))
    image = preamble + bytes(directory) + bytes(body)
    assert len(preamble) == 86
    start = len(image)
    header = part_header(b"Disk Doctor", 0, 7, b"C0NF1RMAT10N", 1, b"Gold", b"Acme Software",
                         b"Drive makes noises", b"support@acme.example")
    image += part + MARKER + header + field(part_name, 12) + struct.pack("<II", start, len(part))
    with open(path, "wb") as f:
        f.write(image)
    return stamps


def read_package(path):
    with open(path, "rb") as f:
        image = f.read()
    assert len(image) >= HEAD, "head"
    entries = [parse_entry(image[86 + 29 * i:86 + 29 * (i + 1)]) for i in range(ENTRIES)]
    sections = {}
    for e in entries:
        if e["type"] != 0 and e["length"] > 0:
            stream = image[e["offset"]:e["offset"] + e["stored"]]
            sections[e["type"]] = (e, lzss_decode(stream, e["length"]))
    trailer = None
    if image[-463:-451] == MARKER:
        t = image[-463:]
        trailer = {"header": t[12:443], "name": cstr(t[443:455]),
                   "start": struct.unpack("<I", t[455:459])[0],
                   "length": struct.unpack("<I", t[459:463])[0]}
    return image, entries, sections, trailer


def vlpkg(tool, *args, check=True):
    r = subprocess.run([tool, *args], capture_output=True)
    if check and r.returncode != 0:
        raise AssertionError(f"vlpkg {' '.join(args)} failed: {r.stderr.decode()}")
    return r


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def vlpkg_reads_our_file(tool, tmp):
    rng = random.Random(5)
    description = field(b"Collected by the interop test", 82) + struct.pack("<H", 3)
    text = b"[ReqInfo]\r\nVendor=Acme\r\n" * 40
    binary = bytes(rng.randrange(4) for _ in range(3000)) + bytes(rng.randrange(256) for _ in range(500))
    sections = [(1, description), (80, text), (87, binary), (-5, b"zzzzzzzzzzzzzzzzzzzzzzzz")]
    path = os.path.join(tmp, "ours.QX_")
    stamps = write_package(path, sections, b"LETTERVW.RP_", b"Dear vendor,\r\n")

    info = json.loads(vlpkg(tool, "info", path, "--json").stdout)
    expect(info["version"] == {"major": 1, "minor": 1}, f"version from letter D: {info['version']}")
    expect(info["description"] == "Collected by the interop test", info["description"])
    expect(info["collection_source"] == 3, "collection source")
    expect(info["collected"] == "1999-02-01 03:04:05.06", info["collected"])
    listed = {s["type"]: s for s in info["sections"]}
    expect(sorted(listed) == [-5, 1, 80, 87], f"types {sorted(listed)}")
    for (type_, content), slot, stamp in zip(sections, [5, 0, 91, 17], stamps):
        s = listed[type_]
        expect(s["entry"] == slot and s["length"] == len(content) and s["method"] == 49,
               f"entry of {type_}: {s}")
        day, month, year, _, hour, minute, second, hundredths = stamp
        expect(s["written"] == f"{year:04}-{month:02}-{day:02} {hour:02}:{minute:02}:{second:02}."
               f"{hundredths:02}", s["written"])
        out = os.path.join(tmp, f"section{type_}")
        vlpkg(tool, "extract", path, str(type_), out)
        with open(out, "rb") as f:
            expect(f.read() == content, f"section {type_} content")
    t = info["trailer"]
    expect(t["form"] == "long" and t["file_name"] == "LETTERVW.RP_" and t["length"] == 14, str(t))
    expect(t["product"] == "Disk Doctor" and t["priority"] == 7 and t["status"] == 1, str(t))
    expect(t["confirmation"] == "C0NF1RMAT10N" and t["vendor"] == "Acme Software", str(t))
    expect(t["vendor_email"] == "support@acme.example" and t["support_status"] == "Gold", str(t))

    with open(path, "rb") as f:
        whole = f.read()
    vlpkg(tool, "cut-part", path)
    with open(path, "rb") as f:
        expect(f.read() == whole[:t["start"]], "cut-part restores the sections")

    # Our raw stream through vlpkg decompress, and vlpkg's raw stream through our decoder.
    raw = os.path.join(tmp, "raw")
    with open(raw, "wb") as f:
        f.write(lzss_encode(text + binary))
    vlpkg(tool, "decompress", raw, raw + ".out")
    with open(raw + ".out", "rb") as f:
        expect(f.read() == text + binary, "vlpkg decompress of our stream")
    src = os.path.join(tmp, "src")
    with open(src, "wb") as f:
        f.write(binary + text)
    vlpkg(tool, "compress", src, raw, "--force")
    with open(raw, "rb") as f:
        stream = f.read()
    expect(lzss_decode(stream, 10 ** 9) == binary + text, "our decoder on vlpkg's stream")
    expect(len(stream) <= (9 * len(binary + text) + 15) // 8 + 2, "worst-case bound")


def we_read_vlpkgs_file(tool, tmp):
    path = os.path.join(tmp, "theirs.QX_")
    vlpkg(tool, "create", path)
    with open(path, "rb") as f:
        head = f.read()
    expect(len(head) == HEAD, "new file is 2754 bytes")
    expect(head.startswith(b"Scrutex PRO Data File\r\n"), "preamble text")
    nul = head.index(b"\0")
    expect(nul + 2 <= 80 and head[nul + 1] == 0x1A and head[nul + 2:80] == bytes(78 - nul),
           "NUL, 0x1A, zeros")
    expect(head[80:86] == b"XKV\0F0" and head[86:] == bytes(ENTRIES * 29), "tag, letter, directory")

    rng = random.Random(9)
    files = {80: b"[UserInfo]\r\nFirstName=Ann\r\n" * 30,
             88: bytes(rng.randrange(256) for _ in range(2000)),
             1: b"A description".ljust(82, b"\0") + b"\x02\x00"}
    for type_, content in files.items():
        name = os.path.join(tmp, f"in{type_}")
        with open(name, "wb") as f:
            f.write(content)
        vlpkg(tool, "store", path, str(type_), name)
    letter = os.path.join(tmp, "LETTERVW.RP_")
    with open(letter, "wb") as f:
        f.write(b"The letter.\r\n")
    vlpkg(tool, "append-part", path, letter, "--confirmation", "6AVP0042")

    r = vlpkg(tool, "store", path, "81", letter, check=False)
    expect(r.returncode == 1 and b"cut-part" in r.stderr, "store refuses a file with a part")

    image, entries, sections, trailer = read_package(path)
    expect(sorted(sections) == [1, 80, 88], f"types {sorted(sections)}")
    end = HEAD
    for slot, type_ in enumerate([80, 88, 1]):
        e, content = sections[type_]
        expect(entries[slot]["type"] == type_, f"slot {slot}")
        expect(content == files[type_], f"section {type_} decodes to what was stored")
        expect(e["method"] == 49 and e["reserved"] == b"\0" * 4, f"method and reserved of {type_}")
        expect(e["offset"] == end, f"section {type_} follows the one before")
        day, month, year, weekday, hour, minute, second, _ = e["stamp"]
        expect(1 <= day <= 31 and 1 <= month <= 12 and year >= 2000 and weekday < 7
               and hour < 24 and minute < 60 and second < 61, f"stamp {e['stamp']}")
        end += e["stored"]
    expect(trailer is not None, "long trailer")
    expect(trailer["start"] == end and trailer["length"] == 13 and trailer["name"] == b"LETTERVW.RP_",
           str(trailer))
    expect(image[end:end + 13] == b"The letter.\r\n", "part bytes")
    expect(len(image) == end + 13 + 463, "nothing else behind the trailer")
    h = trailer["header"]
    expect(cstr(h[37:50]) == b"6AVP0042" and struct.unpack("<HH", h[50:54]) == (3, 0), "header fields")

    expect(vlpkg(tool, "name", tmp, "R", "100").stdout.strip().endswith(b"R-001.02S"), "name")


def damaged_files_fail_cleanly(tool, tmp):
    rng = random.Random(11)
    bogus_head = bytearray(field(b"Scrutex PRO Data File\r\n", 80) + b"XKV\0F0" + bytes(ENTRIES * 29))
    bogus_head[86:115] = entry_bytes(1, 2000000, 0x7FFFFFFF, (1, 1, 2000, 0, 0, 0, 0, 0), -5)
    bogus_head[115:144] = entry_bytes(80, -1, 100, (1, 1, 2000, 0, 0, 0, 0, 0), 10)
    bogus_head[144:173] = entry_bytes(81, HEAD, 1 << 30, (1, 1, 2000, 0, 0, 0, 0, 0), 3)
    bogus_head += b"\xff\xff\xff"  # section 81: a run of literals 0xFF, then the stream ends
    short_trailer = b"x" * 10 + MARKER + b"\0" * 52 + b"N".ljust(12, b"\0") + struct.pack("<II", 999, 9)
    damaged = {"empty": b"", "noise": bytes(rng.randrange(256) for _ in range(100)),
               "bogus_head": bytes(bogus_head), "short_trailer": short_trailer,
               "head_cut": bytes(bogus_head[:2000])}
    for name, content in damaged.items():
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(content)
        runs = [("info", path), ("info", path, "--json"), ("extract", path, "1", path + ".1"),
                ("extract", path, "80", path + ".80"), ("extract", path, "81", path + ".81"),
                ("cut-part", path), ("decompress", path, path + ".raw"),
                ("store", path, "5", path)]
        for args in runs:
            r = vlpkg(tool, *args, check=False)
            expect(r.returncode >= 0, f"vlpkg {args} died of signal {-r.returncode}")
            lines = r.stderr.decode().splitlines()
            expect(r.returncode == 0 or (len(lines) == 1 and lines[0].startswith("vlpkg: ")),
                   f"vlpkg {args}: exit {r.returncode} with {lines}")
    r = vlpkg(tool, "extract", os.path.join(tmp, "bogus_head"), "81", os.path.join(tmp, "cut81"),
              check=False)
    expect(r.returncode == 1 and not os.path.exists(os.path.join(tmp, "cut81")),
           "a stream that ends early is not extracted")


def main():
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        vlpkg_reads_our_file(tool, tmp)
        we_read_vlpkgs_file(tool, tmp)
        damaged_files_fail_cleanly(tool, tmp)
    print("vlpkg interop: 3 passed, 0 failed")


if __name__ == "__main__":
    main()
