#!/usr/bin/python3
"""Seeds of fuzz_script_arguments: the calls the scripting checks send (Scripting/
range_check.py's refused and good numbers, bus_check.py's file calls), each in the
target's input layout (see fuzz/fuzz_script_arguments.cpp).

    fuzz/make-script-call-seeds.py <folder>     (writes <folder>/script_arguments/*)
"""
import os
import struct
import sys

# The file and effect methods with their signatures, in the service's table order (by name).
METHODS = {
    "GetFileIptc": "s", "SetFileIptc": "sas", "GetFileExif": "s", "GetDPXMetadata": "s", "GetFileImageinfo": "s",
    "RebuildExifPreview": "s", "Quarterturn": "asi", "QuarterturnByExif": "as", "Husker": "as",
    "SetDateFromContent": "as", "ConvertFile": "sss", "ConcatTIFF": "ss", "SetMoveFolder": "is", "GetMoveFolder": "i",
    "SetNotifications": "b", "Opacifier": "asi", "Change": "asi", "Feathering": "asii", "Convert": "asi",
    "ConvertIntoJPEG": "asi", "Netpolish": "asbi", "ChangeContrastHueSaturation": "asiii", "Lumacurve": "asdb",
    "Rotate": "asibbb", "Crop": "asi", "Mirror": "asi", "Autolevel": "as", "VelcronAuto": "as",
    "ColorBlindness": "asi", "ChangeBrightnessContrast": "asii", "Sharpness": "asib", "EnhanceLocalContrast": "asdd",
    "ChangeMargins": "asaiai", "UnsharpMask": "asdii", "Shadow": "asi", "SwapColors": "asaiai",
    "CreateIcon": "asibb", "Scale": "asbiiiiiidd",
}
ORDER = sorted(METHODS)


def text(s):
    b = s.encode()[:255]
    return bytes([len(b)]) + b


def types(signature):
    out, i = [], 0
    while i < len(signature):
        j = i
        while signature[j] == "a":
            j += 1
        out.append(signature[i:j + 1])
        i = j + 1
    return out


def value(kind, v):
    if kind == "s":
        return text(v)
    if kind == "b":
        return bytes([1 if v in ("true", True) else 0])
    if kind == "i":
        return struct.pack("<I", int(float(v)) & 0xFFFFFFFF)
    if kind == "d":
        return struct.pack("<d", float(v))
    if kind == "as":
        return bytes([len(v)]) + b"".join(text(x) for x in v)
    if kind == "ai":
        return bytes([len(v)]) + b"".join(struct.pack("<I", int(x) & 0xFFFFFFFF) for x in v)
    raise ValueError(kind)


def call(method, *args, signature=None):
    head = bytes([ORDER.index(method), 0 if signature is None else 1])
    sig = signature if signature is not None else METHODS[method]
    body = b"" if signature is None else text(signature)
    return head + body + b"".join(value(k, a) for k, a in zip(types(sig), args))


FILES = ["file:///tmp/script/p001.jpg"]
HUGE = "2000000000"
SEEDS = {
    "scale_width": call("Scale", FILES, "true", "0", "0", "0", "20", "30", "0", "72", "72"),
    "scale_huge": call("Scale", FILES, "true", "0", "0", "0", HUGE, "30", "0", "72", "72"),
    "scale_resolution": call("Scale", FILES, "true", "0", "0", "0", "40", "30", "0", "1e9", "72"),
    "margins": call("ChangeMargins", FILES, ["5", "0", "0", "0"], ["0", "0", "0"]),
    "margins_negative": call("ChangeMargins", FILES, ["-40", "0", "0", "0"], ["0", "0", "0"]),
    "unsharp": call("UnsharpMask", FILES, "2.0", "100", "0"),
    "unsharp_refused": call("UnsharpMask", FILES, "1e9", "-5", "256"),
    "sharpness": call("Sharpness", FILES, "80", "false"),
    "local_contrast": call("EnhanceLocalContrast", FILES, "8.0", "1.0"),
    "shadow": call("Shadow", FILES, "10"),
    "lumacurve": call("Lumacurve", FILES, "2.0", "false"),
    "feathering": call("Feathering", FILES, "5", "0"),
    "jpeg_quality": call("ConvertIntoJPEG", FILES, "101"),
    "netpolish": call("Netpolish", FILES, "false", "60"),
    "quarterturn": call("Quarterturn", ["file:///tmp/script/a.jpg", "file:///tmp/script/../b.jpg"], "-270"),
    "rotate_free": call("Rotate", FILES, "33", "true", "false", "true"),
    "iptc": call("SetFileIptc", "file:///tmp/script/p001.jpg", ["Headline", "Caption", "Kw1"]),
    "convert_file": call("ConvertFile", "file://localhost/tmp/script/p001.jpg", "Batch 1", "file:///tmp/out/"),
    "wrong_signature": call("Scale", FILES, "true", signature="asb"),
    "move_folder": call("SetMoveFolder", "3", "file:///tmp/script/moved%20here/"),
    "swap_colors": call("SwapColors", FILES, ["255", "0", "0"], ["0", "0", "255"]),
}


def main():
    folder = os.path.join(sys.argv[1], "script_arguments")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
