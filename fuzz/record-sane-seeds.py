#!/usr/bin/python3
"""Seeds of fuzz_sane_answers recorded from SANE itself: the test backend's device list,
every option descriptor with its value, and the answers of one page read through the
real libsane (sane_start, sane_get_parameters, the blocks of sane_read), written in the
target's input layout (see fuzz/fuzz_sane_answers.cpp). Each seed is one of the
backend's test pictures and modes at a low resolution, its page cut at 24 KB.

    fuzz/record-sane-seeds.py <folder>      (writes <folder>/sane_answers/*)
"""
import ctypes
import os
import struct
import sys
import tempfile

WORD = ctypes.c_int


class Range(ctypes.Structure):
    _fields_ = [("min", WORD), ("max", WORD), ("quant", WORD)]


class Constraint(ctypes.Union):
    _fields_ = [("string_list", ctypes.POINTER(ctypes.c_char_p)), ("word_list", ctypes.POINTER(WORD)),
                ("range", ctypes.POINTER(Range))]


class Descriptor(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("title", ctypes.c_char_p), ("desc", ctypes.c_char_p),
                ("type", ctypes.c_int), ("unit", ctypes.c_int), ("size", WORD), ("cap", WORD),
                ("constraint_type", ctypes.c_int), ("constraint", Constraint)]


class Device(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("vendor", ctypes.c_char_p), ("model", ctypes.c_char_p),
                ("type", ctypes.c_char_p)]


class Parameters(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("last_frame", ctypes.c_int), ("bytes_per_line", WORD),
                ("pixels_per_line", WORD), ("lines", WORD), ("depth", WORD)]


def text(b):
    b = (b or b"")[:255]
    return bytes([len(b)]) + b


def word(v):
    return struct.pack("<i", v)


def record(sane, settings, page_limit=24 << 10):
    """One seed: the backend opened, the settings made, its answers as the target reads them."""
    out = bytearray()
    devices = ctypes.POINTER(ctypes.POINTER(Device))()
    assert sane.sane_get_devices(ctypes.byref(devices), 1) == 0
    listed = []
    while devices[len(listed)]:
        listed.append(devices[len(listed)].contents)
    listed = listed[:3]
    out += bytes([len(listed)])
    for d in listed:
        out += text(d.name) + text(d.vendor) + text(d.model) + text(d.type)
    handle = ctypes.c_void_p()
    assert sane.sane_open(listed[0].name, ctypes.byref(handle)) == 0
    count = WORD()
    sane.sane_control_option(handle, 0, 0, ctypes.byref(count), None)
    by_name = {}
    for i in range(1, count.value):
        d = sane.sane_get_option_descriptor(handle, i).contents
        by_name[d.name] = (i, d)
    for name, value in settings.items():
        i, d = by_name[name.encode()]
        if d.type == 3:
            buffer = ctypes.create_string_buffer(value.encode(), d.size)
        else:
            buffer = WORD(value << 16 if d.type == 2 else value)
        sane.sane_control_option(handle, i, 1, ctypes.byref(buffer), None)
    descriptors = []
    for i in range(1, count.value):
        d = sane.sane_get_option_descriptor(handle, i).contents
        descriptors.append((i, d))
    descriptors = descriptors[:31]
    out += word(count.value) + bytes([len(descriptors)])
    for i, d in descriptors:
        out += text(d.name) + text(d.title) + bytes([d.type, d.unit]) + word(d.size) + word(d.cap)
        out += bytes([d.constraint_type])
        if d.constraint_type == 1:
            r = d.constraint.range.contents
            out += word(r.min) + word(r.max) + word(r.quant)
        elif d.constraint_type == 2:
            n = min(d.constraint.word_list[0], 255)
            out += bytes([n]) + b"".join(word(d.constraint.word_list[k]) for k in range(1, n + 1))
        elif d.constraint_type == 3:
            strings = []
            while d.constraint.string_list[len(strings)] and len(strings) < 31:
                strings.append(d.constraint.string_list[len(strings)])
            out += bytes([len(strings)]) + b"".join(text(s) for s in strings)
        value = b""
        if d.type in (0, 1, 2, 3) and d.size > 0 and d.cap & 4 and not d.cap & 32:
            buffer = ctypes.create_string_buffer(d.size)
            if sane.sane_control_option(handle, i, 0, buffer, None) == 0:
                value = buffer.raw[:255]
        out += text(value) + bytes([0])  # and a setting is taken
    # One page: the start, its parameters, its blocks (a status byte, a length, the bytes).
    status = sane.sane_start(handle)
    out += bytes([0 if status == 0 else status])
    if status == 0:
        p = Parameters()
        status = sane.sane_get_parameters(handle, ctypes.byref(p))
        out += bytes([status]) + word(p.format) + bytes([p.last_frame]) + word(p.bytes_per_line)
        out += word(p.pixels_per_line) + word(p.lines) + word(p.depth)
        buffer = ctypes.create_string_buffer(32768)
        length = WORD()
        got = 0
        while got < page_limit:
            status = sane.sane_read(handle, buffer, 4096, ctypes.byref(length))
            if status != 0:
                out += bytes([status << 3 | 7])  # the target's code of a status (47: the end)
                break
            out += bytes([0]) + struct.pack("<H", length.value) + buffer.raw[:length.value]
            got += length.value
        sane.sane_cancel(handle)
    sane.sane_close(handle)
    return bytes(out)


def main():
    folder = os.path.join(sys.argv[1], "sane_answers")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as config:
        with open(os.path.join(config, "dll.conf"), "w") as f:
            f.write("test\n")
        with open(os.path.join(config, "test.conf"), "w") as f:
            f.write("number_of_devices 2\n")
        os.environ["SANE_CONFIG_DIR"] = config
        sane = ctypes.CDLL("libsane.so.1")
        sane.sane_get_option_descriptor.restype = ctypes.POINTER(Descriptor)
        assert sane.sane_init(None, None) == 0
        seeds = {
            "gray8_grid": {"mode": "Gray", "depth": 8, "test-picture": "Grid", "resolution": 10},
            "color8_bars": {"mode": "Color", "depth": 8, "test-picture": "Color pattern", "resolution": 10},
            "gray16_solid": {"mode": "Gray", "depth": 16, "test-picture": "Solid black", "resolution": 10},
            "lineart_grid": {"mode": "Gray", "depth": 1, "test-picture": "Grid", "resolution": 25},
            "feeder_color": {"mode": "Color", "depth": 8, "source": "Automatic Document Feeder", "resolution": 10},
            "test_options": {"enable-test-options": 1, "resolution": 10},
        }
        for name, settings in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(record(sane, settings))
        sane.sane_exit()


if __name__ == "__main__":
    main()
