// The settings tables of the Open page's format panes: what each format's reader
// consults when it opens a file (raster formats, documents and vector drawings,
// animations and files of several pages, HPGL plots, camera raw files). The keys are
// the readers' own; the registered defaults of the settings-store keys equal the
// factory values below.
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using FK = ODSettingKind;
using FC = ODSettingControl;

// Builds the common description of an on/off switch, which the pane builders below use as a table
// row. The bool parameter makes PropertyValue hold a bool whatever the kind is, so a switch stored
// in another form still has a yes/no factory value.
ODPaneSetting formatPaneFlag(const char* property, FK kind, const char* key, bool factory, const char* title) {
  // Value-initialised, so each field not assigned below (range, choices, step, enabling rule and
  // so on) keeps its default. The wrappers further down then switch on single extras.
  ODPaneSetting s{};
  s.property = property;
  s.kind = kind;
  s.key = key;
  s.factory = PropertyValue(factory);
  s.control = FC::checkBox;
  s.title = title;
  return s;
}

// Describes a number field. The minimum and maximum state the field's range and nothing more:
// clamping in the setter and limits on writing are separate choices, made by wrapping the result
// in formatPaneClamped or formatPaneWrittenWithin. The caller picks the type inside the factory
// value, a 64-bit integer or a double, and should keep it in line with the kind and the digits.
ODPaneSetting formatPaneNumber(const char* property, FK kind, const std::string& key, PropertyValue factory,
                               const char* title, double minimum, double maximum, int digits = 0) {
  ODPaneSetting s{};
  s.property = property;
  s.kind = kind;
  s.key = key;
  s.factory = std::move(factory);
  s.control = FC::numberField;
  s.title = title;
  s.minimum = minimum;
  s.maximum = maximum;
  // Defaults to 0, which shows whole numbers. Fields with fractional steps pass 2, as a step of
  // 0.05 would not be visible with fewer decimals.
  s.fractionDigits = digits;
  return s;
}

// Describes a pop-up whose stored code is the zero-based position in the choices. Reordering or
// inserting entries therefore changes the meaning of values already stored; new entries belong at
// the end. With the PDF depth, for instance, factory 2 is the third entry, "Colour (32 Bits)".
ODPaneSetting formatPaneChoice(const char* property, FK kind, const char* key, std::int64_t factory, const char* title,
                               std::vector<std::string> choices) {
  ODPaneSetting s{};
  s.property = property;
  s.kind = kind;
  s.key = key;
  s.factory = PropertyValue(factory);
  s.control = FC::popUp;
  s.title = title;
  s.choices = std::move(choices);
  return s;
}

// The setter clamps what it is given (typed, stepped or read) into the field's range.
ODPaneSetting formatPaneClamped(ODPaneSetting s) {
  // The limits are the minimum and maximum already in the setting, so this belongs around a
  // formatPaneNumber. A pen width of -1 given to a field of 0 to 65535 becomes 0. The wrappers
  // take and return the setting by value and each touches fields of its own, so they can be nested
  // in either order.
  s.clampsWhenSet = true;
  return s;
}

// Written back within the range, whatever the pane read.
ODPaneSetting formatPaneWrittenWithin(ODPaneSetting s, double minimum, double maximum) {
  // Kept apart from the field's own minimum and maximum because the two may differ. The FITS
  // sampling step accepts 0 in the field but is written as at least 1.
  s.writeMinimum = minimum;
  s.writeMaximum = maximum;
  return s;
}

// A code the choices don't name is kept and written back as it was.
ODPaneSetting formatPaneKeepsCode(ODPaneSetting s) {
  // Without this mark a code outside the list is not preserved. With it, a PDF depth of 5, which
  // none of the three entries names, survives opening and saving the pane.
  s.keepsUnknownChoice = true;
  return s;
}

// A field with a stepper of the given step.
ODPaneSetting formatPaneStepped(ODPaneSetting s, double step) {
  // The step is in the units of the field: 0.05 takes a pen width from 0.70 to 0.75.
  s.stepSize = step;
  return s;
}

