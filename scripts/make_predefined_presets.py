#!/usr/bin/env python3
"""Writes Resources/Batch/PredefinedPresets.ConvertPresetList: the watched-folder presets
the program ships (one inactive "Web JPEG" preset: long edge scaled to 1,600 pixels,
saved as JPEG), as the keyed archive the preset store reads."""
import plistlib
import sys
from pathlib import Path

objects = ["$null"]
classes = {}


def add(obj):
    objects.append(obj)
    return plistlib.UID(len(objects) - 1)


def class_uid(names):
    if names[0] not in classes:
        classes[names[0]] = add({"$classname": names[0], "$classes": names})
    return classes[names[0]]


def value(v):
    if isinstance(v, dict):
        keys = [add(k) for k in v]
        vals = [value(x) for x in v.values()]
        return add({"NS.keys": keys, "NS.objects": vals,
                    "$class": class_uid(["NSMutableDictionary", "NSDictionary", "NSObject"])})
    if isinstance(v, list):
        return add({"NS.objects": [value(x) for x in v],
                    "$class": class_uid(["NSMutableArray", "NSArray", "NSObject"])})
    return add(v)


def preset(name, format_type, batches):
    obj = {}
    root = add(obj)
    obj["name"] = value(name)
    obj["active"] = False
    obj["srcFolderUrl"] = value(b"")
    obj["removeProcessed"] = False
    obj["dstFolderUrl"] = value(b"")
    obj["dstFormatType"] = value(format_type)
    obj["dstFormatOptions"] = value({})
    obj["wwwReady"] = value(0)
    obj["batches"] = value(batches)
    obj["useBatches"] = value(1)
    obj["$class"] = class_uid(["ODAutoConvertPreset", "NSObject"])
    return root


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "Resources/Batch/PredefinedPresets.ConvertPresetList"
    array = {}
    root = add(array)
    scale = {"action": 90, "active": 1, "units": 0, "longEdge": 1600, "algorithm": 3, "useDither": 1,
             "batchDescription": "Scale long edge 1600"}
    array["NS.objects"] = [preset("Web JPEG", 11, [scale])]
    array["$class"] = class_uid(["NSMutableArray", "NSArray", "NSObject"])
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": root}, "$objects": objects}
    out.write_bytes(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))


if __name__ == "__main__":
    main()
