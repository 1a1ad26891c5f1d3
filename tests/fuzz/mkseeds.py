#!/usr/bin/env python3
# mkseeds.py - writes the small crafted seed files of the fuzz corpora (tests/fuzz/corpus/*).
#
# The samples in data/ are seeds as well; the run script hands that directory over too.
# Run from anywhere: python3 tests/fuzz/mkseeds.py
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, data):
    return cid + struct.pack(">I", len(data)) + data


def pnts(*xyz):
    return chunk(b"PNTS", b"".join(struct.pack(">f", v) for v in xyz))


def pols(*words):
    return chunk(b"POLS", b"".join(struct.pack(">H", w & 0xFFFF) for w in words))


def form(*chunks, kind=b"LWOB"):
    body = kind + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


# LWO2 and LWO3: IFF chunks with a pad byte after odd data, 2- or 4-byte indices.
def chunk2(cid, data):
    return chunk(cid, data) + (b"\0" if len(data) % 2 else b"")


def pnts2(*xyz):
    return chunk2(b"PNTS", b"".join(struct.pack(">f", v) for v in xyz))


def vx(i, long=False):
    return struct.pack(">I", 0xFF000000 | i) if long or i >= 0xFF00 else struct.pack(">H", i)


def rec(*index, flags=0, long=False):
    return struct.pack(">H", len(index) | flags) + b"".join(vx(i, long) for i in index)


def pols2(kind, *records):
    return chunk2(b"POLS", kind + b"".join(records))


def ptag(kind, *pairs):
    return chunk2(b"PTAG", kind + b"".join(vx(r) + struct.pack(">H", t) for r, t in pairs))


def layr(number, flags=0, pivot=(0, 0, 0), name=b"Layer", parent=None):
    data = struct.pack(">HH3f", number, flags, *pivot) + name + b"\0" + (b"\0" if len(name) % 2 == 0 else b"")
    return chunk2(b"LAYR", data + (struct.pack(">H", parent) if parent is not None else b""))


def form2(*chunks, kind=b"LWO2"):
    return form(*chunks, kind=kind)


TRI = (0, 0, 0, 1, 0, 0, 0, 1, 0)
QUAD = (-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0)
CUBE = (-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1)
CUBEPOLS = (4, 0, 1, 2, 3, 1, 4, 5, 4, 7, 6, 1, 4, 4, 0, 3, 7, 1,
            4, 1, 5, 6, 2, 1, 4, 3, 2, 6, 7, 1, 4, 4, 5, 1, 0, 1)
inf = float("inf")
nan = float("nan")

