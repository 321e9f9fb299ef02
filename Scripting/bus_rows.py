"""The arguments of every method of the interface that takes a file, shared by the
checks that call each of them with a file of one kind or another."""

GOOD_IPTC = "[" + ", ".join(["'x'"] * 22) + "]"
# The arguments of every method that takes a file, "{}" where the file tried goes ("[{}]"
# in a list); {page}, {tiff}, {batch} and {folder} are the check's own files.
ROWS = [
    ("GetFileIptc", ["{}"]), ("SetFileIptc", ["{}", GOOD_IPTC]), ("GetFileExif", ["{}"]),
    ("GetDPXMetadata", ["{}"]), ("GetFileImageinfo", ["{}"]), ("RebuildExifPreview", ["{}"]),
    ("Quarterturn", ["[{}]", "90"]), ("QuarterturnByExif", ["[{}]"]), ("Husker", ["[{}]"]),
    ("SetDateFromContent", ["[{}]"]), ("CreateIcon", ["[{}]", "128", "true", "false"]),
    ("ConvertFile", ["{}", "{batch}", "{folder}"]),
    ("ConcatTIFF", ["{page}", "{}"]), ("ConcatTIFF", ["{}", "{tiff}"]),
    ("Autolevel", ["[{}]"]), ("VelcronAuto", ["[{}]"]), ("Opacifier", ["[{}]", "0"]), ("Change", ["[{}]", "32"]),
    ("Feathering", ["[{}]", "5", "0"]), ("Convert", ["[{}]", "26"]), ("ConvertIntoJPEG", ["[{}]", "50"]),
    ("Netpolish", ["[{}]", "false", "50"]), ("ChangeContrastHueSaturation", ["[{}]", "110", "0", "100"]),
    ("Lumacurve", ["[{}]", "1.5", "false"]), ("Rotate", ["[{}]", "90", "true", "true", "false"]),
    ("Crop", ["[{}]", "6"]), ("Mirror", ["[{}]", "0"]), ("ColorBlindness", ["[{}]", "0"]),
    ("ChangeBrightnessContrast", ["[{}]", "10", "0"]), ("Sharpness", ["[{}]", "50", "false"]),
    ("EnhanceLocalContrast", ["[{}]", "8.0", "1.0"]), ("ChangeMargins", ["[{}]", "[1, 1, 1, 1]", "[0, 0, 0]"]),
    ("UnsharpMask", ["[{}]", "2.0", "100", "0"]), ("Shadow", ["[{}]", "10"]),
    ("SwapColors", ["[{}]", "[0, 0, 0]", "[1, 1, 1]"]),
    ("Scale", ["[{}]", "true", "0", "0", "0", "20", "15", "1", "72", "72"]),
]
