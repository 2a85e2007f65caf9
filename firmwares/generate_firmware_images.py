#!/usr/bin/python3
"""Writes the firmware image of every device family, run by the build.

    generate_firmware_images.py OUTPUT_DIR

writes OUTPUT_DIR/<family>/firmware.dfw for Pelion, PelionF, Arco and ArcoF.
The version stamped into each image is read from the version file beside this
script (<family>/<family lower case>_firmware_version.json), so the number the
application offers and the number the device reports after the update are the
same. Standard library only; the output is the same on every run.

Image layout (all numbers big-endian), read by firmwareimage.cpp:
    0   4  magic "VCFW"
    4  16  family, ASCII, padded with NUL bytes
   20   4  version in thousandths (1.462 -> 1462)
   24   4  payload length in bytes
   28   4  CRC-32 of the payload (the zlib/IEEE polynomial)
   32   .  payload
"""

import hashlib
import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

MAGIC = b"VCFW"
FAMILY_FIELD = 16
FAMILIES = ["Pelion", "PelionF", "Arco", "ArcoF"]
# Payload sizes differ per family, so an image of one family never has the
# length of another.
PAYLOAD_BASE = 160 * 1024
PAYLOAD_STEP = 12 * 1024 + 7


def read_version(family):
    path = os.path.join(HERE, family, family.lower() + "_firmware_version.json")
    with open(path, encoding="utf-8") as f:
        version = json.load(f)["version"]
    return int(round(version * 1000))


def payload(family, version, size):
    """A banner, then a SHA-256 counter stream: looks like code, compresses badly."""
    banner = ("Vossa %s firmware %d.%03d\n" % (family, version // 1000, version % 1000)).encode("ascii")
    seed = banner
    out = bytearray(banner)
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(seed + counter.to_bytes(8, "big")).digest()
        counter += 1
    return bytes(out[:size])


def image(family, version, body):
    name = family.encode("ascii")
    assert len(name) <= FAMILY_FIELD
    header = MAGIC + name.ljust(FAMILY_FIELD, b"\0")
    header += struct.pack(">III", version, len(body), zlib.crc32(body) & 0xFFFFFFFF)
    return header + body


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out_dir = sys.argv[1]
    for index, family in enumerate(FAMILIES):
        version = read_version(family)
        body = payload(family, version, PAYLOAD_BASE + index * PAYLOAD_STEP)
        write_if_changed(os.path.join(out_dir, family, "firmware.dfw"), image(family, version, body))
    return 0


if __name__ == "__main__":
    sys.exit(main())
