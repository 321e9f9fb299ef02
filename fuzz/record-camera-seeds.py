#!/usr/bin/python3
"""Seeds of fuzz_camera_answers recorded from libgphoto2 itself: a card of pictures made
by ImageMagick and tagged by ExifTool, read through the gphoto2 command's directory
camera (its lists of files and folders, each file's size, type and date), with each
picture's bytes and its EXIF block (ExifTool's) as the camera's side data, written in the
target's input layout (see fuzz/fuzz_camera_answers.cpp) in the order the device asks.

    fuzz/record-camera-seeds.py <folder>      (writes <folder>/camera_answers/*)
"""
import os
import re
import struct
import subprocess
import sys
import tempfile


def gphoto(card, *args):
    return subprocess.run(["gphoto2", "--camera", "Directory Browse", "--port", "disk:" + card, *args],
                          capture_output=True, text=True, timeout=60).stdout


def text(b):
    b = b[:255]
    return bytes([len(b)]) + b


def answer_list(names):
    return bytes([0, len(names)]) + b"".join(text(n.encode()) for n in names)


def card_answers(card):
    """What the device reads of the card while it opens the session, and its files: per
    folder (depth first, in the card's order) its file list, each file's info, its folder
    list."""
    out = bytearray()
    files = []
    pending = ["/"]
    while pending:
        folder = pending.pop()
        listing = gphoto(card, "--folder", folder, "--no-recurse", "-L")
        # "#1     IMG_0001.JPG    rd     1 KB image/jpeg 1798859777": the name, the type
        # and the date as the driver answers them; the size (given rounded) is the file's.
        rows = re.findall(r"^#\d+\s+(\S+)\s+\S+\s+\d+ KB\s+(\S+)\s+(\d+)", listing, re.M)
        out += answer_list([name for name, _, _ in rows])
        for name, mime, mtime in rows:
            size = os.stat(os.path.join(card, folder.lstrip("/"), name)).st_size
            out += bytes([0, 0x85]) + struct.pack("<QQ", size, int(mtime)) + text(mime.encode())
            files.append(os.path.join(card, folder.lstrip("/"), name))
        subfolders = re.findall(r"^\s*-\s+(\S+)", gphoto(card, "--folder", folder, "--no-recurse", "-l"), re.M)
        out += answer_list(subfolders)
        for sub in reversed(subfolders):
            pending.append(folder.rstrip("/") + "/" + sub)
    return out, files


def side_data(path, exif):
    """A file call's answer: the picture itself, or its EXIF block (none: the call fails)."""
    if exif:
        block = subprocess.run(["exiftool", "-b", "-EXIF", path], capture_output=True, timeout=60).stdout
        if not block:
            return bytes([1])
        data = block
    else:
        with open(path, "rb") as f:
            data = f.read()
    return bytes([0]) + struct.pack("<I", len(data))[:3] + data


def record(card):
    out, files = card_answers(card)
    # Per file (the first four): the preview (none on this camera), the picture in its
    # place, the EXIF, the download.
    for path in [f for f in files if f.lower().endswith((".jpg", ".png", ".tif"))][:4]:
        out += bytes([1]) + side_data(path, False) + side_data(path, True) + side_data(path, False)
    # The events: one added file, then the end of the queue.
    out += bytes([0, 2]) + text(b"/DCIM/100TEST") + text(b"IMG_0009.JPG") + bytes([0, 1])
    relisted, _ = card_answers(card)
    return bytes(out + relisted)


def picture(path, size, colour, tags=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", size, "xc:" + colour, path], check=True, timeout=60)
    if tags:
        subprocess.run(["exiftool", "-q", "-overwrite_original"] + ["-%s=%s" % kv for kv in tags.items()] + [path],
                       check=True, timeout=60)


def main():
    folder = os.path.join(sys.argv[1], "camera_answers")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        card = os.path.join(work, "card")
        picture(os.path.join(card, "DCIM/100TEST/IMG_0001.JPG"), "64x48", "red",
                {"Make": "Fuzz", "Model": "Cam", "ExposureTime": "0.01", "FNumber": "2.8", "ISO": "200",
                 "FocalLength": "35", "XResolution": "300"})
        picture(os.path.join(card, "DCIM/100TEST/IMG_0002.JPG"), "48x64", "green",
                {"Orientation#": "6", "ExifImageWidth": "48", "ExifImageHeight": "64", "Flash#": "1"})
        picture(os.path.join(card, "DCIM/101TEST/IMG_0100.PNG"), "16x16", "blue")
        with open(os.path.join(card, "DCIM/101TEST/NOTES.TXT"), "w") as f:
            f.write("not a picture\n")
        with open(os.path.join(folder, "dcim_two_folders"), "wb") as f:
            f.write(record(card))
        flat = os.path.join(work, "flat")
        picture(os.path.join(flat, "P1.JPG"), "8x8", "white", {"Model": "Flat"})
        with open(os.path.join(folder, "flat_card"), "wb") as f:
            f.write(record(flat))


if __name__ == "__main__":
    main()
