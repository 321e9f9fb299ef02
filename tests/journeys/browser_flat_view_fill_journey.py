"""View > Show in Flat View on a tree of many small pictures (100,000 in 1,000 folders at
full size, 10,000 in 100 otherwise) fills as it walks: the caption under the grid counts
up through batches (at full size a count between none and all is read), the first files are listed
soon after the command, and the last arrive within a few times what `find -printf '%s
%T@'` takes to list the tree with each file's size and time. The times are printed."""

import io
import os
import subprocess
import time

from PIL import Image

from journey import Session, full_size, main, require_tools, wait_until


def find_seconds(folder):
    """The best of three runs of find listing every file with its size and time."""
    best = None
    for _ in range(3):
        start = time.monotonic()
        out = subprocess.run(["find", folder, "-type", "f", "-printf", "%s %T@\\n"], check=True,
                             capture_output=True, text=True).stdout
        took = time.monotonic() - start
        best = took if best is None else min(best, took)
    return best, len(out.splitlines())


def journey():
    require_tools("find")
    folders, per = (1000, 100) if full_size() else (100, 100)
    with Session(accessibility=True) as s:
        tree = os.path.join(s.work, "tree")
        picture = io.BytesIO()
        Image.new("RGB", (16, 12), (200, 100, 50)).save(picture, "JPEG", quality=80)
        for d in range(folders):
            sub = os.path.join(tree, "roll%04d" % d)
            os.makedirs(sub)
            for i in range(per):
                with open(os.path.join(sub, "IMG_%06d.jpg" % (d * per + i)), "wb") as f:
                    f.write(picture.getvalue())
        walk, total = find_seconds(tree)
        assert total == folders * per, total

        app = s.launch("-browser", tree)
        browser = s.wait_window("^tree$")
        caption = s.wait_control(browser, name="^%d items$" % folders, role="label", timeout=120)
        s.menu(browser, "View", "Show in Flat View")
        start = time.monotonic()
        counts = []

        def all_listed():
            name = caption.get_name() or ""
            if not counts or counts[-1][1] != name:
                counts.append((time.monotonic() - start, name))
            return name == "%d items" % total
        wait_until(all_listed, 120, "the caption to count %d items" % total, interval=0.005)
        last = counts[-1][0]
        numbers = [(t, int(n.split()[0])) for t, n in counts if n.split()[:1] and n.split()[0].isdigit()]
        first = next(((t, n) for t, n in numbers if 0 < n), None)
        print("find: %.3f s for %d files; flat view: first %s, all at %.3f s; counts %s" %
              (walk, total, first, last, [(round(t, 3), n) for t, n in numbers]))
        # A small tree is walked before the browser shows its first batch: the count is
        # looked for on the large one.
        if full_size():
            assert any(0 < n < total for _, n in numbers), "the caption never counted a part of the files: %r" % counts
        assert first is not None and first[0] < 2.0, "the first files were listed only after %r" % (first,)
        # A loaded machine's menu press and accessibility reads add their own time.
        assert last < 6 * walk + 3.0, "all files listed after %.2f s, find took %.2f s" % (last, walk)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
