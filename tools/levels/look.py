#!/usr/bin/env python3
"""Writes the game's look, assets/look.json: the colours of the background and the widgets'
plates, the light a scene without lights gets, the fonts asked of fontconfig, which layers cast
shadows from the main light, and the texture each material wears with the length in metres it
repeats over. Adds the textures ("materials/<kind>", drawn by the picture generator) to
assets/pictures.json, leaving every other entry as it is. Run: python3 tools/levels/look.py"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEXTURE_SIZE = 256

# material -> (texture kind, metres per repeat). Materials not listed stay plain colour.
MATERIALS = {
    "tile": ("tile", 2.0), "paving": ("paving", 3.0), "pavement": ("pavement", 3.0), "kerb": ("stone", 1.5),
    "stone": ("stone", 3.0), "brick": ("brick", 1.2), "brick_dark": ("brick_dark", 1.2),
    "wood": ("wood", 2.0), "laminate": ("laminate", 1.6),
    "marble": ("marble", 3.0), "granite": ("granite", 2.0),
    "carpet": ("carpet", 2.0), "felt": ("felt", 1.0), "velvet": ("velvet", 1.0),
    "glass": ("glass", 2.0), "steel": ("steel", 1.0), "chrome": ("chrome", 1.0),
    "concrete": ("concrete", 4.0), "plaster": ("plaster", 3.0), "render": ("render", 3.0),
    "render_green": ("render", 3.0), "render_cream": ("render", 3.0), "render_blue": ("render", 3.0),
    "paint": ("paint", 3.0), "asphalt": ("asphalt", 4.0), "sand": ("concrete", 2.0),
    "cloth": ("cloth", 0.5), "leather": ("leather", 0.5),
}

LOOK = {
    "clearColor": [0.05, 0.06, 0.08, 1],
    "panelColor": [0.10, 0.12, 0.16, 0.88],
    "buttonColor": [0.24, 0.30, 0.40, 1],
    "fieldColor": [0.95, 0.95, 0.97, 1],
    "fieldTextColor": [0.1, 0.1, 0.1, 1],
    "textOutlineColor": [0.0, 0.0, 0.0, 0.85],
    "ambientColor": [0.32, 0.33, 0.36, 1],
    "defaultLightColor": [0.75, 0.75, 0.72, 1],
    "defaultLightDirection": [0.3, -1.0, 0.5],
    # The game's texts are Chinese: the family first, then any font that covers Chinese.
    "fonts": ["WenQuanYi Micro Hei", ":lang=zh-cn"],
    # Walls, floors and ceilings (layer 0) cast none, so a roofed room keeps its light; the
    # furniture, the people and what they carry do.
    "shadowCasterLayers": list(range(1, 32)),
    "shadowDistance": 40,
}


def main():
    look = dict(LOOK)
    look["materials"] = {m: {"texture": "materials/" + kind, "metres": metres} for m, (kind, metres) in sorted(MATERIALS.items())}
    with open(os.path.join(ROOT, "assets", "look.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(look, indent=2, ensure_ascii=False) + "\n")
    print("assets/look.json")

    path = os.path.join(ROOT, "assets", "pictures.json")
    with open(path, encoding="utf-8") as f:
        catalogue = json.load(f)
    for kind in sorted({kind for kind, _ in MATERIALS.values()}):
        catalogue["pictures"].setdefault("materials/" + kind, {"width": TEXTURE_SIZE, "height": TEXTURE_SIZE})
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(catalogue, indent=2, ensure_ascii=False) + "\n")
    print("assets/pictures.json")


if __name__ == "__main__":
    main()
