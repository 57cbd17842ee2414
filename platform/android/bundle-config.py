#!/usr/bin/env python3
"""Writes an app bundle's BundleConfig.pb: the protobuf message android.bundle.BundleConfig.

The message holds one field, bundletool { version }, the version of the bundle format the
package follows; the store reads it to pick the defaults for what it leaves unset (splits by
screen density, ABI and language; compression as the store chooses), which is what the game
wants. No protobuf compiler is needed for that much: the bytes are written by hand below.

    usage: bundle-config.py VERSION OUT
"""
import sys


def varint(n):
    out = bytearray()
    while True:
        byte, n = n & 0x7F, n >> 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def field(number, payload):  # a length-delimited field (wire type 2): a string or a message
    return varint(number << 3 | 2) + varint(len(payload)) + payload


def main():
    version, out = sys.argv[1], sys.argv[2]
    parts = version.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        sys.exit(f"bundle-config: want a version like 1.15.6, got '{version}'")
    bundletool = field(2, version.encode())  # Bundletool.version = 2 (1 is reserved)
    with open(out, "wb") as f:
        f.write(field(1, bundletool))  # BundleConfig.bundletool = 1


if __name__ == "__main__":
    main()