objects = {
    "triangle.lwo": form(pnts(*TRI), pols(3, 0, 1, 2, 1)),
    "pols-first.lwo": form(pols(3, 0, 1, 2, 1), pnts(*TRI)),
    "cube.lwo": form(chunk(b"SRFS", b"Default\0"), pnts(*CUBE), pols(*CUBEPOLS),
                     chunk(b"SURF", b"Default\0COLR\0\0\0\4\xc8\xc8\xc8\0")),
    "detail.lwo": form(pnts(*(QUAD + tuple(v * 0.5 for v in QUAD))),
                       pols(4, 0, 1, 2, 3, 0xFFFF, 1, 4, 4, 5, 6, 7, 2)),
    "fan.lwo": form(pnts(*[c for k in range(40) for c in (k % 7, (k * 3) % 11, (k * 5) % 13)]),
                    pols(40, *range(40), 1)),
    "coincident.lwo": form(pnts(*(5, 5, 5) * 4), pols(3, 0, 1, 2, 1, 4, 0, 1, 2, 3, 1)),
    "flat.lwo": form(pnts(0, 0, 0, 1, 1, 1, 2, 2, 2), pols(3, 0, 1, 2, 1)),
    "badrecords.lwo": form(pnts(*QUAD), pols(0, 1, 0, 1, 2, 0, 1, 1, 3, 0, 1, 9, 1, 3, 0, 1, 2, 1, 5, 0, 1)),
    "oddsizes.lwo": form(chunk(b"PNTS", struct.pack(">9f", *TRI) + b"\1\2\3"),
                         chunk(b"POLS", struct.pack(">5H", 3, 0, 1, 2, 1) + b"\7")),
    "cut-short.lwo": form(pnts(*QUAD), pols(4, 0, 1, 2, 3, 1))[:-3],
    "past-end.lwo": form(pnts(*TRI), b"POLS\x7f\xff\xff\xff" + struct.pack(">5H", 3, 0, 1, 2, 1)),
    "nonfinite.lwo": form(pnts(0, 0, 0, inf, 0, 0, 0, nan, 0, 1e38, -1e38, 3e38), pols(3, 0, 1, 2, 1, 3, 1, 2, 3, 1)),
    "tiny.lwo": form(pnts(1e-38, 0, 0, 0, 1e-38, 0, 0, 0, 1e-45), pols(3, 0, 1, 2, 1)),
    "manychunks.lwo": form(*[chunk(b"JUNK", b"")] * 101, pnts(*TRI), pols(3, 0, 1, 2, 1)),
    "twice.lwo": form(pnts(*QUAD), pols(4, 0, 1, 2, 3, 1), pnts(*TRI), pols(3, 2, 1, 0, 1)),
    # A "C" and a square with a square hole joined to its rim by a bridge edge: both are cut.
    "concave.lwo": form(pnts(0, 0, 0, 3, 0, 0, 3, 1, 0, 1, 1, 0, 1, 2, 0, 3, 2, 0, 3, 3, 0, 0, 3, 0,
                             1, 1, 0, 1, 2, 0, 2, 2, 0, 2, 1, 0),
                        pols(8, 0, 1, 2, 3, 4, 5, 6, 7, 1, 10, 0, 1, 6, 7, 0, 8, 9, 10, 11, 8, 1)),
    "picture.iff": form(chunk(b"BMHD", bytes(20)), kind=b"ILBM"),
    "short.lwo": b"FORM\0\0",
    "empty-chunks.lwo": form(chunk(b"PNTS", b""), chunk(b"POLS", b"")),
    # LWO2 and LWO3
    "layers.lwo2": form2(chunk2(b"TAGS", b"A\0B\0"), layr(0), pnts2(*CUBE), pols2(b"FACE", *[rec(*f) for f in
                         ((0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (3, 2, 6, 7), (0, 3, 7, 4), (1, 5, 6, 2))]),
                         ptag(b"SURF", (0, 0), (1, 1), (5, 1)), layr(1, 1, (1, 2, 3), b"Two", 0), pnts2(*TRI),
                         pols2(b"FACE", rec(0, 1, 2), rec(2, 1, 0))),
    # a cube cage of PTCH beside a FACE polygon sharing its corners, tagged: the refinement
    "cage.lwo2": form2(chunk2(b"TAGS", b"A\0B\0"), layr(0), pnts2(*CUBE), pols2(b"PTCH", *[rec(*f) for f in
                       ((0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (3, 2, 6, 7), (0, 3, 7, 4))]),
                       ptag(b"SURF", (0, 0), (1, 1), (4, 1)), pols2(b"FACE", rec(1, 5, 6, 2)), ptag(b"SURF", (0, 1))),
    "nested.lwo3": form2(chunk2(b"TAGS", b"Skin\0\0"), layr(0), pnts2(*QUAD),
                         pols2(b"SUBD", rec(0, 1, 2, 3)), ptag(b"SURF", (0, 0)),
                         chunk2(b"FORM", b"SURF" + b"Skin\0\0\0\0" + chunk2(b"COLR", struct.pack(">3fH", 1, 1, 1, 0))),
                         kind=b"LWO3"),
    "vxlong.lwo2": form2(pnts2(*QUAD), pols2(b"FACE", rec(0, 1, 2, long=True), rec(0, 2, 3),
                                          struct.pack(">H", 3) + b"\xff\x01\x00\x02" + vx(1) + vx(0))),
    "types.lwo2": form2(pnts2(*QUAD), pols2(b"CURV", rec(0, 1, 2)), pols2(b"PTCH", rec(0, 1, 2, 3)),
                        pols2(b"MBAL", rec(1)), pols2(b"BONE", rec(0, 1)), pols2(b"SUBD", rec(3, 2, 1))),
    "flags.lwo2": form2(pnts2(*QUAD), pols2(b"FACE", rec(0, 1, 2, flags=0xFC00), struct.pack(">H", 0x8000),
                                         rec(0, 2, 3, flags=0x0400))),
    "pads.lwo2": form2(chunk2(b"TEXT", b"odd"), pnts2(*TRI), pols2(b"FACE", rec(0, 1, 2) + b"\7"),
                       chunk2(b"DESC", b"x"), pols2(b"FACE", rec(2, 1, 0))),
    "pols-first.lwo2": form2(pols2(b"FACE", rec(0, 1, 2)), pnts2(*TRI), pols2(b"FACE", rec(1, 2, 0)),
                             ptag(b"PART", (0, 3))),
    "fan.lwo2": form2(pnts2(*[c for k in range(1023) for c in (k % 7, (k * 3) % 11, (k * 5) % 13)]),
                      pols2(b"FACE", rec(*range(1023)), rec(*range(1024)))),
    "hidden.lwo2": form2(layr(0, 1), pnts2(*CUBE), pols2(b"FACE", rec(0, 1, 2, 3)), layr(1), pols2(b"FACE", rec(4, 5, 6)),
                         layr(2), pnts2(*QUAD), pols2(b"FACE", rec(0, 1, 2, 3)), layr(3, 1)),
    "cut.lwo2": form2(layr(0), pnts2(*QUAD), pols2(b"FACE", rec(0, 1, 2), rec(0, 2, 3)))[:-3],
    # The FORM's byte count ends it after the points: the polygons after are not its own.
    "form-short.lwo2": b"FORM" + struct.pack(">I", 4 + len(pnts2(*TRI))) + b"LWO2" + pnts2(*TRI)
                       + pols2(b"FACE", rec(0, 1, 2)),
}

# Image maps: a clip, a colour image layer of each projection, UV maps with a seam; LWOB's
# texture sub-chunks; a layer of the LWO3 node graph's Color input.
def sub2(cid, data):
    return cid + struct.pack(">H", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def s0(name):
    return name + b"\0" + (b"\0" if len(name) % 2 == 0 else b"")


def imapblock(proj, ordinal=b"\x80", extra=b""):
    header = s0(ordinal) + sub2(b"CHAN", b"COLR") + sub2(b"ENAB", struct.pack(">H", 1)) + \
        sub2(b"OPAC", struct.pack(">Hf", 0, 1.0) + b"\0\0") + sub2(b"NEGA", struct.pack(">H", 0))
    tm = sub2(b"TMAP", sub2(b"CNTR", struct.pack(">3f", 0, 0, 0) + b"\0\0") +
              sub2(b"SIZE", struct.pack(">3f", 1, 1, 1) + b"\0\0") + sub2(b"ROTA", struct.pack(">3f", 0.5, 0, 0) + b"\0\0") +
              sub2(b"CSYS", b"\0\0"))
    return sub2(b"BLOK", sub2(b"IMAP", header) + tm + sub2(b"PROJ", struct.pack(">H", proj)) +
                sub2(b"AXIS", struct.pack(">H", 1)) + sub2(b"IMAG", struct.pack(">H", 1)) +
                sub2(b"WRAP", struct.pack(">HH", 1, 2)) + sub2(b"WRPW", struct.pack(">f", 2) + b"\0\0") +
                sub2(b"WRPH", struct.pack(">f", 1) + b"\0\0") + sub2(b"VMAP", s0(b"UV")) + extra)


def vmap(name, *entries):
    return chunk2(b"VMAP", b"TXUV" + struct.pack(">H", 2) + s0(name) +
                  b"".join(vx(p) + struct.pack(">2f", u, v) for p, u, v in entries))


def vmad(name, *entries):
    return chunk2(b"VMAD", b"TXUV" + struct.pack(">H", 2) + s0(name) +
                  b"".join(vx(p) + vx(f) + struct.pack(">2f", u, v) for p, f, u, v in entries))


for proj in range(6):
    objects["imap%d.lwo2" % proj] = form2(
        chunk2(b"TAGS", s0(b"Tex")), chunk2(b"CLIP", struct.pack(">I", 1) + sub2(b"STIL", s0(b"C:Images\\pic.png"))),
        pnts2(*QUAD), vmap(b"UV", (0, 0, 0), (1, 1, 0), (2, 1, 1), (3, 0, 1)),
        pols2(b"FACE", rec(0, 1, 2, 3), rec(0, 2, 3)), ptag(b"SURF", (0, 0), (1, 0)),
        vmad(b"UV", (0, 1, 0.5, 0.5), (2, 0, 0.25, 0.75)),
        chunk2(b"SURF", s0(b"Tex") + s0(b"") + imapblock(proj) + imapblock((proj + 1) % 6, b"\x70")))
objects["iseq.lwo2"] = form2(
    chunk2(b"TAGS", s0(b"Tex")),
    chunk2(b"CLIP", struct.pack(">I", 1) + sub2(b"ISEQ", struct.pack(">BBhHhh", 3, 0, 0, 0, 1, 9) + s0(b"frame") + s0(b".png"))),
    chunk2(b"CLIP", struct.pack(">I", 2) + sub2(b"XREF", struct.pack(">I", 1) + s0(b"x"))),
    pnts2(*TRI), pols2(b"FACE", rec(0, 1, 2)), ptag(b"SURF", (0, 0)),
    chunk2(b"SURF", s0(b"Tex") + s0(b"") + imapblock(2)))
objects["ctex.lwob"] = form(
    chunk(b"SRFS", s0(b"Tex")), pnts(*TRI), pols(3, 0, 1, 2, 1),
    chunk(b"SURF", s0(b"Tex") + sub2(b"CTEX", s0(b"Spherical Image Map")) + sub2(b"TIMG", s0(b"pic.iff")) +
          sub2(b"TFLG", struct.pack(">H", 4 | 16)) + sub2(b"TSIZ", struct.pack(">3f", 1, 2, 0)) +
          sub2(b"TCTR", struct.pack(">3f", 0, 0, 0)) + sub2(b"TFP0", struct.pack(">f", 3)) +
          sub2(b"TWRP", struct.pack(">HH", 0, 3)) + sub2(b"TOPC", struct.pack(">f", 0.5))))


def chunk4(cid, data):
    return chunk2(cid, data)


def form4(kind, body):
    return chunk2(b"FORM", kind + body)


objects["imap.lwo3"] = form2(
    chunk2(b"TAGS", s0(b"Tex")),
    form4(b"CLIP", chunk4(b"    ", struct.pack(">I", 1)) + form4(b"STIL", chunk4(b"    ", s0(b"Images/pic.png")))),
    pnts2(*TRI), pols2(b"FACE", rec(0, 1, 2)), ptag(b"SURF", (0, 0)),
    form4(b"SURF", chunk4(b"    ", s0(b"Tex") + s0(b"")) +
          form4(b"BLOK", form4(b"IMAP", chunk4(b"    ", s0(b"\x80")) + chunk4(b"CHAN", b"COLR")) +
                chunk4(b"PROJ", struct.pack(">H", 1)) + chunk4(b"IMAG", struct.pack(">H", 1))) +
          form4(b"NODS", form4(b"NNDS", chunk4(b"NSRV", s0(b"Standard")) +
                form4(b"ENTR", chunk4(b"NAME", s0(b"Color")) +
                      form4(b"BLOK", form4(b"IMAP", chunk4(b"    ", s0(b"\x80"))) +
                            chunk4(b"PROJ", struct.pack(">H", 2)) + chunk4(b"IMAG", struct.pack(">H", 1))))))),
    kind=b"LWO3")


# ILBM pictures: palette and true colour, packed and plain.
def ilbm(w, h, planes, body, compression, cmap=b"", camg=None, masking=0):
    bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, planes, masking, compression, 0, 0, 1, 1, w, h)
    chunks = chunk2(b"BMHD", bmhd) + (chunk2(b"CMAP", cmap) if cmap else b"")
    if camg is not None:
        chunks += chunk2(b"CAMG", struct.pack(">I", camg))
    return form(chunks + chunk2(b"BODY", body), kind=b"ILBM")


ilbms = {
    "palette.iff": ilbm(3, 2, 2, bytes([0x60, 0, 0x20, 0, 0x80, 0, 0x40, 0]), 0, bytes(range(12))),
    "packed.iff": ilbm(16, 2, 1, bytes([0xFF, 0xAA, 0x01, 0x55, 0x55]), 1, bytes(6)),
    "truecolour.iff": ilbm(2, 1, 24, bytes(48), 0),
    "rgba.iff": ilbm(2, 1, 32, bytes([0xFD, 0xC0]) * 32, 1),
    "ham6.iff": ilbm(4, 1, 6, bytes([0x90, 0]) * 6, 0, bytes(range(48)), camg=0x800),
    "ehb.iff": ilbm(4, 1, 6, bytes([0xF0, 0]) * 6, 0, bytes(range(96)), camg=0x80),
    "mask.iff": ilbm(8, 1, 3, bytes([0x81, 0]) * 4, 0, bytes(range(24)), masking=1),
    "short.iff": ilbm(16, 4, 8, bytes([0x05, 1, 2]), 1, bytes(range(24))),
}

DEFAULTS = ("gammas: 1.000000 1.000000 1.000000\nrotate: 0.000000\nobj style: 1\n"
            "clear style: 0\nfps: 1\ndots: 0\ndot lum: 25600\ndot lum in blur: 2560\n"
            "internal c2p enabled: 0\nenvmap filename: Kelmo_envmap.chunky\nModeID: 0\n"
            "width: 320\nheight: 256\n*** Please don't edit this file! ***")


def vars_with(**fields):
    text = DEFAULTS
    for label, value in fields.items():
        label = label.replace("_", " ")
        lines = text.split("\n")
        for i, line in enumerate(lines):
            if line.startswith(label + ":"):
                lines[i] = label + ": " + value
        text = "\n".join(lines)
    return text.encode()


varsfiles = {
    "defaults.vars": DEFAULTS.encode(),
    "width0.vars": vars_with(width="0"),
    "height1.vars": vars_with(width="1", height="1"),
    "negative.vars": vars_with(width="-320", height="-256"),
    "odd.vars": vars_with(width="37", height="23", obj_style="5", clear_style="3", dots="1"),
    "huge.vars": vars_with(width="99999999999", height="2147483647"),
    "modeid.vars": vars_with(ModeID="74565"),
    "fullscreen.vars": vars_with(ModeID="4096", width="640", height="480"),
    "styles.vars": vars_with(obj_style="7", clear_style="-1"),
    "maxstyles.vars": vars_with(obj_style="2147483647", clear_style="-2147483648"),
    "dotlum.vars": vars_with(obj_style="6", dot_lum="-131072", dot_lum_in_blur="2147483647", clear_style="2"),
    "gammas.vars": vars_with(gammas="0 -1 nan"),
    "gammas-huge.vars": vars_with(gammas="1e300 inf -inf"),
    "rotate.vars": vars_with(rotate="nan", obj_style="0"),
    "rotate-huge.vars": vars_with(rotate="1e308", obj_style="4"),
    "spacepath.vars": vars_with(envmap_filename="my texture.chunky"),
    "longpath.vars": vars_with(envmap_filename="x" * 1100),
    "missing.vars": b"gammas: 2 2 2\nobj style: 3\nwidth: 100\n",
    "empty.vars": b"",
}

joins = {
    "drawer.join": b"\0\x40Work:Textures\0env.chunky",
    "volume.join": b"\0\x40RAM:\0env.chunky",
    "slash.join": b"\0\x40Work:Textures/\0env.chunky",
    "nodrawer.join": b"\0\x40\0env.chunky",
    "exact.join": b"\0\x0cabcde\0fghij",
    "tooshort.join": b"\0\x0babcde\0fghij",
    "zero.join": b"\0\0a\0b",
    "near1024.join": b"\x80\x17" + b"d" * 1000 + b"\0" + b"f" * 22,
    "long.join": b"\x80\x2f" + b"/dir" * 260 + b"\0" + b"file" * 10,
    "assign.join": b"\0\x60ENV:Kelmo.vars\0Kelmo.vars",
}

for name, files in (("object", objects), ("vars", varsfiles), ("join", joins), ("ilbm", ilbms)):
    d = os.path.join(HERE, "corpus", name)
    os.makedirs(d, exist_ok=True)
    for fname, data in files.items():
        with open(os.path.join(d, fname), "wb") as f:
            f.write(data)
