#!/usr/bin/python3
"""Draws the window's images into ui/images/ (run with Debian's python3 and python3-pil).

Every image is drawn four times larger and scaled down, so the small icons
keep smooth edges. Run it again after changing a drawing and commit the PNGs.
"""
import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "images")
SS = 4  # supersampling factor
ACCENT = (40, 120, 185, 255)  # the window's accent colour "#2878b9"
GREEN = (46, 204, 64, 255)
RED = (220, 40, 40, 255)
GREY = (150, 150, 150, 255)
LIGHT = (230, 230, 230, 255)


def font(size, bold=True):
    for path in ("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
                 "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"):
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    sys.exit("no bold sans font found (install fonts-liberation2)")


def canvas(w, h, background=(0, 0, 0, 0)):
    im = Image.new("RGBA", (w * SS, h * SS), background)
    return im, ImageDraw.Draw(im)


def save(im, name, w, h, mode="RGBA"):
    small = im.resize((w, h), Image.LANCZOS)
    if mode != "RGBA":
        small = small.convert(mode)
    small.save(os.path.join(OUT, name))
    print("wrote", name)


def ring_arrow(colour):
    """A circular arrow (refreshing)."""
    size = 14
    im, d = canvas(size, size)
    s = size * SS
    pad, width = 2 * SS, int(2.2 * SS)
    d.arc([pad, pad, s - pad, s - pad], start=40, end=330, fill=colour, width=width)
    # Arrow head at the end of the arc (330 degrees).
    a = math.radians(330)
    r = (s - 2 * pad) / 2
    cx = cy = s / 2
    tip = (cx + r * math.cos(a), cy + r * math.sin(a))
    head = 3.2 * SS
    d.polygon([(tip[0] - head, tip[1] - head * 0.2), (tip[0] + head, tip[1] - head * 0.6),
               (tip[0] + head * 0.1, tip[1] + head * 1.1)], fill=colour)
    return im


def connected():
    im, d = canvas(14, 14)
    s = 14 * SS
    d.ellipse([SS, SS, s - SS, s - SS], fill=GREEN)
    d.ellipse([4 * SS, 3 * SS, 8 * SS, 6 * SS], fill=(255, 255, 255, 90))
    return im


def disconnected():
    im, d = canvas(14, 14)
    s = 14 * SS
    d.ellipse([int(1.5 * SS), int(1.5 * SS), s - int(1.5 * SS), s - int(1.5 * SS)], outline=GREY, width=2 * SS)
    return im


def lock():
    im, d = canvas(14, 14)
    d.arc([4 * SS, 1 * SS, 10 * SS, 8 * SS], start=180, end=360, fill=LIGHT, width=int(1.6 * SS))
    d.line([4 * SS + SS // 2, 4 * SS, 4 * SS + SS // 2, 7 * SS], fill=LIGHT, width=int(1.6 * SS))
    d.line([10 * SS - SS // 2, 4 * SS, 10 * SS - SS // 2, 7 * SS], fill=LIGHT, width=int(1.6 * SS))
    d.rounded_rectangle([2 * SS, 6 * SS, 12 * SS, 13 * SS], radius=SS, fill=LIGHT)
    d.ellipse([6 * SS, 8 * SS, 8 * SS, 10 * SS], fill=(60, 60, 60, 255))
    return im


def close_cross():
    # Drawn at 34 pixels, shown at 17 (sharp on high-density screens too).
    size = 34
    im, d = canvas(size, size)
    s = size * SS
    d.ellipse([SS, SS, s - SS, s - SS], outline=LIGHT, width=3 * SS)
    m, w = 11 * SS, 3 * SS
    d.line([m, m, s - m, s - m], fill=LIGHT, width=w)
    d.line([m, s - m, s - m, m], fill=LIGHT, width=w)
    return im, size


def forbidden():
    size = 48
    im, d = canvas(size, size)
    s = size * SS
    w = 5 * SS
    d.ellipse([w // 2 + SS, w // 2 + SS, s - w // 2 - SS, s - w // 2 - SS], outline=RED, width=w)
    off = s * 0.5 / math.sqrt(2) - w * 0.6
    c = s / 2
    d.line([c - off, c - off, c + off, c + off], fill=RED, width=w)
    return im, size


def left_arrow():
    w, h = 12, 25
    im, d = canvas(w, h)
    d.polygon([(w * SS, 3 * SS), (w * SS, (h - 3) * SS), (1 * SS, h * SS / 2)], fill=ACCENT)
    return im, w, h


def logo(size):
    im, d = canvas(size, size, (0, 0, 0, 255))
    s = size * SS
    m = int(size * 0.16) * SS
    d.rounded_rectangle([m, m, s - m, s - m], radius=int(size * 0.08) * SS, fill=ACCENT)
    f = font(int(size * 0.3) * SS)
    d.text((s / 2, s / 2), "VC", font=f, fill=(255, 255, 255, 255), anchor="mm")
    return im


def splash():
    w, h = 520, 300
    im, d = canvas(w, h, (20, 20, 20, 255))
    d.rectangle([0, 0, w * SS, 8 * SS], fill=ACCENT)
    d.rounded_rectangle([40 * SS, 80 * SS, 140 * SS, 180 * SS], radius=10 * SS, fill=ACCENT)
    d.text((90 * SS, 130 * SS), "VC", font=font(34 * SS), fill=(255, 255, 255, 255), anchor="mm")
    d.text((165 * SS, 105 * SS), "Vossa Cardela", font=font(40 * SS), fill=(255, 255, 255, 255), anchor="lm")
    d.text((167 * SS, 150 * SS), "LOUDSPEAKER SYSTEM CONTROL", font=font(15 * SS), fill=(170, 170, 170, 255),
           anchor="lm")
    return im


def background():
    # A dark, faintly textured tile; seeded, so the file only changes with the drawing.
    rnd = random.Random(7)
    im = Image.new("L", (50, 50))
    im.putdata([38 + rnd.randint(-3, 3) for _ in range(50 * 50)])
    im.save(os.path.join(OUT, "bg-page.jpg"), quality=92)
    print("wrote bg-page.jpg")


def grid():
    im = Image.new("LA", (25, 25), (0, 0))
    d = ImageDraw.Draw(im)
    d.line([0, 0, 24, 0], fill=(255, 40))
    d.line([0, 0, 0, 24], fill=(255, 40))
    im.save(os.path.join(OUT, "bg-page-grid.png"))
    print("wrote bg-page-grid.png")


def main():
    os.makedirs(OUT, exist_ok=True)
    save(connected(), "connection-status-connected.png", 14, 14)
    save(disconnected(), "connection-status-virtual.png", 14, 14)
    save(ring_arrow(ACCENT), "refresh-vossa.png", 14, 14)
    save(ring_arrow(RED), "refresh-danger.png", 14, 14)
    save(lock(), "lock.png", 14, 14)
    im, size = close_cross()
    save(im, "close_preset_box.png", size, size)
    im, size = forbidden()
    save(im, "forbidden.png", size, size)
    im, w, h = left_arrow()
    save(im, "left_arrow.png", w, h)
    save(logo(100), "logo.png", 100, 100, "RGB")
    save(splash(), "logoCRD.png", 520, 300)
    background()
    grid()


if __name__ == "__main__":
    main()
