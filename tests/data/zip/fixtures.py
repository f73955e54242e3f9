#!/usr/bin/env python3
"""ZIP archives for the ZIP back end's tests, made afresh in a folder by Info-ZIP's zip and Python's zipfile.

    fixtures.py make DIR       writes the archives listed in make() into DIR
    fixtures.py test ZIP       exits with 0 when zipfile reads every member with its CRC
    fixtures.py inspect ZIP    prints the archive's entries as JSON, with each member's raw compressed bytes
                               hashed, read straight from the file
"""
import hashlib
import json
import os
import random
import struct
import subprocess
import sys
import zipfile
import zlib

STAMP = (2001, 2, 3, 4, 5, 6)


def disk_image(seed, size):
    """Bytes like a disk image: text, random runs and empty sectors."""
    rng = random.Random(seed)
    out = bytearray()
    words = [b"MSX", b"BASIC", b"DISK", b"GAME", b"SCREEN", b"COLOR", b"PRINT", b"\r\n", b"10 ", b"GOTO"]
    while len(out) < size:
        kind = rng.randrange(3)
        if kind == 0:
            out += b" ".join(rng.choice(words) for _ in range(rng.randrange(20, 200)))
        elif kind == 1:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(64, 2048)))
        else:
            out += b"\xe5" * 512 * rng.randrange(1, 8)
    return bytes(out[:size])


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def patch(path, old, new):
    data = open(path, "rb").read()
    assert len(old) == len(new) and data.count(old) >= 1
    open(path, "wb").write(data.replace(old, new))


def info(name, method, comment=b""):
    zi = zipfile.ZipInfo(name, STAMP)
    zi.compress_type = method
    zi.comment = comment
    zi.external_attr = 0o644 << 16
    return zi


def set_sizes(path, name, usize=None, crc=None):
    """Rewrites the uncompressed size and/or CRC of one member in its local and central headers."""
    data = bytearray(open(path, "rb").read())
    raw = name.encode()
    for sig, crc_at, usize_at, name_at in ((b"PK\x03\x04", 14, 22, 30), (b"PK\x01\x02", 16, 24, 46)):
        at = 0
        while (at := data.find(sig, at)) >= 0:
            if data[at + name_at:at + name_at + len(raw)] == raw:
                if usize is not None:
                    struct.pack_into("<I", data, at + usize_at, usize)
                if crc is not None:
                    struct.pack_into("<I", data, at + crc_at, crc)
            at += 4
    open(path, "wb").write(bytes(data))


def make_infozip(d):
    src = os.path.join(d, "src-infozip")
    write(os.path.join(src, "README.TXT"), b"MSX games\r\n" * 300)
    write(os.path.join(src, "GAME.ROM"), disk_image(1, 32768))
    write(os.path.join(src, "DISKS", "GAME.DSK"), disk_image(2, 737280))
    for p in ("README.TXT", "GAME.ROM", "DISKS/GAME.DSK", "DISKS"):
        os.utime(os.path.join(src, p), (1000000000, 1000000000))
    subprocess.run(["zip", "-q", "-r", "-n", ".ROM", os.path.join(d, "infozip.zip"), "README.TXT", "GAME.ROM",
                    "DISKS"], cwd=src, check=True)
    subprocess.run(["zip", "-q", "-P", "secret", os.path.join(d, "encrypted.zip"), "README.TXT"], cwd=src,
                   check=True)
    write(os.path.join(src, "BIG.BIN"), random.Random(3).randbytes(200000))
    subprocess.run(["zip", "-q", "-s", "64k", os.path.join(d, "split.zip"), "BIG.BIN"], cwd=src, check=True)


