#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Ordalith need.
# Idempotent: does nothing (and says nothing) when everything is present.
#   scripts/install-deps.sh           build, test and run dependencies
#   scripts/install-deps.sh --fuzz    the same (clang and its sanitizer and libFuzzer
#                                     runtimes, which fuzz/ needs, are in the list)
set -euo pipefail

packages=(
  # toolchain: GCC builds the optimised program and its tests; clang (14), with its
  # sanitizer and libFuzzer runtimes, the sanitizer build of the tests and the fuzz targets
  g++ clang libclang-rt-14-dev cmake ninja-build ccache mold pkg-config python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the peers the PNG benchmark decodes the same files with
  libvips-dev
  # EXIF rewritten in memory after lossless JPEG turns; also the peer the metadata text
  # benchmark reads and prints the same files with
  libexiv2-dev
  # the peer the quick convert benchmark converts the same files with
  libmagick++-dev
  # core libraries (libdeflate: one-call inflation of whole PNG image data)
  zlib1g-dev libdeflate-dev libicu-dev libplist-dev
  # drawing: path coverage and text; DejaVu, the fonts text objects fall back on
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  # print jobs handed to the printers
  libcups2-dev
  # colour management and the image formats read and written through their libraries
  liblcms2-dev libpng-dev libtiff-dev libjpeg62-turbo-dev libgif-dev
  # the interface toolkit (widgets, and the offscreen platform its tests run on)
  qt6-base-dev
  # the sound output of the slide show's picture sounds
  qt6-multimedia-dev
  # lossless JPEG transforms, XMP packets, WebP containers, DXT blocks, QR code detection
  libturbojpeg0-dev libexempi-dev libwebp-dev libsquish-dev libzxing-dev
  # profiles found at run time: a free CMYK profile (libgs-common) and the free set
  libgs-common icc-profiles-free
  # palette quantisation of lossy PNG files
  libimagequant-dev
  # archives unpacked in process; movie files read and stepped
  libarchive-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # outside tools the tool runner starts: ExifTool (run by the system Perl), the DjVu
  # decoder and the raw camera decoder
  libimage-exiftool-perl djvulibre-bin dcraw
  # the XFIG converter the XFIG import starts (by the XFIG converter setting)
  fig2dev
  # GDAL, through which the wavedump converter reads ECW files (with an ECW driver the
  # user installs) and the tests' GeoTIFF and Erdas Imagine files (gdal_translate)
  libgdal-dev gdal-bin
  # JPEG XR through jxrlib, and its encoder and decoder for the tests
  libjxr-dev libjxr-tools
  # movies made by the tests at run time and the cross-check of written ones (ffprobe)
  ffmpeg
  # the JBIG decoder the TIFF and JBIG readers start
  jbigkit-bin
  # independent encoders and checkers the format tests compare against
  python3-pil python3-numpy imagemagick pngcheck libtiff-tools netpbm libjpeg-turbo-progs
  # a stand-in desktop portal on the journeys' session bus (the desktop picture)
  python3-dbusmock
  # the Alias PIX oracle (Debian's ImageMagick returns no picture for any PIX file)
  graphicsmagick
  # the ESRI grid oracle (gdal_translate)
  gdal-bin
  liblcms2-utils zbar-tools qrencode webp exiv2
  # the duplicate finder's oracle (exact groups of a folder tree)
  fdupes
  # the desktop's mail composer that e-mailed pictures are handed to
  xdg-utils
  # SIXEL files and their decoder (img2sixel, sixel2png)
  libsixel-bin
  # a virtual X server for the tests that start the browser window, and the X tools
  # that list its windows
  xvfb xauth x11-utils
  # X-Face decoding in process, and the X-Face encoder the X-Face tests compare against
  libcompfaceg1-dev compface
  # scipy's splines, the oracle of the curve builders
  python3-scipy
  # JPEG 2000 members of Mac icon families; the icon-family and Windows icon tools the icon
  # tests compare against
  libopenjp2-7-dev icnsutils icoutils
  # Grok, the JPEG 2000 decoder pictures go through first (OpenJPEG for what it cannot read)
  libgrokj2k1-dev
  # GIO, through which a folder's custom icon is set (mapped when first used)
  libglib2.0-dev
  # JPEG 2000 encoders and the JP2 validator the JPEG 2000 tests compare against
  libopenjp2-tools grokj2k-tools python3-jpylyzer
  # FITS and OpenEXR pictures (the FITS benchmark's peer); the FITS checker and astropy of the
  # FITS tests, ImageMagick's OpenEXR coder of the EXR tests
  libcfitsio-dev libopenexr-dev fitsverify python3-astropy libmagickcore-6.q16-6-extra
  # exrheader, which reads back the OpenEXR files the conversion glue writes
  openexr
  # camera raw files developed in process; the raw tests' DNG writer and LibRaw's own developer
  libraw-dev python3-tifffile libraw-bin
  # BPG pictures: HEVC decoding and encoding in process; the encoder program the BPG
  # tests make their reference streams with
  libde265-dev libx265-dev x265
  # the picture members of cabinet archives; the cabinet tests' archive writer
  libmspack-dev gcab
  # the QuickLook preview of Pages documents, read from the zip in memory
  libzip-dev
  # XML data files (track logs) read without entities or network; the track and export
  # tests' independent reader and XML checker, and the comment tests' attribute setter
  libxml2-dev gpsbabel libxml2-utils attr
  # keyed archives of layers and selections read back as XML
  libplist-utils
  # run-time and memory figures of the command-line benchmark
  libvips-tools time hyperfine
  # the system-call count of the command line's conversion test
  strace
  # scanning over SANE (the scanner plug-in), its backends (the tests' "test" backend) and
  # scanimage, the oracle of the scan tests
  libsane-dev libsane1 sane-utils
  # cameras over libgphoto2 (its "Directory Browse" driver serves the tests' cameras),
  # their arrival and removal through udev, and gphoto2, the peer of the download benchmark
  libgphoto2-dev libudev-dev gphoto2
  # the PDF engine: poppler to open and render, qpdf to edit pages and encrypt
  libpoppler-cpp-dev libpoppler-glib-dev libqpdf-dev
  # XPS pages drawn through cairo
  libgxps-dev
  # the PDF passwords in the Secret Service; the keyring daemon and secret-tool of its test
  libsecret-1-dev gnome-keyring libsecret-tools libcurl4-openssl-dev
  # the loopback FTP server (plain and with explicit TLS) of the FTP upload's tests
  python3-pyftpdlib python3-openssl
  # the web browser the Google Photos sign-in tests play (it follows the sign-in page's redirect)
  curl
  # PDF fixtures and oracles of the PDF tests
  qpdf poppler-utils ghostscript img2pdf
  # pixman, the compositing peer of the ready-to-draw benchmark (benchmark only)
  libpixman-1-dev
  # feh, the viewer the window-open benchmark opens the same picture with (benchmark only)
  feh
  # gio, whose Trash layout the file operations' trash tests compare against; gvfs and a
  # private session bus (dbus-run-session), through which gio lists the Trash
  libglib2.0-bin gvfs gvfs-daemons dbus
  # a small notification service on a private bus, whose Notify calls the convert-and-modify
  # end notice test watches with dbus-monitor
  python3-gi gir1.2-glib-2.0
  # GTK for Python, the stand-in drop target of the camera drag-out journey
  gir1.2-gtk-3.0
  # the browser's thumbnail database, and the command-line client its tests count records with
  libsqlite3-dev sqlite3
  # SHA-1 of the image verifier's checksums and the HMAC-SHA1 of Flickr's OAuth signatures
  # (OpenSSL's libcrypto)
  libssl-dev
  # the independent OAuth 1.0a implementation the Flickr tests and their fake service check
  # signatures with; xdg-utils for the journey's scheme-handler lookup and hand-off
  python3-oauthlib xdg-utils
  # the desktop icon theme whose MIME-type icons the browser's file-icon previews show
  adwaita-icon-theme
  # psd-tools, the oracle of the Photoshop layer tests; GIMP's Paint Shop Pro loader, the
  # oracle of the PSP reader's tests
  python3-psd-tools gimp
  # gifsicle, one of the GIF encoders whose films the GIF reader's tests open; with optipng
  # and jpegoptim the lossless optimisers of saved GIF, PNG and JPEG files
  gifsicle optipng jpegoptim
  # GDCM decodes the DICOM pixel data the JPEG readers do not take (lossless and 12-bit
  # JPEG, JPEG-LS) in the ordalith-dicom process; pydicom, dcmtk and GDCM's tools make and decode the DICOM files of
  # the tests; mrcfile and nibabel write the MRC and Analyze files of theirs
  libgdcm-dev dcmtk libgdcm-tools python3-pydicom python3-mrcfile python3-nibabel
  # enhanced metafiles to PDF pages: libemf2svg (records to SVG) and librsvg (SVG onto a
  # page); libwmf's and emf2svg's renderers, rsvg-convert and libEMF, the oracles and the
  # drawing library of the metafile tests
  libemf2svg-dev librsvg2-dev libwmf-bin emf2svg librsvg2-bin libemf-dev
  # hp2xx, the independent renderer the plot reader and writer tests compare with; GNU
  # plotutils (graph, plot), whose HP-GL/2 in polygon mode and PNG of the same metafile
  # the plot reader's tests compare
  hp2xx plotutils
  # WordPerfect graphics parsed by libwpg (over librevenge); libwpg's wpg2svg, rendered by
  # rsvg-convert, is the oracle of the WPG reader's tests
  libwpg-dev libwpg-tools librsvg2-bin
  # the journeys: a light window manager on the virtual X server, real input, the clipboard;
  # a private session bus with the accessibility bus on it, through which journeys find
  # the program's menu items, buttons and field texts as a screen reader does; XFixes,
  # through which a journey reads the pointer's cursor (the window manager's move cursor)
  openbox xdotool xclip libxfixes3
  dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
  # gdb: a failed journey prints where each program still running stood
  gdb
  # NASA's public-domain Blue Marble, the world map the map views and previews draw
  xplanet-images
  # the file managers' menus: nautilus-python and the Nautilus 4.0 bindings the extension
  # runs on, pytest for its tests, desktop-file-validate for the Dolphin service menu, and
  # Nautilus itself, whose context menu the file manager journey chooses the commands in
  python3-nautilus gir1.2-nautilus-4.0 python3-pytest desktop-file-utils nautilus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
