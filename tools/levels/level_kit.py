"""The pieces every location generator builds with: boxes by their world-space corners, groups,
and the template file written with number lists on one line.

    import level_kit as kit
    kit.use_colours(COLOURS)          # material name -> [r, g, b, a]
    kit.box("Wall", (0, 0, 0), (4, 3, 0.2), "plaster")
    kit.write_template("casino", {"object": ...})
"""
import json
import os
import re

COLOURS = {}


class Counter:
    """Counts the boxes a template is made of (the budget is about 300)."""
    boxes = 0


def use_colours(colours):
    COLOURS.clear()
    COLOURS.update(colours)


def r(v):
    v = round(v, 4)
    return int(v) if v == int(v) else v


def box(name, lo, hi, material, layer=0, tag=None, collide=True):
    """A piece given by its world-space corners: an object at the box centre, scaled to the box,
    with a BoxCollider (unless it only shows) and a ShapeRenderer."""
    centre = [r((a + b) / 2) for a, b in zip(lo, hi)]
    size = [r(b - a) for a, b in zip(lo, hi)]
    assert all(s > 0 for s in size), (name, lo, hi)
    Counter.boxes += 1
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    o["position"] = centre
    o["scale"] = size
    comps = [{"type": "BoxCollider"}] if collide else []
    comps.append({"type": "ShapeRenderer", "shape": "Cube", "color": COLOURS[material], "material": material})
    o["components"] = comps
    return o


def group(name, children, position=None, rotation=None):
    o = {"name": name}
    if position:
        o["position"] = position
    if rotation:
        o["rotation"] = rotation
    o["children"] = children
    return o


def dump(doc):
    text = json.dumps(doc, indent=2, ensure_ascii=False)
    # Number lists on one line: corners and colours read better that way.
    return re.sub(r"\[\s*((?:-?[0-9.e]+,\s*)*-?[0-9.e]+)\s*\]",
                  lambda m: "[" + ", ".join(p.strip() for p in m.group(1).split(",")) + "]", text) + "\n"


def template_path(location):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(root, "assets", "templates", "locations", location + ".json")


def write_template(location, doc):
    out = template_path(location)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(out, Counter.boxes, "boxes")
