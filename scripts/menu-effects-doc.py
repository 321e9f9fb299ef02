#!/usr/bin/env python3
"""Writes docs/MENU_EFFECTS.md from the menu walks' own tables: every menu item a walk
chooses, the effect its table wants it to show, and the independent tool that judges its
work where one does. The walks read the same tables, so the page cannot drift from them.
  menu-effects-doc.py          writes the page
  menu-effects-doc.py --check  fails when the page is not what the tables give"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "journeys"))
PAGE = os.path.join(ROOT, "docs", "MENU_EFFECTS.md")

import menu_walk_effects as effects  # noqa: E402

# Each table with the walks that choose its items and the journeys whose verdicts judge
# them.
TABLES = [
    ("Image window", "IMAGE_WINDOW", "menu_walk_jpeg, menu_walk_tiff16, menu_walk_gif, menu_walk_psd",
     ["menu_walk_tiff16_journey"]),
    ("Image window in other states", "IMAGE_WINDOW_STATES",
     "menu_walk_jpeg_states, menu_walk_alpha_states, menu_walk_psd_states", ["menu_walk_alpha_states_journey"]),
    ("Image window's context menu", "IMAGE_CONTEXT", "menu_walk_image_context, menu_walk_image_context_selection", []),
    ("Browser without a selection", "BROWSER", "menu_walk_browser", []),
    ("Browser with a selection", "BROWSER_SELECTION", "menu_walk_browser_selection",
     ["menu_walk_browser_selection_journey"]),
    ("Browser in other states", "BROWSER_STATES", "menu_walk_browser_states", ["menu_walk_browser_states_journey"]),
    ("Browser's context menus", "BROWSER_CONTEXT", "menu_walk_browser_context", ["menu_walk_browser_context_journey"]),
    ("Batch window", "BATCH", "menu_walk_batch", []),
    ("Composer", "COMPOSER", "menu_walk_composer", []),
    ("Composer in its edited state", "COMPOSER_STATES", "menu_walk_composer_states",
     ["menu_walk_composer_states_journey"]),
    ("Slide show", "SLIDE_SHOW", "menu_walk_slide_show", []),
]

WORDS = {
    "the title": "the window's title (its edited mark)",
    "the picture": "the picture on the screen",
    "its check mark": "its check mark",
    "a file": "a file in the walk's folders",
    "the clipboard": "the clipboard's contents",
    "already chosen": "already chosen (keeps its mark)",
    "its name": "its name",
}


def effect_words(wanted):
    if isinstance(wanted, list):
        return " or ".join(effect_words(w) for w in wanted)
    if isinstance(wanted, str):
        return WORDS.get(wanted, wanted)
    kind, pattern, role = (tuple(wanted) + (None, None))[:3]
    return "a window titled `/%s/`%s" % (pattern.replace("|", "\\|"), " (%s)" % role if role else "")


def judged_words(check):
    what = getattr(check, "judged_by", None) or (check.__doc__ or "").strip().split("\n\n")[0]
    return " ".join(what.split()).replace("|", "\\|") or check.__name__.replace("_", " ")


def page():
    import importlib
    lines = ["# Menu effects checked by the walks", "",
             "Written by `scripts/menu-effects-doc.py` from `tests/journeys/menu_walk_effects.py` and the walks'",
             "verdicts; a test fails when it is not current. Every item a walk chooses must show the effect",
             "given (the walk fails naming both when it shows another); where a tool judges the work, the",
             "last column says which and how.", ""]
    for title, name, walks, judges in TABLES:
        table = getattr(effects, name)
        verdicts = {}
        for module in judges:
            verdicts.update(getattr(importlib.import_module(module), "VERDICTS", {}))
        lines += ["## %s" % title, "", "Walked by %s: %d items, %d judged by a tool." % (
            walks, len(table), sum(1 for p in table if p in verdicts)), "",
            "| item | effect expected | judged by |", "|---|---|---|"]
        for path in sorted(table, key=lambda p: [str(x) for x in p]):
            check = verdicts.get(path)
            lines.append("| %s | %s | %s |" % (" › ".join(path).replace("|", "\\|"), effect_words(table[path]),
                                                judged_words(check) if check else "—"))
        missing = [p for p in verdicts if p not in table]
        for path in sorted(missing):
            lines.append("| %s | (not in the table) | %s |" % (" › ".join(path), judged_words(verdicts[path])))
        lines.append("")
    # The items the walks leave disabled, with the state that enables them or why none can.
    for title, name in (("Browser items no walk enables", "BROWSER_DISABLED"),
                        ("Composer items no walk enables", "COMPOSER_DISABLED")):
        table = getattr(effects, name)
        lines += ["## %s" % title, "", "%d items, each with the state that enables it, or why none can here." % len(table), "",
                  "| item | enabled by |", "|---|---|"]
        for path in sorted(table, key=lambda p: [str(x) for x in p]):
            lines.append("| %s | %s |" % (" › ".join(path).replace("|", "\\|"), table[path].replace("|", "\\|")))
        lines.append("")
    return "\n".join(lines)


def main():
    text = page()
    if sys.argv[1:] == ["--check"]:
        with open(PAGE, encoding="utf-8") as f:
            if f.read() != text:
                print("docs/MENU_EFFECTS.md is not what the walks' tables give: run scripts/menu-effects-doc.py")
                return 1
        print("docs/MENU_EFFECTS.md is current")
        return 0
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