def make_python(d):
    path = os.path.join(d, "python.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.comment = b"MSX collection"
        # Written under an ASCII stand-in of the same length, then given its Windows-31J bytes without the flag.
        z.writestr(info("SOFTXX.DSK", zipfile.ZIP_DEFLATED, b"side A"), disk_image(4, 368640))
        z.writestr(info("ディスク.DSK", zipfile.ZIP_STORED), disk_image(5, 65536))
        z.writestr(info("SUB/", zipfile.ZIP_STORED), b"")
        z.writestr(info("SUB/TAPE.CAS", zipfile.ZIP_DEFLATED), disk_image(6, 20000))
    patch(path, b"SOFTXX.DSK", "ソフト.DSK".encode("cp932"))


def make_hostile(d):
    with zipfile.ZipFile(os.path.join(d, "hostile.zip"), "w") as z:
        for name in ("../evil.txt", "/abs.txt", "C:/drive.txt", "a/../../up.txt", "..\\back.txt", "ok.txt"):
            z.writestr(info(name, zipfile.ZIP_DEFLATED), b"payload " + name.encode())
    zeros = bytes(65536)
    body = disk_image(7, 65536)
    for name, data in (("claims4g", zeros), ("claims4g-1", zeros), ("longer", body), ("shorter", body),
                       ("badcrc", body)):
        path = os.path.join(d, name + ".zip")
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(info("ok.txt", zipfile.ZIP_DEFLATED), b"fine")
            z.writestr(info("M.DSK", zipfile.ZIP_DEFLATED), data)
        if name == "claims4g":
            set_sizes(path, "M.DSK", usize=0xFFFFFFFF)
        elif name == "claims4g-1":
            set_sizes(path, "M.DSK", usize=0xFFFFFFFE)
        elif name == "longer":
            set_sizes(path, "M.DSK", usize=1000, crc=zlib.crc32(data[:1000]))
        elif name == "shorter":
            set_sizes(path, "M.DSK", usize=100000)
        else:
            set_sizes(path, "M.DSK", crc=zlib.crc32(data) ^ 1)


def make_damaged(d):
    good = open(os.path.join(d, "infozip.zip"), "rb").read()
    cd = good.find(b"PK\x01\x02")
    write(os.path.join(d, "damaged-signature.zip"), good[:cd] + b"PK\x01\x09" + good[cd + 4:])
    second = good.find(b"PK\x01\x02", cd + 4)
    offset = struct.unpack_from("<I", good, second + 42)[0]
    write(os.path.join(d, "damaged-offset.zip"),
          good[:second + 42] + struct.pack("<I", offset + 7) + good[second + 46:])
    write(os.path.join(d, "truncated.zip"), good[:len(good) // 2])
    write(os.path.join(d, "text.zip"), b"not an archive\n")


def make_huge(d):
    """A ZIP64 archive of 4.5 GB: one stored member, a hole, then its central directory (a sparse file)."""
    name = b"HUGE.DSK"
    data = b"x" * 1000
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                          len(name), 0, 0, 0, 0, 0, 0) + name
    cd_at = 4608 * 1024 * 1024
    end64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), cd_at)
    locator = struct.pack("<IIQI", 0x07064B50, 0, cd_at + len(central), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), 0xFFFFFFFF, 0)
    with open(os.path.join(d, "huge.zip"), "wb") as f:
        f.write(local + name + data)
        f.seek(cd_at)
        f.write(central + end64 + locator + end)


def make_big(d):
    """Eight 720 KB disk images: the archive a killed write-back works on."""
    with zipfile.ZipFile(os.path.join(d, "big.zip"), "w") as z:
        for i in range(8):
            z.writestr(info("DISK%d.DSK" % i, zipfile.ZIP_STORED if i % 2 else zipfile.ZIP_DEFLATED),
                       random.Random(100 + i).randbytes(737280))


def make_interop(d):
    """The same three files as other archivers write them, and archives that strict readers refuse."""
    src = os.path.join(d, "src-interop")
    write(os.path.join(src, "README.TXT"), b"MSX games\r\n" * 300)
    write(os.path.join(src, "GAME.DSK"), disk_image(11, 737280))
    write(os.path.join(src, "SAVE.DSK"), disk_image(12, 368640))
    files = ["README.TXT", "GAME.DSK", "SAVE.DSK"]
    for p in files:
        os.utime(os.path.join(src, p), (1000000000, 1000000000))
    run = lambda args, **kw: subprocess.run(args, cwd=src, check=True, **kw)
    run(["bsdtar", "--format", "zip", "-cf", os.path.join(d, "bsdtar-deflate.zip")] + files)
    run(["bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf",
         os.path.join(d, "bsdtar-store.zip")] + files)
    with open(os.path.join(d, "infozip-streamed.zip"), "wb") as out:
        zipper = subprocess.Popen(["zip", "-q", "-", *files], cwd=src, stdout=subprocess.PIPE)
        out.write(zipper.stdout.read())
        assert zipper.wait() == 0
    run(["zip", "-q", "-fz", os.path.join(d, "infozip-zip64.zip")] + files)
    run(["zip", "-q", os.path.join(d, "trailing.zip")] + files)
    with open(os.path.join(d, "trailing.zip"), "ab") as f:
        f.write(b"\x1a" * 97)
    # Written under an ASCII stand-in of the same length, then given UTF-8 bytes without the flag, as
    # Info-ZIP does in a UTF-8 locale.
    path = os.path.join(d, "utf8-unflagged.zip")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info("ABCDEFGHI.DSK", zipfile.ZIP_DEFLATED), disk_image(13, 20000))
        z.writestr(info("README.TXT", zipfile.ZIP_DEFLATED), b"readme")
    patch(path, b"ABCDEFGHI.DSK", "ゲーム.DSK".encode("utf-8"))
    # A symbolic link member beside a file.
    os.symlink("GAME.DSK", os.path.join(src, "LINK.DSK"))
    run(["zip", "-q", "-y", os.path.join(d, "link.zip"), "LINK.DSK", "README.TXT"])


