#!/usr/bin/env python3
"""Writes Resources/Collage/od_collage_presets.dat: the collage window's predefined layouts.

A keyed archive (binary property list) whose root is an array of 24 layout records
(class ODCollageLayoutPersistentData: "type", "pageAspectRatio", "data"): twelve freestyle
and twelve mosaic layouts, six each for landscape and for portrait pages, with 2 to 12
slides. The arrangement is drawn from a fixed seed, so running the script again writes
the same bytes; the file is checked in and the program only reads it.

    scripts/make_collage_presets.py [output]
"""
import os
import plistlib
import random
import sys

SEED = 20250134
LANDSCAPE = [(1.5, 2), (1.5, 3), (1.414, 4), (1.333, 4), (1.5, 6), (1.778, 9)]
PORTRAIT = [(0.667, 3), (0.707, 4), (0.75, 5), (0.707, 6), (0.667, 8), (0.707, 12)]


class Archive:
    """The objects of an NSKeyedArchiver archive, as our keyed unarchiver reads them."""

    def __init__(self):
        self.objects = ["$null"]
        self.classes = {}

    def add(self, value):
        self.objects.append(value)
        return plistlib.UID(len(self.objects) - 1)

    def klass(self, *names):
        if names not in self.classes:
            self.classes[names] = self.add({"$classname": names[0], "$classes": list(names) + ["NSObject"]})
        return self.classes[names]

    def array(self, uids):
        return self.add({"$class": self.klass("NSMutableArray", "NSArray"), "NS.objects": uids})

    def bytes(self, root):
        return plistlib.dumps({"$version": 100000, "$archiver": "NSKeyedArchiver", "$top": {"root": root},
                               "$objects": self.objects}, fmt=plistlib.FMT_BINARY, sort_keys=True)


def number(v):
    text = "%.6f" % v
    return text.rstrip("0").rstrip(".") if "." in text else text


def freestyle_cells(rng, ratio, count):
    """4:3 cells in units of the inner page area over a jittered grid, tilted up to 25 degrees."""
    cols = max(1, round((count * ratio) ** 0.5))
    rows = -(-count // cols)
    cells = []
    for i in range(count):
        r, c = divmod(i, cols)
        cw, ch = 1.0 / cols, 1.0 / rows
        w = min(cw * 1.15, ch * 1.15 * 4 / 3 / ratio)
        h = w * ratio * 3 / 4
        x = c * cw + (cw - w) / 2 + rng.uniform(-0.2, 0.2) * cw
        y = r * ch + (ch - h) / 2 + rng.uniform(-0.2, 0.2) * ch
        cells.append((round(x, 4), round(y, 4), round(w, 4), round(h, 4), round(rng.uniform(-25, 25), 2)))
    return cells


def mosaic_tree(rng, ratio, count):
    """count cells: the largest cell cut across its longer side, each divider in [0.3, 0.7]."""
    root = None
    leaves = [(None, None, 0.0, 0.0, ratio, 1.0)]  # owner node, side, x, y, width, height
    for _ in range(count - 1):
        k = max(range(len(leaves)), key=lambda i: leaves[i][4] * leaves[i][5])
        owner, side, x, y, w, h = leaves.pop(k)
        node = {"vertical": h > w, "position": round(rng.uniform(0.3, 0.7), 3), "first": None, "second": None}
        if owner is None:
            root = node
        else:
            owner[side] = node
        p = node["position"]
        if node["vertical"]:
            parts = [(x, y, w, h * p), (x, y + h * p, w, h * (1 - p))]
        else:
            parts = [(x, y, w * p, h), (x + w * p, y, w * (1 - p), h)]
        leaves[k:k] = [(node, "first") + parts[0], (node, "second") + parts[1]]
    return root


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "Resources", "Collage",
                                                          "od_collage_presets.dat")
    rng = random.Random(SEED)
    a = Archive()
    records = []
    for kind in (0, 1):
        for ratio, count in LANDSCAPE + PORTRAIT:
            if kind == 0:
                cells = []
                for x, y, w, h, angle in freestyle_cells(rng, ratio, count):
                    rect = a.add({"$class": a.klass("NSValue"), "NS.special": 3,
                                  "NS.rectval": a.add("{{%s, %s}, {%s, %s}}" % tuple(map(number, (x, y, w, h))))})
                    cells.append(a.add({"$class": a.klass("ODCollageSlideLocationObject"), "bounds": rect,
                                        "angle": float(angle)}))
                data = a.add({"$class": a.klass("ODCollageLayoutFreestyleData"), "cellList": a.array(cells)})
            else:
                def zone(node):
                    fields = {"$class": a.klass("ODMosaicSplitZone"), "verticalLayout": node["vertical"],
                              "dividerPosition": float(node["position"])}
                    if node["first"]:
                        fields["leftTop"] = zone(node["first"])
                    if node["second"]:
                        fields["rightBottom"] = zone(node["second"])
                    return a.add(fields)
                data = a.add({"$class": a.klass("ODCollageLayoutMosaicData"), "cellCount": count,
                              "rootZone": zone(mosaic_tree(rng, ratio, count))})
            records.append(a.add({"$class": a.klass("ODCollageLayoutPersistentData"), "type": kind,
                                  "pageAspectRatio": float(ratio), "data": data}))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(a.bytes(a.array(records)))


if __name__ == "__main__":
    main()
