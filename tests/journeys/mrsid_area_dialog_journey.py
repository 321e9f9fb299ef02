"""A MrSID picture wider than 8,191 pixels opened by the user asks for its area and scale
("Define mrSID Import Area and Scale"): Cancel leaves no document; the area typed into the
Left, Right, Top and Bottom fields at the scale 1:4 opens that part at a quarter, which
Save As writes as PNG: Pillow finds its size and its marked corner. Debian ships no MrSID
decoder, so a stand-in GDAL driver named "MrSID" (a GeoTIFF behind the "msid" signature),
built here, goes into the program's Plug-ins folder, where the program lets GDAL find
its drivers."""

import os
import subprocess

from journey import Session, main, require_tools, save_as, text, type_into, wait_until

AREA = "^Define mrSID Import Area and Scale$"

STAND_IN = r'''
#include <cstring>
#include <string>
#include <gdal_priv.h>
// "msid", four bytes, then a GeoTIFF.
static GDALDataset* openStandIn(GDALOpenInfo* info) {
  if (info->nHeaderBytes < 12 || std::memcmp(info->pabyHeader, "msid", 4) != 0) return nullptr;
  const std::string inner = std::string("/vsisubfile/8_,") + info->pszFilename;
  const char* const drivers[] = {"GTiff", nullptr};
  return GDALDataset::Open(inner.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers);
}
extern "C" void GDALRegister_MrSID() {
  if (GDALGetDriverByName("MrSID")) return;
  auto* driver = new GDALDriver();
  driver->SetDescription("MrSID");
  driver->SetMetadataItem(GDAL_DCAP_RASTER, "YES");
  driver->pfnOpen = openStandIn;
  GetGDALDriverManager()->RegisterDriver(driver);
}
'''


def journey():
    from PIL import Image

    require_tools("g++", "gdal_translate")
    with Session(accessibility=True) as s:
        plugins = os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Plug-ins")
        os.makedirs(plugins, exist_ok=True)
        source = os.path.join(s.work, "stand_in.cpp")
        with open(source, "w") as f:
            f.write(STAND_IN)
        subprocess.run(["g++", "-shared", "-fPIC", "-O0", "-I/usr/include/gdal", source, "-lgdal", "-o",
                        os.path.join(plugins, "gdal_MrSID.so")], check=True, timeout=180)

        # 9,000 × 400: blue with a red 40 × 24 block at (1,000, 100), inside the area read.
        png = os.path.join(s.work, "wide.png")
        im = Image.new("RGB", (9000, 400), (30, 90, 200))
        im.paste((255, 0, 0), (1000, 100, 1040, 124))
        im.save(png)
        tif = os.path.join(s.work, "wide.tif")
        subprocess.run(["gdal_translate", "-q", "-co", "COMPRESS=DEFLATE", "-co", "TILED=YES", png, tif], check=True)
        sid = os.path.join(s.work, "wide.sid")
        with open(sid, "wb") as f, open(tif, "rb") as t:
            f.write(b"msid\0\0\0\0" + t.read())

        app = s.launch(sid)
        dialog = s.wait_window(AREA, timeout=60)
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        s.wait_no_window(AREA)
        assert not s.windows(r"^wide\.sid"), "a document after Cancel"

        s.launch(sid)
        dialog = s.wait_window(AREA, timeout=60)
        for name, value in (("Left", "1000"), ("Right", "1800"), ("Top", "100"), ("Bottom", "300")):
            field = s.wait_control(name="^%s$" % name, role="spin button")
            type_into(s, dialog, field, value)
            wait_until(lambda: text(field) == value, 10, "the %s field to show %s" % (name, value))
        # The scale pop-up (named by its choice, 1:1 at first): two steps down is 1:4, keyed
        # once its list is on the screen (keys sent before go to the dialog behind it).
        s.open_popup(s.wait_control(name="^1:1$", role="combo box"))
        s.key(None, "Down")
        s.key(None, "Down")
        s.key(None, "Return")
        s.wait_control(name="^1:4$", role="combo box")
        s.press(s.wait_control(name="^OK$", role="push button"))
        s.wait_no_window(AREA)
        win = s.wait_window(r"^wide\.sid", timeout=60)

        with Image.open(save_as(s, win, "area.png")) as saved:
            assert saved.size == (200, 50), saved.size
            rgb = saved.convert("RGB")
            assert rgb.getpixel((2, 2)) == (255, 0, 0), rgb.getpixel((2, 2))
            assert rgb.getpixel((12, 8)) == (30, 90, 200), rgb.getpixel((12, 8))
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
