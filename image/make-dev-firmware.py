#!/usr/bin/env python3
"""Writes the development firmware image: the protocol's image size (its
blocks times the bytes a block, read from update/Protocol.h) from xorshift32.

The real image comes from the device's maker; this one only has to be
exactly the right size, always the same, and free of short repeats, so that
a skipped, doubled or swapped byte changes every check value after it.

xorshift32 (shifts 13, 17, 5) starts from the seed 0x4B4F5256 ("KORV");
each step's 32-bit state gives four bytes, least significant first.

usage: make-dev-firmware.py [output]   (default: resources/firmware.bin)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEED = 0x4B4F5256


def image_size():
    protocol = (ROOT / "update" / "Protocol.h").read_text(encoding="utf-8")
    block_bytes = re.search(r"kBlockBytes = (\d+);", protocol)
    blocks = re.search(r"kBlocks = (\d+);", protocol)
    if not block_bytes or not blocks:
        sys.exit("make-dev-firmware.py: no kBlockBytes and kBlocks in update/Protocol.h")
    return int(block_bytes.group(1)) * int(blocks.group(1))


def xorshift32_bytes(seed, count):
    state = seed
    out = bytearray()
    while len(out) < count:
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out += state.to_bytes(4, "little")
    return bytes(out[:count])


def main():
    default = ROOT / "resources" / "firmware.bin"
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    target.write_bytes(xorshift32_bytes(SEED, image_size()))


if __name__ == "__main__":
    main()