def make_overlap(d):
    """OUTER.DSK, stored, whose data hold INNER.DSK's local header and data; both in the central directory."""
    inner_data = disk_image(14, 4000)
    name = b"INNER.DSK"
    crc = zlib.crc32(inner_data)
    inner = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, crc, len(inner_data), len(inner_data),
                        len(name), 0) + name + inner_data
    outer_data = b"\xe5" * 512 + inner + b"\xe5" * 512
    outer_name = b"OUTER.DSK"
    outer_crc = zlib.crc32(outer_data)
    outer_local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, outer_crc, len(outer_data),
                              len(outer_data), len(outer_name), 0) + outer_name
    inner_at = len(outer_local) + 512

    def central(n, c, size, at):
        return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, c, size, size, len(n), 0, 0,
                           0, 0, 0, at) + n

    cd = central(outer_name, outer_crc, len(outer_data), 0) + central(name, crc, len(inner_data), inner_at)
    body = outer_local + outer_data
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(cd), len(body), 0)
    write(os.path.join(d, "overlap.zip"), body + cd + end)


def make(d):
    os.makedirs(d, exist_ok=True)
    make_interop(d)
    make_overlap(d)
    make_infozip(d)
    make_python(d)
    make_hostile(d)
    make_damaged(d)
    make_huge(d)
    make_big(d)


def level9(data):
    """The size of zlib's raw deflate at its best level."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return len(c.compress(data) + c.flush())


def extra_ids(f, at, n, m):
    """The ids of the local header's extra fields, as 2-byte strings."""
    f.seek(at + 30 + n)
    extra = f.read(m)
    ids = []
    i = 0
    while i + 4 <= len(extra):
        ids.append(extra[i:i + 2])
        i += 4 + struct.unpack_from("<H", extra, i + 2)[0]
    return ids


def test(path):
    """0 when zipfile reads every member with its CRC."""
    with zipfile.ZipFile(path) as z:
        return 0 if z.testzip() is None else 1


def inspect(path):
    out = {"entries": []}
    with open(path, "rb") as f, zipfile.ZipFile(path) as z:
        out["comment"] = z.comment.hex()
        for zi in z.infolist():
            raw = zi.orig_filename.encode("utf-8" if zi.flag_bits & 0x800 else "cp437")
            f.seek(zi.header_offset)
            head = f.read(30)
            n, m = struct.unpack_from("<HH", head, 26)
            local_name = f.read(n)
            f.seek(m, 1)
            data = f.read(zi.compress_size)
            after = f.read(24)
            descriptor = b""
            if zi.flag_bits & 0x08:
                wide = b"\x01\x00" in extra_ids(f, zi.header_offset, n, m)
                skip = 4 if after[:4] == b"PK\x07\x08" else 0
                descriptor = after[:skip + (20 if wide else 12)]
            f.seek(zi.header_offset)
            local = f.read(30 + n + m)
            out["entries"].append({
                "local": hashlib.sha256(local).hexdigest(), "descriptor": descriptor.hex(),
                "name": raw.hex(), "localName": local_name.hex(), "utf8": bool(zi.flag_bits & 0x800),
                "method": zi.compress_type, "crc": zi.CRC, "size": zi.file_size, "csize": zi.compress_size,
                "time": list(zi.date_time), "comment": zi.comment.hex(), "attr": zi.external_attr,
                "data": hashlib.sha256(data).hexdigest(),
                "level9": level9(z.read(zi)) if zi.compress_type == zipfile.ZIP_DEFLATED else 0,
            })
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "test":
        sys.exit(test(sys.argv[2]))
    else:
        inspect(sys.argv[2])