// Makes the control depend on another setting of the same pane: it is enabled while the named
// property holds one of the values. For a pop-up the values are choice positions, so {4} on
// multipageOpenKind means the fifth entry, "The Page Numbered Below". An empty list matches
// nothing and leaves the control disabled for good, which is how the TIFF pane shows a switch it
// doesn't offer.
ODPaneSetting formatPaneEnabledWhen(ODPaneSetting s, const char* property, std::vector<std::int64_t> values) {
  s.enabledWhenProperty = property;
  s.enabledWhenValues = std::move(values);
  return s;
}

// Adds the still-image panes. Each description holds the pane's container name, its title, its
// settings in order, and a last list that stays empty here; only the GEM pane fills it, with pairs
// of a name and a button title.
void appendRasterFormatPanes(std::vector<ODPaneDescription>& panes) {
  // The codes are 0 for the header's word, 1 for 5-5-5 and 2 for 5-6-5. The property and the key
  // happen to share one spelling here; in most panes they differ, and the two must not be taken
  // for each other.
  panes.push_back({"ODPreferencesOpenFormatBMPContainer", "BMP",
                   {formatPaneChoice("BMP1516BitImport", FK::sharedInteger, "BMP1516BitImport", 0,
                                     "15 and 16-bit pixels:",
                                     {"As the File's Header Says", "Always 5-5-5", "Always 5-6-5"})},
                   {}});
  // The property names don't always tell what is switched: displayedColors goes with the key for
  // the smallest and largest pixel values. The key and the title show the effect.
  panes.push_back({"ODPreferencesOpenFormatDICOMContainer", "DICOM",
                   {
                       formatPaneFlag("displayedColors", FK::keyBool, "ODDicomImportUseMinMax", false,
                                      "Display range from the smallest and largest pixel values"),
                       formatPaneFlag("import16BitPerChannel", FK::keyBool, "ODDicomImport16BitPerChannel", true,
                                      "Open with 16 bits per channel"),
                       formatPaneFlag("ignoreJPEGDecodingErrors", FK::keyBool, "ODDicomImportIgnoreJPEGErrors", true,
                                      "Ignore JPEG decoding errors"),
                       formatPaneFlag("normalFloatAndDouble", FK::keyBool, "ODDicomImportNormalFloatAndDouble", true,
                                      "Normalise floating-point pixels"),
                   },
                   {}});
  {
    // The factors live as 16.16 numbers: what is typed reads back to the nearest 1/65536,
    // shown again with two decimals. A sampling step below 1 is written as 1.
    ODPaneSetting range = formatPaneKeepsCode(formatPaneChoice(
        "colorRange", FK::sharedInteger, "fITSStatistic", 1, "Displayed range:",
        {"Smallest to Largest Value", "Mean and Standard Deviations"}));
    // The first setting decides how the range is found, and the next two count standard deviations
    // around the mean. With the factory values the range runs from 1 deviation below to 3 above.
    // The sampling step passes two limits: 40000 is clamped to 32000 by the setter, while 0 is
    // accepted by the setter and raised to 1 on writing. Dropping the write limit would let a step
    // of 0 reach the store.
    panes.push_back(
        {"ODPreferencesOpenFormatFITSContainer", "FITS",
         {
             range,
             formatPaneClamped(formatPaneStepped(formatPaneNumber("minimal", FK::sharedDouble, "fITSMin", PropertyValue(1.0),
                                                "Deviations below the mean:", 0, 32000, 2), 0.1)),
             formatPaneClamped(formatPaneStepped(formatPaneNumber("maximal", FK::sharedDouble, "fITSMax", PropertyValue(3.0),
                                                "Deviations above the mean:", 0, 32000, 2), 0.1)),
             formatPaneWrittenWithin(formatPaneClamped(formatPaneStepped(formatPaneNumber("everyPoint", FK::sharedInteger, "fITSPoints",
                                                                        PropertyValue(std::int64_t(100)),
                                                                        "Statistics from every n-th value:", 0, 32000), 1)),
                                     1, 32000),
         },
         {}});
  }
  // The two switches are independent, and their factory values are opposite: frames are enlarged,
  // but an animation without delays is not reduced to one picture.
  panes.push_back({"ODPreferencesOpenFormatGIFContainer", "GIF",
                   {
                       formatPaneFlag("gIFItsAGif", FK::sharedBool, "gIFItsAGif", false,
                                      "Open animations without delays as one still picture"),
                       formatPaneFlag("gIFEnlargeFrames", FK::sharedBool, "gIFEnlargeFrames", true,
                                      "Enlarge frames to the logical screen"),
                   },
                   {}});
  // Property names need to be unique only within a pane. contentOfTags appears here and in the
  // TIFF pane, but each has its own key, so the two lists of skipped tags are switched separately.
  panes.push_back({"ODPreferencesOpenFormatJPEGContainer", "JPEG",
                   {
                       formatPaneFlag("contentOfTags", FK::sharedBool, "contentOfTags", false,
                                      "List skipped tags in the comment"),
                       formatPaneFlag("unknownUnit", FK::sharedBool, "unknownUnit", true,
                                      "Densities without a unit above 72 are dots per inch"),
                       // None stored reads the registered YES the save itself goes by.
                       formatPaneFlag("askBeforeSave", FK::keyBool, "ODJPEGAskBeforeSavingStandard", false,
                                      "Ask for the options before saving"),
                   },
                   {}});
  // The settings use two kinds of storage side by side: the first two are shared booleans and the
  // last two are settings-store keys. The kind and the key belong together, so changing one alone
  // would look for the value in the wrong place.
  panes.push_back({"ODPreferencesOpenFormatTIFFContainer", "TIFF",
                   {
                       formatPaneFlag("contentOfTags", FK::sharedBool, "contentOfTagsTIFF", false,
                                      "List skipped tags in the comment"),
                       formatPaneFlag("checkPremultiplied", FK::sharedBool, "checkPremultipliedTIFF", false,
                                      "Convert premultiplied alpha"),
                       // CIELab images are always read as sRGB (their profile cannot apply to
                       // the converted pixels): the switch is shown on and kept, not offered.
                       formatPaneEnabledWhen(formatPaneFlag("ignoreLabProfile", FK::keyBool, "ODTIFFIgnoreLabProfile",
                                                            true, "Ignore the profile of CIELab images (always)"),
                                             "ignoreLabProfile", {}),
                       formatPaneFlag("invertUponOpening", FK::keyBool, "ODTIFFInvertUponOpening", false,
                                      "Invert when opening"),
                   },
                   {}});
  // The conversion is deliberately without formatPaneKeepsCode, since a stored 7 is not an unknown
  // code to be preserved but simply the second entry.
  panes.push_back({"ODPreferencesOpenFormatYUVContainer", "YUV",
                   {
                       // Any code but 0 converts with BT.709: such a code reads as that choice.
                       formatPaneChoice("conversion", FK::sharedInteger, "conversionYUV", 0, "Conversion to RGB:",
                                        {"ITU-R BT.601", "ITU-R BT.709"}),
                       formatPaneFlag("askAlways", FK::sharedBool, "askAlwaysYUV", true,
                                      "Ask for the options with every file"),
                   },
                   {}});
  panes.push_back({"ODPreferencesOpenFormatBLPContainer", "BLP",
                   {formatPaneFlag("mirrorVertically", FK::sharedBool, "BLPMirrorVertically", false,
                                   "Flip images vertically")},
                   {}});
}

