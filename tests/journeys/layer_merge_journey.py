"""Layer > New Layer puts a transparent layer in front of the picture, which makes Merge
Down possible; Merge Down leaves one layer (the item is disabled again) and the picture
saved then has the source's pixels (Pillow); Undo (Control-Z) brings the two layers back,
so Merge Down is offered again."""

import os
import re

from journey import Session, full_size, is_enabled, main, menu_items, save_as, wait_until


def merge_down_enabled(s, win):
    """Opens the Layer menu, reads whether Merge Down is offered (the merge item, titled
    "Merge Layers" while no merge down is possible, enabled under that title), and closes
    the menu."""
    s.menu(win, "Layer")
    top = wait_until(lambda: [c for b in s.controls("^" + re.escape(s.title(win)) + "$", role="menu bar", menus=True)
                              for c in (b.get_child_at_index(i) for i in range(b.get_child_count()))
                              if c is not None and c.get_name() == "Layer"], 10, "the Layer menu")[0]
    item = wait_until(lambda: [c for c in menu_items(top) if c is not None and c.get_name() in ("Merge Down", "Merge Layers")], 10,
                      "the merge item")[0]
    enabled = item.get_name() == "Merge Down" and is_enabled(item)
    s.run(["xdotool", "key", "Escape"])
    return enabled


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        size = (640, 480) if full_size() else (160, 120)
        source = os.path.join(s.work, "layers.png")
        picture = Image.new("RGB", size, (200, 60, 30))
        picture.paste((20, 120, 220), (size[0] // 4, size[1] // 4, size[0] // 2, size[1] // 2))
        picture.save(source)
        s.launch(source)
        win = s.wait_window(r"^layers\.png")

        assert not merge_down_enabled(s, win), "Merge Down offered for a picture of one layer"
        s.menu(win, "Layer", "New Layer")
        wait_until(lambda: merge_down_enabled(s, win), 30, "Merge Down offered over the new layer")
        s.menu(win, "Layer", "Merge Down")
        wait_until(lambda: not merge_down_enabled(s, win), 30, "one layer left after Merge Down")
        saved = save_as(s, win, "merged.png")
        merged = Image.open(saved).convert("RGB")
        assert merged.size == size and list(merged.getdata()) == list(picture.getdata()), \
            "the merged picture differs from the source"
        s.key(win, "ctrl+z")
        wait_until(lambda: merge_down_enabled(s, win), 30, "the two layers back after Undo")


if __name__ == "__main__":
    main(journey)
