#!/usr/bin/env python3
"""Gives the compiled AndroidManifest.xml the attribute values that the framework resources the
build compiles against (API 29's) do not know, by their resource ids and flag values from the
Android reference (R.attr, ActivityInfo):

- android:enableOnBackInvokedCallback (R.attr 0x0101066c, API 33): the manifest source carries
  android:windowTranslucentNavigation (0x010103f0, a boolean of the same name length that no
  <application> reads) as its stand-in; its name is rewritten in place in the string pool and
  its id in the resource map. Both ids are the highest on the element, so the attributes stay
  sorted by id, as the platform's attribute lookup requires.
- android:configChanges gains fontWeightAdjustment (ActivityInfo.CONFIG_FONT_WEIGHT_ADJUSTMENT,
  0x10000000, API 31), which aapt cannot name.

  usage: patch-manifest.py AndroidManifest.xml   (the compiled one, rewritten in place)
Fails loudly when the file does not hold exactly what it expects.
"""
import struct
import sys

STAND_IN = ("windowTranslucentNavigation", 0x010103F0)
WANTED = ("enableOnBackInvokedCallback", 0x0101066C)
CONFIG_CHANGES = 0x0101001F
FONT_WEIGHT_ADJUSTMENT = 0x10000000
TYPE_INT_HEX = 0x11


def fail(message):
    sys.exit(f"patch-manifest: {message}")


def main(path):
    data = bytearray(open(path, "rb").read())
    if len(STAND_IN[0]) != len(WANTED[0]):
        fail("the stand-in's name must be as long as the attribute's")
    kind, header, size = struct.unpack_from("<HHI", data, 0)
    if kind != 0x0003 or size != len(data):
        fail("not a compiled XML file")
    pos = header
    pool = resmap = None
    starts = []
    while pos < len(data):
        kind, header, size = struct.unpack_from("<HHI", data, pos)
        if kind == 0x0001:
            pool = (pos, header)
        elif kind == 0x0180:
            resmap = (pos, header, size)
        elif kind == 0x0102:
            starts.append(pos)
        pos += size
    if pool is None or resmap is None:
        fail("no string pool or resource map")

    # The stand-in's name string: its index, and its characters' place.
    ppos, pheader = pool
    count, _styles, flags, strings_start, _ = struct.unpack_from("<IIIII", data, ppos + 8)
    utf8 = bool(flags & 0x100)
    offsets = struct.unpack_from(f"<{count}I", data, ppos + pheader)
    index = None
    for i, off in enumerate(offsets):
        at = ppos + strings_start + off
        if utf8:  # two one-byte lengths (characters, bytes) for a short string
            if data[at] & 0x80 or data[at + 1] & 0x80:
                continue  # a long string: not an attribute name
            length, chars_at = data[at + 1], at + 2
            text = data[chars_at:chars_at + length].decode("utf-8", "replace")
            enc = WANTED[0].encode("utf-8")
        else:
            length = struct.unpack_from("<H", data, at)[0]
            chars_at = at + 2
            text = data[chars_at:chars_at + 2 * length].decode("utf-16-le", "replace")
            enc = WANTED[0].encode("utf-16-le")
        if text == STAND_IN[0]:
            index = i
            data[chars_at:chars_at + len(enc)] = enc
            break
        if text == WANTED[0]:
            fail(f"the manifest already names {WANTED[0]}")
    if index is None:
        fail(f"the manifest has no {STAND_IN[0]} stand-in")
    rpos, rheader, rsize = resmap
    if index >= (rsize - rheader) // 4:
        fail("the stand-in has no resource id")
    slot = rpos + rheader + 4 * index
    if struct.unpack_from("<I", data, slot)[0] != STAND_IN[1]:
        fail("the stand-in's resource id is not the one expected")
    struct.pack_into("<I", data, slot, WANTED[1])

    # configChanges on every element that has it.
    ids = struct.unpack_from(f"<{(rsize - rheader) // 4}I", data, rpos + rheader)
    patched = 0
    for spos in starts:
        header = struct.unpack_from("<H", data, spos + 2)[0]
        ext = spos + header
        attr_start, attr_size, attr_count = struct.unpack_from("<HHH", data, ext + 8)
        last = -1
        for a in range(attr_count):
            at = ext + attr_start + a * attr_size
            name = struct.unpack_from("<I", data, at + 4)[0]
            rid = ids[name] if name < len(ids) else 0
            if rid and rid < last:
                fail("an element's attributes are not sorted by resource id")
            last = max(last, rid)
            if rid == CONFIG_CHANGES:
                dtype = data[at + 15]
                if dtype != TYPE_INT_HEX:
                    fail("configChanges is not a flag value")
                value = struct.unpack_from("<I", data, at + 16)[0]
                struct.pack_into("<I", data, at + 16, value | FONT_WEIGHT_ADJUSTMENT)
                patched += 1
    if patched != 1:
        fail(f"want one configChanges attribute, found {patched}")
    open(path, "wb").write(bytes(data))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