// Adds the panes for documents, vector drawings, animations and files of several pages. Their
// resolution fields look alike but differ in kind, in range and in what happens to a stored value
// out of range, so a row can't be copied from one pane to another without checking all three.
void appendDocumentFormatPanes(std::vector<ODPaneDescription>& panes) {
  // A stored resolution shows truncated; an older file's value goes back within range.
  panes.push_back({"ODPreferencesOpenFormatEPSFContainer", "EPS",
                   {
                       formatPaneFlag("externalModule", FK::keyBool, "ODEPSImportWithoutHelper", false,
                                      "Read the embedded image data only"),
                       formatPaneWrittenWithin(formatPaneStepped(formatPaneNumber("resolution", FK::keyWholeDouble, "ODEPSImportResolution",
                                                                PropertyValue(std::int64_t(150)), "EPS resolution (dpi):",
                                                                21, 1200), 1),
                                               21, 1200),
                   },
                   {}});
  // The renderer and the depth keep codes they don't know. The resolution has no clamping setter,
  // only write limits: a stored 9600 is read as it is and goes back as 4800. It is a double with
  // two decimals, unlike the EPS resolution, which is whole.
  panes.push_back({"ODPreferencesOpenFormatPDFContainer", "PDF",
                   {
                       formatPaneKeepsCode(formatPaneChoice("pdfLibrary", FK::keyInteger, "ODPDFImportLibrary", 0,
                                                            "Renderer:", {"Poppler (Splash)", "Poppler (Cairo)"})),
                       formatPaneWrittenWithin(formatPaneNumber("resolution", FK::keyDouble, "ODPDFImportResolution",
                                                                PropertyValue(150.0), "PDF resolution (dpi):", 5, 4800, 2),
                                               5, 4800),
                       formatPaneFlag("allowAntialiasing", FK::keyBool, "ODPDFImportAllowAntialiasing", true,
                                      "Smooth edges"),
                       formatPaneKeepsCode(formatPaneChoice("depth", FK::keyInteger, "ODPDFImportDepth", 2, "Depth:",
                                                            {"Black and White", "Greyscale (8 Bits)",
                                                             "Colour (32 Bits)"})),
                       formatPaneFlag("showDialog", FK::keyBool, "ODPDFImportShowDialog", true,
                                      "Show the import dialog for every PDF"),
                       formatPaneFlag("opacifier", FK::keyBool, "ODPDFImportOpacifier", true, "Keep transparency"),
                       formatPaneFlag("pdfImportImageDataOnly", FK::keyBool, "ODPDFImportImageDataOnly", false,
                                      "Embedded image data only"),
                   },
                   {}});
  // The resolution follows the PDF pattern with limits of its own: a stored 10 goes back as 20 and
  // a stored 2400 as 1200.
  panes.push_back({"ODPreferencesOpenFormatWMFContainer", "Windows Metafile",
                   {
                       formatPaneFlag("ignoreBlackWhite", FK::keyBool, "ODWMFIgnoreBlackWhite", true,
                                      "Ignore black and white backgrounds"),
                       formatPaneFlag("useWindowOrg", FK::keyBool, "ODWMFUseWindowOrg", false, "Use the window origin"),
                       formatPaneWrittenWithin(formatPaneNumber("resolution", FK::keyDouble, "ODWMFResolution",
                                                                PropertyValue(150.0), "Metafile resolution (dpi):", 20, 1200, 2),
                                               20, 1200),
                   },
                   {}});
  // A stored resolution outside the field's range is shown and written back as it is.
  panes.push_back({"ODPreferencesOpenFormatWPGContainer", "WordPerfect Graphics",
                   {formatPaneNumber("resolution", FK::keyNumberObject, "ODWPGImportResolution",
                                     PropertyValue(std::int64_t(72)), "WPG resolution (dpi):", 72, 1440)},
                   {}});
  // The two pop-ups treat foreign codes differently. The FLI encoding keeps a stored 5 as 5, while
  // the BioRad choice shows it as its second entry.
  panes.push_back({"ODPreferencesOpenMovieContainer", "Animation",
                   {
                       formatPaneKeepsCode(formatPaneChoice("colorEncoding", FK::sharedInteger, "encodingFLH", 0,
                                                            "16-bit FLI frames:",
                                                            {"5-5-5, Low Byte First", "5-6-5, Low Byte First",
                                                             "5-6-5, High Byte First"})),
                       // A stored code above 1 reads as 1.
                       formatPaneChoice("bioradConversion", FK::sharedInteger, "bioradImport", 0,
                                        "BioRad files of two or three images:",
                                        {"As Colour Channels", "As Separate Frames"}),
                   },
                   {}});
  // A page number read as 0 shows as 0 and goes back as 1.
  panes.push_back(
      {"ODPreferencesOpenFormatMultipageContainer", "Multi-Page",
       {
           formatPaneChoice("multipageOpenKind", FK::sharedInteger, "multipageOpenKindTIFF", 0,
                            "Files of several pages open:",
                            {"Every Page in Turn", "The First Page", "The Middle Page", "The Last Page",
                             "The Page Numbered Below"}),
           formatPaneEnabledWhen(formatPaneWrittenWithin(formatPaneNumber("multipageOpenPage", FK::sharedInteger,
                                                                          "multipageOpenPage",
                                                                          PropertyValue(std::int64_t(1)), "Page:", 1, 512),
                                                         1, 512),
                                 "multipageOpenKind", {4}),
           formatPaneFlag("iconFormat", FK::sharedBool, "bestByDefaultICO", true,
                          "Icon files: take the best image without asking"),
       },
       {}});
}

