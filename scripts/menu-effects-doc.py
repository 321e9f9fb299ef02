#!/usr/bin/env python3
"""Writes docs/MENU_EFFECTS.md from the menu walks' own tables: every menu item a walk
chooses, the effect its table wants it to show, and the independent tool that judges its
work where one does. The walks read the same tables, so the page cannot drift from them.
  menu-effects-doc.py          writes the page
  menu-effects-doc.py --check  fails when the page is not what the tables give, or when an
                               item that shows only that something changed has neither a
                               verdict nor a reason why only its kind can be judged"""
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
     ["menu_walk_jpeg_journey", "menu_walk_tiff16_journey", "menu_walk_gif_journey", "menu_walk_psd_journey"]),
    ("Image window in other states", "IMAGE_WINDOW_STATES",
     "menu_walk_jpeg_states, menu_walk_alpha_states, menu_walk_psd_states",
     ["menu_walk_jpeg_states_journey", "menu_walk_alpha_states_journey", "menu_walk_psd_states_journey"]),
    ("Image window's context menu", "IMAGE_CONTEXT", "menu_walk_image_context, menu_walk_image_context_selection",
     ["menu_walk_image_context_journey", "menu_walk_image_context_selection_journey"]),
    ("Browser without a selection", "BROWSER", "menu_walk_browser", ["menu_walk_browser_journey"]),
    ("Browser with a selection", "BROWSER_SELECTION", "menu_walk_browser_selection",
     ["menu_walk_browser_selection_journey"]),
    ("Browser in other states", "BROWSER_STATES", "menu_walk_browser_states", ["menu_walk_browser_states_journey"]),
    ("Browser's context menus", "BROWSER_CONTEXT", "menu_walk_browser_context", ["menu_walk_browser_context_journey"]),
    ("Batch window", "BATCH", "menu_walk_batch", ["menu_walk_batch_journey"]),
    ("Composer", "COMPOSER", "menu_walk_composer", ["menu_walk_composer_journey"]),
    ("Composer in its edited state", "COMPOSER_STATES", "menu_walk_composer_states",
     ["menu_walk_composer_states_journey"]),
    ("Slide show", "SLIDE_SHOW", "menu_walk_slide_show", ["menu_walk_slide_show_journey"]),
]

# The effects that say only that something changed: a row of these kinds is judged by its
# result (a verdict of a journey that walks it), or says in effects.JUDGED_BY_KIND why no
# independent tool can judge more than its kind.
WEAK = ("a file", "the picture", "the title", "the clipboard")


def weak(wanted):
    if isinstance(wanted, list):
        return any(weak(w) for w in wanted)
    return isinstance(wanted, str) and wanted in WEAK


def verdicts_of(judges):
    """The verdicts (and the browser walks' checks of the window) of the journeys given, by
    menu path."""
    import importlib
    found = {}
    for module in judges:
        module = importlib.import_module(module)
        found.update(getattr(module, "STATES", {}))
        found.update(getattr(module, "VERDICTS", {}))
    return found


def unjudged():
    """What is wrong with the tables' judging: a row of a weak kind with neither a verdict
    nor a reason, a reason beside a verdict, a reason for a row no table holds or of
    another kind, and an empty reason."""
    wrong = []
    for _, name, _, judges in TABLES:
        table, verdicts = getattr(effects, name), verdicts_of(judges)
        reasons = effects.JUDGED_BY_KIND.get(name, {})
        for path in sorted(table, key=lambda p: [str(x) for x in p]):
            label = "%s: %s" % (name, " > ".join(path))
            if path in reasons and not reasons[path].strip():
                wrong.append("%s has an empty reason" % label)
            if not weak(table[path]):
                if path in reasons:
                    wrong.append("%s is of the kind %r, judged by the walk itself: it needs no reason" % (
                        label, table[path]))
            elif path in verdicts and path in reasons:
                wrong.append("%s has a verdict and a reason to be judged by its kind only: drop the reason" % label)
            elif path not in verdicts and path not in reasons:
                wrong.append("%s (%s) has neither a verdict nor a reason why only its kind is judged" % (
                    label, effect_words(table[path])))
        wrong += ["%s: %s is in no table, yet has a reason" % (name, " > ".join(p)) for p in reasons if p not in table]
    wrong += ["%s has reasons but is no walked table" % name for name in effects.JUDGED_BY_KIND
              if name not in [t[1] for t in TABLES]]
    return wrong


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
    lines = ["# Menu effects checked by the walks", "",
             "Written by `scripts/menu-effects-doc.py` from `tests/journeys/menu_walk_effects.py` and the walks'",
             "verdicts; a test fails when it is not current, and when an item of a kind that says only that",
             "something changed (a file, the picture, the title, the clipboard) has neither a verdict nor a",
             "reason. Every item a walk chooses must show the effect given (the walk fails naming both when it",
             "shows another); where a tool judges the work, the last column says which and how, or why only",
             "the effect's kind can be judged.", ""]
    for title, name, walks, judges in TABLES:
        table = getattr(effects, name)
        verdicts = verdicts_of(judges)
        reasons = effects.JUDGED_BY_KIND.get(name, {})
        lines += ["## %s" % title, "", "Walked by %s: %d items, %d judged by a tool, %d by their kind only." % (
            walks, len(table), sum(1 for p in table if p in verdicts),
            sum(1 for p in table if p in reasons and p not in verdicts)), "",
            "| item | effect expected | judged by |", "|---|---|---|"]
        for path in sorted(table, key=lambda p: [str(x) for x in p]):
            check = verdicts.get(path)
            judged = judged_words(check) if check else \
                "kind only: " + " ".join(reasons[path].split()).replace("|", "\\|") if path in reasons else "—"
            lines.append("| %s | %s | %s |" % (" › ".join(path).replace("|", "\\|"), effect_words(table[path]),
                                                judged))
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
        wrong = unjudged()
        for line in wrong:
            print(line)
        with open(PAGE, encoding="utf-8") as f:
            if f.read() != text:
                print("docs/MENU_EFFECTS.md is not what the walks' tables give: run scripts/menu-effects-doc.py")
                return 1
        if wrong:
            print("%d walked items are not judged by their result, nor say why only their kind is" % len(wrong))
            return 1
        print("docs/MENU_EFFECTS.md is current, and every walked item is judged by its result or says why not")
        return 0
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
