#!/usr/bin/env python3
"""Writes the thrown grenades and their blast effects:

    assets/templates/weapons/grenade.json      the fragmentation grenade (grenadeType 1)
    assets/templates/weapons/stun.json         the stun grenade (grenadeType 2)
    assets/templates/weapons/grenade_online.json, stun_online.json
                                               the same thrown online: created over the network,
                                               the thrower's copy streaming its pose 10 times a second in flight
    assets/templates/effects/explosion.json    fireball, sparks, a moment's light and the explosion sound
    assets/templates/effects/grenade_smoke.json  the smoke a fragmentation blast leaves

Everything here sits on layer 13, the layer the grenade's sight rays ignore. Run from anywhere:

    python3 tools/levels/grenade_templates.py

The grenade body is a 1 kg ball 0.14 across. The throw pushes it with 500 x (wind-up + 1) held
for one fixed step of 0.02 s: 40 m/s for a full wind-up, 12 m/s for the shortest throw.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bank_level import dump  # noqa: E402  (the same JSON layout)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAYER = 13
RADIUS = 0.07
MASS = 1

# Sounds from assets/sounds.json.
BOUNCE = "effects/grenade_bounce"
STUN_BANG = "effects/stun_bang"
EXPLOSION = "effects/explosion"


def grenade(name, kind, colour, fuse, online=False):
    doc = {"object": {
        "name": name,
        "layer": LAYER,
        "components": [
            # First, so that it wakes before the body joins the physics: it keeps layer 13 clear
            # of the players, and the thrower's body must never touch the grenade it holds.
            {"type": "Grenade", "grenadeType": kind, "lifeTime": 4,
             "explosionPrefab": "effects/explosion", "grenadeSmoke": "effects/grenade_smoke",
             "audio": ".", "collideSound": BOUNCE, "stunSound": STUN_BANG, "multiplayer": online},
            # A little air drag and a lot of spin drag, so it rolls to a stop rather than forever.
            # Swept, so that a hard throw (0.8 m a step) stops at a wall instead of passing it.
            {"type": "Rigidbody", "mass": MASS, "drag": 0.1, "angularDrag": 2, "continuousCollision": True},
            {"type": "SphereCollider", "radius": RADIUS},
            {"type": "AudioSource", "playOnAwake": False, "spatialBlend": 1},
        ],
        "children": [
            {"name": "Model", "layer": LAYER, "scale": [2 * RADIUS] * 3,
             "components": [{"type": "ShapeRenderer", "shape": "Sphere", "color": colour, "material": "steel"}]},
            # The fuse cap on top.
            {"name": "Cap", "layer": LAYER, "position": [0, RADIUS, 0], "scale": [0.04, 0.03, 0.04],
             "components": [{"type": "ShapeRenderer", "shape": "Cylinder", "color": [0.3, 0.3, 0.3, 1],
                             "material": "steel"}]},
            # The burning fuse leaves a trail of sparks, so a grenade in flight is seen against
            # any floor and the thrower can follow where it lands.
            {"name": "Fuse", "layer": LAYER, "position": [0, RADIUS + 0.02, 0], "rotation": [-90, 0, 0], "components": [
                particles(fuse, looping=True, duration=1, startLifetime=0.35, startSpeed=0.4, startSize=0.09,
                          emissionRate=50, maxParticles=24, coneAngle=60)]},
        ],
    }}
    if online:
        doc["object"]["components"].append({"type": "NetworkView", "sendRate": 10})
    return doc


def particles(colour, **fields):
    return {"type": "ParticleSystem", "playOnAwake": True, "looping": False, "startColor": colour, **fields}


def explosion():
    return {"object": {
        "name": "Explosion",
        "layer": LAYER,
        "components": [
            # The fireball: a burst in every direction (a cone of 180 degrees either side of forward).
            particles([1, 0.72, 0.3, 1], duration=0.1, startLifetime=0.6, startSpeed=5, startSize=1.6,
                      emissionRate=0, burstCount=50, maxParticles=50, coneAngle=180),
            {"type": "AudioSource", "clip": EXPLOSION, "playOnAwake": False, "spatialBlend": 1},
            # Plays the sound (with sound effects on) and goes once the sound is over.
            {"type": "destroyBlood", "audio": ".", "destroyTime": 3},
        ],
        "children": [
            # The white-hot core, brief and large.
            {"name": "Core", "layer": LAYER, "components": [
                particles([1, 0.95, 0.75, 1], duration=0.05, startLifetime=0.22, startSpeed=1.5, startSize=2.6,
                          emissionRate=0, burstCount=14, maxParticles=14, coneAngle=180)]},
            {"name": "Sparks", "layer": LAYER, "rotation": [-90, 0, 0], "components": [
                particles([1, 0.55, 0.15, 1], duration=0.2, startLifetime=0.9, startSpeed=9, startSize=0.08,
                          emissionRate=0, burstCount=40, maxParticles=40, coneAngle=70)]},
            # The blast lights the room around it for a moment.
            {"name": "Flash", "layer": LAYER, "position": [0, 0.5, 0], "components": [
                {"type": "Light", "lightType": "Point", "color": [1, 0.7, 0.35, 1], "intensity": 4, "range": 12},
                {"type": "destroyBlood", "destroyTime": 0.25}]},
        ],
    }}


def smoke():
    return {"object": {
        "name": "GrenadeSmoke",
        "layer": LAYER,
        "components": [{"type": "destroyBlood", "destroyTime": 8}],
        # Rises: the plume's forward points up.
        "children": [
            {"name": "Plume", "layer": LAYER, "rotation": [-90, 0, 0], "components": [
                particles([0.3, 0.3, 0.29, 0.75], duration=4, startLifetime=4.5, startSpeed=0.7, startSize=2.2,
                          emissionRate=14, burstCount=16, maxParticles=80, coneAngle=40)]},
        ],
    }}


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(dump(doc))
    print(rel)


def main():
    write("assets/templates/weapons/grenade.json", grenade("Grenade", 1, [0.25, 0.3, 0.18, 1], [1, 0.6, 0.2, 1]))
    write("assets/templates/weapons/stun.json", grenade("StunGrenade", 2, [0.55, 0.58, 0.62, 1], [0.85, 0.9, 1, 1]))
    write("assets/templates/weapons/grenade_online.json",
          grenade("Grenade", 1, [0.25, 0.3, 0.18, 1], [1, 0.6, 0.2, 1], online=True))
    write("assets/templates/weapons/stun_online.json",
          grenade("StunGrenade", 2, [0.55, 0.58, 0.62, 1], [0.85, 0.9, 1, 1], online=True))
    write("assets/templates/effects/explosion.json", explosion())
    write("assets/templates/effects/grenade_smoke.json", smoke())
    return 0


if __name__ == "__main__":
    sys.exit(main())