// Builds the plot pane in three runs: eight pen widths, eight pen colours, then twelve settings
// for the page as a whole. The order in which they are appended is their order in the description.
void appendHPGLPane(std::vector<ODPaneDescription>& panes) {
  // Factory widths in millimetres, one per pen. This array and the four below it are parallel:
  // index 0 is the pen that the properties and titles call 1, and an entry added to one needs its
  // partner in the others.
  static constexpr double kPenWidths[8] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.2, 1.2, 1.2};
  static const char* const kWidthProperties[8] = {"pen1Size", "pen2Size", "pen3Size", "pen4Size",
                                                  "pen5Size", "pen6Size", "pen7Size", "pen8Size"};
  static const char* const kColourProperties[8] = {"pen1Color", "pen2Color", "pen3Color", "pen4Color",
                                                   "pen5Color", "pen6Color", "pen7Color", "pen8Color"};
  static const std::string kWidthTitles[8] = {"Pen 1 width:", "Pen 2 width:", "Pen 3 width:", "Pen 4 width:",
                                              "Pen 5 width:", "Pen 6 width:", "Pen 7 width:", "Pen 8 width:"};
  static const std::string kColourTitles[8] = {"Pen 1 colour:", "Pen 2 colour:", "Pen 3 colour:", "Pen 4 colour:",
                                               "Pen 5 colour:", "Pen 6 colour:", "Pen 7 colour:", "Pen 8 colour:"};
  ODPaneDescription pane{"ODPreferencesOpenFormatHPGLContainer", "HPGL", {}, {}};
  for (int pen = 0; pen < 8; ++pen) {
    // The key comes from ODUserDefaults and is asked for with the zero-based pen index, not the
    // number in the title. Pen 4, for example, is index 3 with property pen4Size and factory width
    // 0.7.
    ODPaneSetting width =
        formatPaneClamped(formatPaneStepped(formatPaneNumber(kWidthProperties[pen], FK::keyNumberObject, ODUserDefaults::keyForHPGLPenWidth(pen),
                                           PropertyValue(kPenWidths[pen]), kWidthTitles[pen].c_str(), 0, 65535, 2), 0.05));
    // Set directly, as no helper covers the unit. The leading space separates it from the number.
    width.postfix = " mm";
    pane.settings.push_back(width);
  }
  // A loop of its own, so that all the widths come before the first colour. Merging it with the
  // loop above would alternate widths and colours.
  for (int pen = 0; pen < 8; ++pen) {
    // Assembled by hand because the helpers cover only check boxes, number fields and pop-ups. No
    // factory value is set here, unlike the Lotus PIC colours, so the field keeps its default.
    ODPaneSetting colour{};
    colour.property = kColourProperties[pen];
    colour.kind = FK::keyColor;
    colour.key = ODUserDefaults::keyForHPGLPenColor(pen);
    colour.control = FC::colorWell;
    colour.title = kColourTitles[pen];
    pane.settings.push_back(colour);
  }
  // Shared shape of the four scaling-point coordinates: whole numbers, clamped, with negative
  // values allowed because a plot's origin may lie inside the page. The factory points span 9640
  // by 7120 units, which at HPGL's 0.025 mm per unit is 241 by 178 mm.
  const auto plotterUnits = [](const char* property, const char* key, std::int64_t factory, const char* title) {
    return formatPaneClamped(
        formatPaneNumber(property, FK::keyNumberObject, key, PropertyValue(factory), title, -65535, 65535));
  };
  // The font pop-up gets no choices and no factory value here, only its key and control.
  ODPaneSetting font{};
  font.property = "imageFont";
  font.kind = FK::keyString;
  font.key = "ODPrefsOpenFormatHPGLImageFontName";
  font.control = FC::fontPopUp;
  font.title = "Label font:";
  // Gathered in a list first so the rows can be read in display order. The resolution is a double
  // (300.0) shown without decimals, and the rotation stores the position, not the angle: 90° is 1
  // and 270° is 3.
  const std::vector<ODPaneSetting> rest = {
      formatPaneClamped(formatPaneStepped(formatPaneNumber("resolution", FK::keyNumberObject, "ODOpenFormatsHPGLResolution",
                                         PropertyValue(300.0), "Plot resolution (dpi):", 0, 65535), 1)),
      formatPaneClamped(formatPaneStepped(formatPaneNumber("scaleFactor", FK::keyNumberObject, "ODOpenFormatsHPGLScaleFactor",
                                         PropertyValue(1.0), "Label size factor:", 0, 65535, 2), 0.1)),
      font,
      formatPaneFlag("scaling", FK::keyBool, "ODOpenFormatsHPGLSupportSCIP", false,
                     "Obey the file's scaling (SC and IP)"),
      plotterUnits("p1X", "ODOpenFormatsHPGLP1x", 0, "P1 x (plotter units):"),
      plotterUnits("p1Y", "ODOpenFormatsHPGLP1y", 0, "P1 y (plotter units):"),
      plotterUnits("p2X", "ODOpenFormatsHPGLP2x", 9640, "P2 x (plotter units):"),
      plotterUnits("p2Y", "ODOpenFormatsHPGLP2y", 7120, "P2 y (plotter units):"),
      formatPaneChoice("rotation", FK::keyInteger, "ODOpenFormatsHPGLRotation", 0, "Rotation:",
                       {"None", "90°", "180°", "270°"}),
      formatPaneFlag("mirrorVertical", FK::keyBool, "ODOpenFormatsHPGLMirrorVertical", false, "Mirror vertically"),
      formatPaneFlag("limitMinimumPixelSizeToOne", FK::keyBool, "ODOpenFormatsHPGLMinPixelSize", true,
                     "Lines at least one pixel wide"),
      formatPaneFlag("ignoreIllegalValues", FK::keyBool, "ODOpenFormatsHPGLIgnoreIllegalValues", true,
                     "Raise negative extents to 0"),
  };
  // The list is const, so its settings are copied in behind the sixteen pen settings.
  pane.settings.insert(pane.settings.end(), rest.begin(), rest.end());
  // The pane is moved from and must not be used after this line.
  panes.push_back(std::move(pane));
}

