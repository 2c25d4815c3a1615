#!/usr/bin/python3
# Cuts the three Inter faces the order-of-service PDF embeds from Debian's
# fonts-inter (OpenType/CFF) and turns them into TrueType outlines, the only
# kind the PDF writer embeds. Needs the Debian packages fonts-inter and fonttools.
# Run from this folder: /usr/bin/python3 build-pdf-fonts.py
import subprocess
import tempfile
from pathlib import Path

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

SOURCE = Path("/usr/share/fonts/opentype/inter")
FACES = {"Inter-Regular.otf": "inter-regular.ttf", "Inter-Bold.otf": "inter-bold.ttf", "Inter-Italic.otf": "inter-italic.ttf"}
# Latin with Latin-1 and Extended-A (œ Œ), Greek, general punctuation (’ “ ” – — …),
# superscript digits (verse numbers), €, ™, arrows, minus.
UNICODES = "U+0020-007E,U+00A0-017F,U+0370-03FF,U+2000-206F,U+2070-209F,U+20AC,U+2122,U+2190-2193,U+2212"


def to_truetype(font: TTFont) -> None:
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    del font["CFF "]
    glyf.compile(font)
    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        width, _ = hmtx[name]
        hmtx[name] = (width, getattr(glyph, "xMin", 0))
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 1 if field == "maxZones" else 0)
    maxp.compile(font)
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"


def main() -> None:
    here = Path(__file__).resolve().parent
    with tempfile.TemporaryDirectory() as tmp:
        for source, target in FACES.items():
            cut = Path(tmp) / source
            subprocess.run(
                ["pyftsubset", str(SOURCE / source), f"--unicodes={UNICODES}", "--layout-features=", "--no-hinting", "--desubroutinize", f"--output-file={cut}"],
                check=True,
            )
            font = TTFont(cut)
            to_truetype(font)
            font.save(here / target)
            print(target, (here / target).stat().st_size, "bytes")


if __name__ == "__main__":
    main()
