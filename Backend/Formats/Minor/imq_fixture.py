"""Writes an IMQ file from its layout: a text label ended by "END", the image and encoding
histograms, the engineering summary, then one Huffman-coded line of first differences a
record. The code is built from the encoding histogram as the format builds it (leaves
sorted by count with a stable insertion sort, the two rarest joined, bit 0 the first).

    imq_fixture.py OUT.imq RAW_OUT LINES [odd]

RAW_OUT gets the LINES x 800 grey pixels the file holds; with "odd" the label has a
record of odd length (its fill byte) and a four-byte "ENDX" record that ends nothing."""

import struct
import sys

SIDE = 800


def record(data):
    out = struct.pack("<h", len(data)) + data
    return out + (b"\0" if len(data) % 2 else b"")


def picture(lines):
    rows = []
    for y in range(lines):
        row = [(x * 3 + y * 7 + (x * y) // 97) % 256 for x in range(SIDE)]
        if y < 8:
            row[:8] = [255] * 8  # the marked top left corner
        rows.append(row)
    return rows


def code_value(previous, pixel):
    """The leaf value v with pixel = previous - v (mod 256), v in 1..511 (0 as 256)."""
    d = (previous - pixel) % 256
    return d if d else 256


def sort_nodes(nodes):
    for i in range(1, len(nodes)):
        moving = nodes[i]
        j = i
        while j > 0 and nodes[j - 1][0] > moving[0]:
            nodes[j] = nodes[j - 1]
            j -= 1
        nodes[j] = moving


def codes_for(counts):
    # Nodes are (count, value) for leaves and (count, (zero, one)) for inner ones.
    nodes = [(counts[k - 1], k) for k in range(1, 512)]
    sort_nodes(nodes)
    nodes = [n for n in nodes if n[0] > 0]
    while len(nodes) > 1:
        a, b = nodes[0], nodes[1]
        nodes[1] = (a[0] + b[0], (a, b))
        del nodes[0]
        sort_nodes(nodes)
    table = {}

    def walk(node, prefix):
        if isinstance(node[1], int):
            table[node[1]] = prefix
        else:
            walk(node[1][0], prefix + "0")
            walk(node[1][1], prefix + "1")
    walk(nodes[0], "")
    return table


def main():
    out, raw, lines = sys.argv[1], sys.argv[2], int(sys.argv[3])
    odd = len(sys.argv) > 4 and sys.argv[4] == "odd"
    rows = picture(lines)
    counts = [0] * 511
    for row in rows:
        for previous, pixel in zip(row, row[1:]):
            counts[code_value(previous, pixel) - 1] += 1
    # Every code occurs at least once, so that no code is a single leaf.
    counts = [c + 1 for c in counts]
    table = codes_for(counts)
    area = b"".join(struct.pack("<I", c) for c in counts) + b"\0" * 4
    data = b""
    label = [b"PDS_VERSION_ID = PDS3", b"OBJECT = IMAGE"]
    if odd:
        label += [b"ODD", b"ENDX"]
    for text in label + [b"END"]:
        data += record(text)
    data += record(b"\1" * 100) + record(b"\2" * 100)
    data += record(area[0:836]) + record(area[836:1672]) + record(area[1672:2048][:376])
    data += record(b"engineering summary")
    for row in rows:
        bits = "".join(table[code_value(p, q)] for p, q in zip(row, row[1:]))
        bits += "0" * (-len(bits) % 8)
        coded = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        data += record(bytes([row[0]]) + coded)
    with open(out, "wb") as f:
        f.write(data)
    with open(raw, "wb") as f:
        f.write(bytes(v for row in rows for v in row))


if __name__ == "__main__":
    main()