// Adds the camera raw pane, which mixes settings for choosing a decoder with those for developing
// the picture.
void appendPhotoRawPane(std::vector<ODPaneDescription>& panes) {
  // The one switch here with the kind keyInt32Object instead of keyBool. The factory value is
  // still a bool, so the kind alone says how the stored form differs, and it must stay in step
  // with what reads the key.
  ODPaneSetting vuescan = formatPaneFlag("ignoreVuescanDNGs", FK::keyInt32Object, "ODImportPhotoRawIgnoreVuescanDNGs",
                                         true, "Leave DNG files of film scanners to the other readers");
  // All four pop-ups keep codes they don't name. dcrawFastInterpolation is one of them despite its
  // name: it holds one of four methods, with 0 the fastest, and is no on/off switch. The profile's
  // factory value 1 is the camera profile, not sRGB. Brightness is clamped to 0 to 65536 and steps
  // by a tenth, so 1.0 goes to 1.1.
  panes.push_back(
      {"ODPreferencesOpenFormatPhotoRawContainer", "Camera Raw",
       {
           formatPaneKeepsCode(formatPaneChoice("toolboxKind", FK::keyInteger, "ODImportPhotoRawToolboxKind", 0,
                                                "Decoder:",
                                                {"System Decoder Where It Can", "System Decoder Where It Can (Alternative)",
                                                 "Always the Raw Developer"})),
           formatPaneClamped(formatPaneStepped(formatPaneNumber("brightness", FK::keyDouble, "ODImportPhotoRawBrightness",
                                              PropertyValue(1.0), "Development brightness:", 0, 65536, 2), 0.1)),
           formatPaneFlag("whiteBalanceAuto", FK::keyBool, "ODImportPhotoRawAutoWhite", false,
                          "Automatic white balance"),
           formatPaneFlag("whiteBalanceFromFile", FK::keyBool, "ODImportPhotoRawWhiteFromFile", false,
                          "The camera's white balance"),
           formatPaneKeepsCode(formatPaneChoice("dcrawFastInterpolation", FK::keyInteger, "ODImportPhotoRawAutoQuality",
                                                0, "Interpolation:",
                                                {"Bilinear (Fastest)", "Variable Number of Gradients",
                                                 "Patterned Pixel Grouping", "Adaptive Homogeneity-Directed"})),
           formatPaneFlag("dcrawHalfResolution", FK::keyBool, "ODImportPhotoRawHalfResolution", false,
                          "Develop at half size"),
           formatPaneFlag("interpolateAs4Color", FK::keyBool, "ODImportPhotoRawAs4Color", false,
                          "Interpolate as four colours"),
           formatPaneFlag("importDeepColors", FK::keyBool, "ODImportPhotoRawUseDeepColors", true,
                          "16 bits per channel"),
           formatPaneKeepsCode(formatPaneChoice("colorProfile", FK::keyInteger, "ODImportPhotoRawColorProfile", 1,
                                                "Profile of decoded images:",
                                                {"sRGB", "The Uncalibrated Camera Profile", "None"})),
           formatPaneFlag("useCameraRGB", FK::keyBool, "ODImportPhotoRawCameraRGB", false,
                          "Keep the camera's RGB without a profile"),
           formatPaneFlag("rescaleToEXIF", FK::keyBool, "ODImportPhotoRawRescaleToEXIF", false,
                          "Scale to the EXIF pixel size"),
           formatPaneFlag("showDialog", FK::keyBool, "ODImportPhotoRawShowDialog", true, "Show the raw import dialog"),
           vuescan,
       },
       {}});
}

