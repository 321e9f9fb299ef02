#!/usr/bin/env python3
"""Writes Resources/PredefinedPresets.EffectPresetList: the composer's effect presets the
program ships ("Warm", "Cool", "High Contrast B&W"), as the keyed archive the effect-preset
store reads (an array of ODImageEffectsNamed, each with its ODImageEffects set)."""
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


def array(uids):
    return add({"NS.objects": uids, "$class": class_uid(["NSArray", "NSObject"])})


COLOR_KEYS = ["od:BrightnessM", "od:BrightnessRed", "od:BrightnessGreen", "od:BrightnessBlue",
              "od:ContrastM", "od:ContrastRed", "od:ContrastGreen", "od:ContrastBlue"]
HUE_KEYS = ["od:HueM", "od:HueRed", "od:HueGreen", "od:HueBlue"]
BALANCE_KEYS = ["od:ColorBalanceCyanRed", "od:ColorBalanceMagentaGreen", "od:ColorBalanceYellowBlue",
                "od:ColorBalanceShadowsCyanRed", "od:ColorBalanceShadowsMagentaGreen",
                "od:ColorBalanceShadowsYellowBlue", "od:ColorBalanceMidtonesCyanRed",
                "od:ColorBalanceMidtonesMagentaGreen", "od:ColorBalanceMidtonesYellowBlue",
                "od:ColorBalanceHighlightsCyanRed", "od:ColorBalanceHighlightsMagentaGreen",
                "od:ColorBalanceHighlightsYellowBlue"]


def effect(class_name, settings):
    obj = {"ODIsActive": True, "$class": class_uid([class_name, "ODImageEffectBase", "NSObject"])}
    obj.update(settings)
    return add(obj)


def brightness_contrast(**changed):
    settings = {k: 100 for k in COLOR_KEYS}
    settings.update({k: 0 for k in HUE_KEYS})
    settings["od:Saturation"] = 100
    settings.update({"od:" + k: v for k, v in changed.items()})
    return effect("ODImageEffectBrightnessContrast", settings)


def color_balance(**changed):
    settings = {k: 0.0 for k in BALANCE_KEYS}
    settings.update({"od:ColorBalance" + k: float(v) for k, v in changed.items()})
    settings["od:ColorBalancePreserveLuminosity"] = True
    return effect("ODImageEffectColorBalance", settings)


def preset(name, effects):
    effect_set = add({"ODEffects": array(effects), "$class": class_uid(["ODImageEffects", "NSObject"])})
    return add({"name": add(name), "effects": effect_set,
                "$class": class_uid(["ODImageEffectsNamed", "NSObject"])})


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "Resources/PredefinedPresets.EffectPresetList"
    root_obj = {}
    root = add(root_obj)
    presets = [
        preset("Warm", [color_balance(MidtonesCyanRed=18, MidtonesYellowBlue=-22, HighlightsYellowBlue=-8)]),
        preset("Cool", [color_balance(MidtonesCyanRed=-16, MidtonesYellowBlue=22, HighlightsYellowBlue=8)]),
        preset("High Contrast B&W", [brightness_contrast(Saturation=0, ContrastM=160)]),
    ]
    root_obj["NS.objects"] = presets
    root_obj["$class"] = class_uid(["NSMutableArray", "NSArray", "NSObject"])
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": root}, "$objects": objects}
    out.write_bytes(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))


if __name__ == "__main__":
    main()
