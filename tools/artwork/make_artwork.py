#!/usr/bin/python3
"""Draws the raster pictures of the main window's pages into images/.

The pictures are the product's own artwork, drawn here from shapes so that they can be redrawn
at another size or in another colour. Each is drawn four times larger and scaled down, which
gives smooth edges. Needs Debian's python3-pil (with WebP support, as Debian builds it).

    tools/artwork/make_artwork.py            # writes the pictures into images/

The SVG pictures (battery levels, cascade notice) are written by hand and not made here.
"""
import math
import pathlib

from PIL import Image, ImageChops, ImageDraw, ImageFilter

ROOT = pathlib.Path(__file__).resolve().parents[2] / "images"
S = 4  # supersampling factor

GREEN_LIGHT = (46, 224, 142)
GREEN_DARK = (15, 168, 98)
GREEN_TEXT = (105, 216, 154)
ICON = (230, 230, 230)


def rgba(color, alpha=255):
    return tuple(color[:3]) + (alpha,)


def layer(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def gradient(w, h, c0, c1, angle=90):
    """A linear gradient from c0 to c1 (RGBA) along angle degrees (90: top to bottom)."""
    size = int(math.hypot(w, h)) + 2
    ramp = Image.linear_gradient("L").resize((size, size)).rotate(90 - angle, resample=Image.BICUBIC)
    left, top = (size - w) // 2, (size - h) // 2
    ramp = ramp.crop((left, top, left + w, top + h))
    a = Image.new("RGBA", (w, h), rgba(c0, c0[3] if len(c0) > 3 else 255))
    b = Image.new("RGBA", (w, h), rgba(c1, c1[3] if len(c1) > 3 else 255))
    return Image.composite(b, a, ramp)


def radial(w, h, center, radius, c0, c1):
    """A radial gradient: c0 at center, c1 at radius and beyond."""
    ramp = Image.radial_gradient("L")
    edge = ramp.getpixel((128, 0)) or 255  # the value at the radius: made 255, beyond it too
    ramp = ramp.point(lambda v: min(255, v * 255 // edge)).resize((int(radius * 2), int(radius * 2)))
    full = Image.new("L", (w, h), 255)
    full.paste(ramp, (int(center[0] - radius), int(center[1] - radius)))
    a = Image.new("RGBA", (w, h), c0)
    b = Image.new("RGBA", (w, h), c1)
    return Image.composite(b, a, full)


def shape_mask(w, h, draw_fn):
    mask = Image.new("L", (w, h), 0)
    draw_fn(ImageDraw.Draw(mask))
    return mask


def fill(canvas, mask, paint):
    """Paints paint (an RGBA image or a colour) through mask onto canvas."""
    if not isinstance(paint, Image.Image):
        paint = Image.new("RGBA", canvas.size, rgba(paint, paint[3] if len(paint) > 3 else 255))
    piece = paint.copy()
    alpha = ImageChops.multiply(piece.getchannel("A"), mask)
    piece.putalpha(alpha)
    canvas.alpha_composite(piece)


def glow(canvas, mask, color, blur):
    halo = Image.new("RGBA", canvas.size, rgba(color))
    halo.putalpha(mask.filter(ImageFilter.GaussianBlur(blur)))
    canvas.alpha_composite(halo)


def save(img, name, size):
    path = ROOT / name
    path.parent.mkdir(parents=True, exist_ok=True)
    img.resize(size, Image.LANCZOS).save(path, optimize=True)


# ---- The speakerphone -------------------------------------------------------------------------

MODELS = {
    # top light, top dark, side light, side dark, grille dot, ring
    "dark": ((66, 70, 68), (34, 36, 35), (40, 42, 41), (18, 19, 19), (18, 20, 19, 255), GREEN_LIGHT),
    "white": ((250, 250, 248), (214, 218, 215), (226, 228, 226), (170, 174, 172), (150, 156, 153, 255), GREEN_DARK),
}


def puck_perspective(model, w, h, lit=1.0):
    """The speakerphone seen from above at an angle, centred in a w x h canvas."""
    top_l, top_d, side_l, side_d, dot, ring = MODELS[model]
    img = layer(w, h)
    cx, cy = w / 2, h * 0.44
    rx, ry = w * 0.42, h * 0.2
    thick = h * 0.09

    shadow = shape_mask(w, h, lambda d: d.ellipse((cx - rx * 0.95, cy + thick + ry * 0.35,
                                                  cx + rx * 0.95, cy + thick + ry * 1.25), fill=150))
    fill(img, shadow.filter(ImageFilter.GaussianBlur(w * 0.03)), (0, 0, 0, 255))

    side = shape_mask(w, h, lambda d: (d.rectangle((cx - rx, cy, cx + rx, cy + thick), fill=255),
                                       d.ellipse((cx - rx, cy + thick - ry, cx + rx, cy + thick + ry), fill=255)))
    fill(img, side, gradient(w, h, rgba(side_l), rgba(side_d), angle=0))

    top = shape_mask(w, h, lambda d: d.ellipse((cx - rx, cy - ry, cx + rx, cy + ry), fill=255))
    fill(img, top, radial(w, h, (cx - rx * 0.3, cy - ry * 0.5), rx * 1.5, rgba(top_l), rgba(top_d)))

    # Grille: dots on concentric ellipses.
    grille = layer(w, h)
    draw = ImageDraw.Draw(grille)
    for ring_index, scale in enumerate((0.3, 0.45, 0.6, 0.75)):
        count = 10 + ring_index * 8
        for i in range(count):
            a = 2 * math.pi * i / count + ring_index * 0.2
            x, y = cx + math.cos(a) * rx * scale, cy + math.sin(a) * ry * scale
            r = w * 0.007
            draw.ellipse((x - r, y - r * 0.6, x + r, y + r * 0.6), fill=dot)
    img.alpha_composite(grille)

    # Light ring near the edge.
    ring_mask = shape_mask(w, h, lambda d: d.ellipse((cx - rx * 0.88, cy - ry * 0.88, cx + rx * 0.88, cy + ry * 0.88),
                                                     outline=255, width=max(2, int(w * 0.012))))
    if lit > 0:
        glow(img, ring_mask.point(lambda v: int(v * lit)), ring, w * 0.012)
    fill(img, ring_mask, rgba(ring, int(255 * max(0.35, lit))))

    # Centre button with the mark.
    br = rx * 0.14
    button = shape_mask(w, h, lambda d: d.ellipse((cx - br, cy - br * ry / rx, cx + br, cy + br * ry / rx), fill=255))
    fill(img, button, gradient(w, h, rgba(top_d), rgba(top_l)))
    return img


def puck_top(model, w, h):
    """The speakerphone from straight above on a round tinted ground."""
    top_l, top_d, side_l, side_d, dot, ring = MODELS[model]
    img = layer(w, h)
    cx, cy, r = w / 2, h / 2, w / 2
    ground = (44, 62, 53) if model == "dark" else (58, 78, 68)
    fill(img, shape_mask(w, h, lambda d: d.ellipse((0, 0, w - 1, h - 1), fill=255)),
         gradient(w, h, rgba(ground), rgba(tuple(c - 14 for c in ground))))
    pr = r * 0.72
    body = shape_mask(w, h, lambda d: d.ellipse((cx - pr, cy - pr, cx + pr, cy + pr), fill=255))
    glow(img, body, (0, 0, 0), w * 0.04)
    fill(img, body, radial(w, h, (cx - pr * 0.3, cy - pr * 0.4), pr * 1.6, rgba(top_l), rgba(top_d)))
    draw = ImageDraw.Draw(img)
    for k, scale in enumerate((0.32, 0.52)):
        count = 8 + k * 6
        for i in range(count):
            a = 2 * math.pi * i / count
            x, y = cx + math.cos(a) * pr * scale, cy + math.sin(a) * pr * scale
            d = w * 0.018
            draw.ellipse((x - d, y - d, x + d, y + d), fill=dot)
    ring_mask = shape_mask(w, h, lambda d: d.ellipse((cx - pr * 0.8, cy - pr * 0.8, cx + pr * 0.8, cy + pr * 0.8),
                                                     outline=255, width=int(w * 0.035)))
    glow(img, ring_mask, ring, w * 0.02)
    fill(img, ring_mask, rgba(ring))
    return img


# ---- The companion camera ----------------------------------------------------------------------

def camera(model, w, h):
    img = layer(w, h)
    ground = (44, 62, 53) if model == "dark" else (58, 78, 68)
    fill(img, shape_mask(w, h, lambda d: d.ellipse((0, 0, w - 1, h - 1), fill=255)),
         gradient(w, h, rgba(ground), rgba(tuple(c - 14 for c in ground))))
    body_l, body_d = ((70, 74, 72), (30, 32, 31)) if model == "dark" else ((252, 252, 250), (208, 212, 209))
    bx0, by0, bx1, by1 = w * 0.17, h * 0.3, w * 0.83, h * 0.66
    body = shape_mask(w, h, lambda d: d.rounded_rectangle((bx0, by0, bx1, by1), radius=h * 0.16, fill=255))
    glow(img, body, (0, 0, 0), w * 0.03)
    fill(img, body, gradient(w, h, rgba(body_l), rgba(body_d)))
    # Stand.
    stand = shape_mask(w, h, lambda d: d.rounded_rectangle((w * 0.42, by1 - 2, w * 0.58, h * 0.78), radius=w * 0.03,
                                                           fill=255))
    fill(img, stand, rgba(body_d))
    cx, cy = w / 2, (by0 + by1) / 2
    lr = h * 0.15
    fill(img, shape_mask(w, h, lambda d: d.ellipse((cx - lr, cy - lr, cx + lr, cy + lr), fill=255)),
         radial(w, h, (cx, cy), lr, (30, 36, 40, 255), (8, 9, 10, 255)))
    ir = lr * 0.55
    fill(img, shape_mask(w, h, lambda d: d.ellipse((cx - ir, cy - ir, cx + ir, cy + ir), fill=255)),
         radial(w, h, (cx - ir * 0.3, cy - ir * 0.3), ir * 1.3, (60, 110, 150, 255), (10, 20, 40, 255)))
    hr = ir * 0.3
    fill(img, shape_mask(w, h, lambda d: d.ellipse((cx - ir * 0.45 - hr, cy - ir * 0.45 - hr,
                                                   cx - ir * 0.45 + hr, cy - ir * 0.45 + hr), fill=255)),
         (255, 255, 255, 200))
    # Status light.
    sr = w * 0.022
    led = shape_mask(w, h, lambda d: d.ellipse((bx1 - w * 0.1 - sr, cy - sr, bx1 - w * 0.1 + sr, cy + sr), fill=255))
    glow(img, led, GREEN_LIGHT, w * 0.01)
    fill(img, led, rgba(GREEN_LIGHT))
    return img


def desk_view(color, w, h):
    """The desk view mode: a camera looking down at a sheet on a desk."""
    img = layer(w, h)
    draw = ImageDraw.Draw(img)
    lw = max(2, int(w * 0.075))
    # Desk surface in perspective.
    desk = [(w * 0.2, h * 0.5), (w * 0.8, h * 0.5), (w * 0.95, h * 0.86), (w * 0.05, h * 0.86)]
    draw.line(desk + [desk[0]], fill=rgba(color), width=lw, joint="curve")
    # The sheet on it.
    sheet = [(w * 0.38, h * 0.58), (w * 0.64, h * 0.58), (w * 0.68, h * 0.78), (w * 0.34, h * 0.78)]
    draw.polygon(sheet, fill=rgba(color))
    # The camera above, looking down.
    r = w * 0.11
    draw.ellipse((w / 2 - r, h * 0.12 - r * 0.2, w / 2 + r, h * 0.12 + r * 1.8), outline=rgba(color), width=lw)
    for dx in (-1, 1):
        draw.line((w / 2 + dx * r * 0.6, h * 0.36, w / 2 + dx * w * 0.2, h * 0.46), fill=rgba(color, 150), width=lw // 2)
    return img


# ---- Account pictures --------------------------------------------------------------------------

def default_avatar(w, h):
    img = layer(w, h)
    circle = shape_mask(w, h, lambda d: d.ellipse((0, 0, w - 1, h - 1), fill=255))
    fill(img, circle, gradient(w, h, (86, 104, 96, 255), (52, 64, 58, 255), angle=60))
    person = layer(w, h)
    d = ImageDraw.Draw(person)
    hr = w * 0.17
    d.ellipse((w / 2 - hr, h * 0.22, w / 2 + hr, h * 0.22 + 2 * hr), fill=(226, 236, 231, 255))
    d.ellipse((w * 0.2, h * 0.6, w * 0.8, h * 1.15), fill=(226, 236, 231, 255))
    person.putalpha(ImageChops.multiply(person.getchannel("A"), circle))
    img.alpha_composite(person)
    return img


def not_login(w, h):
    """Not signed in: the speakerphone and a person waiting to be linked."""
    img = layer(w, h)
    device = puck_perspective("dark", int(w * 0.62), int(w * 0.62), lit=0.45)
    img.alpha_composite(device, (int(w * 0.04), int(h * 0.5 - w * 0.31)))
    # The person badge.
    br = h * 0.3
    bx, by = w * 0.76, h * 0.42
    badge = shape_mask(w, h, lambda d: d.ellipse((bx - br, by - br, bx + br, by + br), fill=255))
    glow(img, badge, (0, 0, 0), w * 0.02)
    fill(img, badge, gradient(w, h, rgba(GREEN_LIGHT), rgba(GREEN_DARK), angle=60))
    d = ImageDraw.Draw(img)
    hr = br * 0.3
    d.ellipse((bx - hr, by - br * 0.62, bx + hr, by - br * 0.62 + 2 * hr), fill=(255, 255, 255, 255))
    body = shape_mask(w, h, lambda dd: dd.pieslice((bx - br * 0.58, by + br * 0.02, bx + br * 0.58, by + br * 1.1),
                                                   180, 360, fill=255))
    fill(img, body, (255, 255, 255, 255))
    # Dotted link between them.
    for i in range(4):
        x = w * 0.5 + i * w * 0.035
        y = h * 0.52 - i * h * 0.015
        r = w * 0.008
        d.ellipse((x - r, y - r, x + r, y + r), fill=rgba(GREEN_TEXT, 200 - i * 30))
    return img


def web_logo(w, h):
    """The recordings on the web: a browser window holding a sound wave."""
    img = layer(w, h)
    d = ImageDraw.Draw(img)
    lw = max(2, int(w * 0.075))
    d.rounded_rectangle((w * 0.06, h * 0.12, w * 0.94, h * 0.88), radius=w * 0.16, outline=rgba(ICON), width=lw)
    d.line((w * 0.06, h * 0.34, w * 0.94, h * 0.34), fill=rgba(ICON), width=lw)
    for i, x in enumerate((0.18, 0.28)):
        r = w * 0.035
        d.ellipse((w * x - r, h * 0.23 - r, w * x + r, h * 0.23 + r), fill=rgba(ICON))
    for i, hh in enumerate((0.12, 0.26, 0.18, 0.3, 0.14)):
        x = w * (0.3 + i * 0.1)
        d.line((x, h * 0.61 - h * hh / 2, x, h * 0.61 + h * hh / 2), fill=rgba(GREEN_LIGHT), width=lw)
    return img


# ---- Animations --------------------------------------------------------------------------------

def no_device_frames(w, h, count=24):
    """The cable's plug slides towards the speakerphone, which lights up; then it starts over."""
    frames = []
    base = layer(w, h)
    base.paste((28, 33, 31, 255), (0, 0, w, h))
    glow_spot = radial(w, h, (w * 0.62, h * 0.5), w * 0.45, (36, 56, 46, 255), (28, 33, 31, 255))
    base.alpha_composite(glow_spot)
    for f in range(count):
        t = f / count
        img = base.copy()
        approach = min(1.0, t / 0.45)
        ease = 1 - (1 - approach) ** 3
        lit = 0.0 if t < 0.45 else min(1.0, (t - 0.45) / 0.15)
        if t > 0.85:
            lit *= max(0.0, 1 - (t - 0.85) / 0.15)
        device = puck_perspective("dark", int(h * 1.05), int(h * 1.05), lit=0.3 + 0.7 * lit)
        img.alpha_composite(device, (int(w * 0.62 - h * 0.525), int(h * 0.5 - h * 0.55)))
        d = ImageDraw.Draw(img)
        # Cable from the left edge to the plug.
        pw, ph = w * 0.07, h * 0.1
        # The plug's tip ends at the speakerphone's side.
        plug_x = w * 0.08 + (w * 0.392 - pw * 0.45 - w * 0.08) * ease
        plug_y = h * 0.47
        cable = [(0, h * 0.7), (w * 0.03, h * 0.6), (plug_x - pw * 0.5, plug_y)]
        d.line(cable, fill=(150, 158, 154, 255), width=int(h * 0.03), joint="curve")
        d.rounded_rectangle((plug_x - pw, plug_y - ph / 2, plug_x, plug_y + ph / 2), radius=h * 0.02,
                            fill=(196, 202, 199, 255))
        d.rectangle((plug_x, plug_y - ph * 0.25, plug_x + pw * 0.45, plug_y + ph * 0.25), fill=(160, 166, 163, 255))
        # Dots running ahead of the plug while it moves.
        if approach < 1:
            for i in range(3):
                phase = (t * 6 + i / 3) % 1
                x = plug_x + pw * 0.6 + phase * (w * 0.39 - plug_x - pw * 0.6)
                r = h * 0.012
                d.ellipse((x - r, plug_y - r, x + r, plug_y + r), fill=rgba(GREEN_TEXT, int(180 * (1 - phase))))
        frames.append(img)
    return frames


def mark_frames(w, h, count=18):
    """A green light sweeps over the card and a mark flag pops in its centre; the last frame is empty."""
    frames = []
    for f in range(count):
        t = f / (count - 1)
        img = layer(w, h)
        if f < count - 1:
            # The sweep.
            x = -w * 0.3 + t * w * 1.6
            band = layer(w, h)
            bd = ImageDraw.Draw(band)
            bd.polygon([(x - w * 0.12, h), (x + w * 0.02, 0), (x + w * 0.14, 0), (x, h)],
                       fill=rgba(GREEN_LIGHT, int(110 * math.sin(math.pi * t))))
            band = band.filter(ImageFilter.GaussianBlur(w * 0.03))
            img.alpha_composite(band)
            # The edge light of the card.
            edge = shape_mask(w, h, lambda d: d.rounded_rectangle((2, 2, w - 3, h - 3), radius=h * 0.18,
                                                                  outline=255, width=int(h * 0.02)))
            fill(img, edge, rgba(GREEN_LIGHT, int(200 * math.sin(math.pi * t))))
            # The flag: grows, holds, fades.
            grow = min(1.0, t / 0.3)
            scale = 0.6 + 0.4 * (1 - (1 - grow) ** 3) + (0.08 * math.sin(grow * math.pi) if grow < 1 else 0)
            alpha = 1.0 if t < 0.7 else max(0.0, 1 - (t - 0.7) / 0.3)
            cx, cy = w / 2, h / 2
            s = h * 0.28 * scale
            flag = layer(w, h)
            fd = ImageDraw.Draw(flag)
            fd.ellipse((cx - s * 1.3, cy - s * 1.3, cx + s * 1.3, cy + s * 1.3), fill=rgba(GREEN_DARK, int(235 * alpha)))
            fd.line((cx - s * 0.45, cy - s * 0.75, cx - s * 0.45, cy + s * 0.75), fill=(255, 255, 255, int(255 * alpha)),
                    width=int(s * 0.16))
            fd.polygon([(cx - s * 0.45, cy - s * 0.75), (cx + s * 0.6, cy - s * 0.42), (cx - s * 0.45, cy - s * 0.08)],
                       fill=(255, 255, 255, int(255 * alpha)))
            img.alpha_composite(flag)
        frames.append(img)
    return frames


def main():
    for model, suffix in (("dark", "1"), ("white", "2")):
        save(puck_perspective(model, 160 * S, 160 * S), f"kov{suffix}.png", (160, 160))
        save(puck_top(model, 64 * S, 64 * S), f"kov{suffix}_background.png", (64, 64))
    save(camera("dark", 64 * S, 64 * S), "puc.png", (64, 64))
    save(camera("white", 64 * S, 64 * S), "puc1.png", (64, 64))
    save(desk_view(ICON, 40 * S, 40 * S), "deskview.png", (40, 40))
    save(desk_view(GREEN_TEXT, 40 * S, 40 * S), "deskview_select.png", (40, 40))
    save(default_avatar(56 * S, 56 * S), "default_avatar.png", (56, 56))
    save(not_login(216 * S, 128 * S), "not_login.png", (216, 128))
    save(web_logo(36 * S, 36 * S), "web_logo.png", (36, 36))

    w, h = 576, 296
    frames = [f.convert("RGB").quantize(colors=64, method=Image.MEDIANCUT, dither=Image.NONE)
              for f in no_device_frames(w, h)]
    durations = [100] * len(frames)
    frames[0].save(ROOT / "no_device.gif", save_all=True, append_images=frames[1:], duration=durations, loop=0,
                   optimize=True, disposal=1)

    w, h = 576, 220
    marks = mark_frames(w, h)
    (ROOT / "animation").mkdir(parents=True, exist_ok=True)
    marks[0].save(ROOT / "animation" / "short_mark.webp", save_all=True, append_images=marks[1:], duration=40,
                  loop=1, quality=80, method=6, lossless=False)


if __name__ == "__main__":
    main()