// The sixteen colours of Lotus PIC charts: the named system colours and the chart
// program's own, whose levels are 4/15 and 7/15 of full intensity (0x44 and 0x77).
void appendLotusPicPane(std::vector<ODPaneDescription>& panes) {
  // In eight bits these are exact: 4/15 is 68/255 (0x44) and 7/15 is 119/255 (0x77). They have to
  // be constexpr because the constexpr table below is built from them.
  constexpr double kDim = 4.0 / 15.0, kLight = 7.0 / 15.0;
  // Red, green and blue by colour number, so the order of the rows is part of the stored format.
  // Row 6, the brown, is a dim red alone (4/15, 0, 0). Rows 7 and 15 are both full white and
  // differ only in name and position.
  static constexpr double kColours[16][3] = {
      {0, 0, 0},           {0, 0, 1},           {0, 1, 0},           {0, 1, 1},
      {1, 0, 0},           {1, 0, 1},           {kDim, 0, 0},        {1, 1, 1},
      {kLight, kLight, kLight}, {kLight, kLight, 1}, {kLight, 1, kLight}, {kLight, 1, 1},
      {1, kLight, kLight}, {1, kLight, 1},      {1, 1, 0},           {1, 1, 1}};
  // Runs parallel to the colour rows and serves the titles only.
  static const char* const kNames[16] = {"Black",       "Blue",        "Green",         "Cyan",
                                         "Red",         "Magenta",     "Brown",         "White",
                                         "Grey",        "Light Blue",  "Light Green",   "Light Cyan",
                                         "Light Red",   "Light Magenta", "Yellow",      "Bright White"};
  // Built once, on the first call, and kept for the life of the program, so the strings outlive
  // each call. The numbers start at 0: color0 to color15, unlike the HPGL pens, which are named
  // from 1.
  static const std::vector<std::string> properties = [] {
    std::vector<std::string> p;
    for (int i = 0; i < 16; ++i) p.push_back("color" + std::to_string(i));
    return p;
  }();
  // The lambda can use kNames without capturing it because the array is static. Index 6 gives
  // "Colour 6 (Brown):".
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> t;
    for (int i = 0; i < 16; ++i) t.push_back("Colour " + std::to_string(i) + " (" + kNames[i] + "):");
    return t;
  }();
  ODPaneDescription pane{"ODPreferencesOpenFormatLotusPicContainer", "Lotus PIC", {}, {}};
  for (int i = 0; i < 16; ++i) {
    ODPaneSetting colour{};
    colour.property = properties[std::size_t(i)];
    colour.kind = FK::sharedLotusColor;
    // All sixteen settings share this one key; the element index below is what tells them apart.
    // Without it every colour well would stand for the same entry.
    colour.key = "lotusColorValue";
    colour.elementIndex = i;
    // The factory value is the keyed archive of an opaque calibrated colour, not its components,
    // so comparing it with a stored colour means comparing archives or unarchiving first.
    colour.factory = PropertyValue(KeyedArchiver::archivedDataWithRootObject(
        *ArchivedColor::colorWithCalibratedRed(kColours[i][0], kColours[i][1], kColours[i][2], 1)));
    colour.control = FC::colorWell;
    colour.title = titles[std::size_t(i)];
    pane.settings.push_back(colour);
  }
  // Comes after the sixteen colours. Its key, lotusColor, is separate from lotusColorValue, so
  // turning the colours off leaves the palette itself alone.
  pane.settings.push_back(formatPaneFlag("useColors", FK::sharedBool, "lotusColor", true, "Draw charts in these colours"));
  panes.push_back(std::move(pane));
}

// The GEM and CGM metafile limits, and the font table entry of the GEM font number shown
// (the entry itself lives in the record; the pane's subclass shows and writes it).
void appendGEMMetafilePane(std::vector<ODPaneDescription>& panes) {
  // Has no key, because the name belongs to whichever font number the pane shows and not to one
  // stored setting.
  ODPaneSetting fontName{};
  fontName.property = "fontName";
  fontName.kind = FK::paneOnly;
  fontName.factory = PropertyValue(std::string());
  fontName.control = FC::fontPopUp;
  fontName.title = "Font of the number:";
  // fontNumber and fontName work as a pair and are both paneOnly: the number, 0 to 255, picks the
  // table entry and the name shows it. The size limits are clamped, so a width of 100 becomes 512.
  // The last list gives the pane its two buttons, for loading and saving the table.
  panes.push_back(
      {"ODPreferencesOpenFormatGEMMetafileContainer", "GEM Metafile",
       {
           formatPaneClamped(formatPaneStepped(formatPaneNumber("metafileMaxX", FK::sharedInteger, "maxXMetafileGEM",
                                              PropertyValue(std::int64_t(1024)), "Largest width (pixels):", 512, 32767), 1)),
           formatPaneClamped(formatPaneStepped(formatPaneNumber("metafileMaxY", FK::sharedInteger, "maxYMetafileGEM",
                                              PropertyValue(std::int64_t(1024)), "Largest height (pixels):", 512,
                                              32767), 1)),
           formatPaneFlag("metaFileMinSize", FK::sharedBool, "minSizeMetaFileGEM", true,
                          "The picture covers only the drawing's extent"),
           formatPaneClamped(formatPaneNumber("metafileFontScale", FK::sharedDouble, "fontScaleMetafileGEM",
                                              PropertyValue(0.8), "Text size factor:", 0, 65535, 2)),
           formatPaneChoice("numberFormatCGM", FK::sharedInteger, "numberFormatCGMGEM", 0, "CGM numbers:",
                            {"As the File Declares", "Reals Without Their Tag"}),
           formatPaneClamped(formatPaneNumber("fontNumber", FK::paneOnly, "", PropertyValue(std::int64_t(0)),
                                              "GEM font number:", 0, 255)),
           fontName,
       },
       {{"openConversion", "Load Table…"}, {"saveConversion", "Save Table…"}}});
}

}  // namespace

// The one function here visible outside the file. It appends to the caller's list in a fixed order
// and leaves what is already there untouched. Nothing checks for duplicates, so calling it twice
// on one list would add every pane twice.
void appendFormatOpenPanes(std::vector<ODPaneDescription>& panes) {
  appendRasterFormatPanes(panes);
  appendDocumentFormatPanes(panes);
  appendHPGLPane(panes);
  appendPhotoRawPane(panes);
  appendLotusPicPane(panes);
  appendGEMMetafilePane(panes);
}

}  // namespace od
