/*
 * Builds the pages of the information palette once and keeps them in step with ODInfoPaletteState.
 * Observers on a few of the state's keys run the refresh methods, which read the values again and
 * write them into the widgets. User actions go the other way: page buttons, comment edits and the
 * map button call the state. Apart from that, the palette places its own window, using screen
 * coordinates whose y runs upward, unlike Qt's.
 */
#include "Views/Palettes/ODInfoPalette.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/Maps/ODMapViews.h"

namespace od {

namespace {

// The QPointer turns null if the palette is destroyed, so sharedInstance would then make a new one
// and sharedInstanceIfExists would return null, not a dangling pointer.
QPointer<ODInfoPalette>& instance() {
  static QPointer<ODInfoPalette> palette;
  return palette;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The attributed text into the text view: each run in its weight and slant.
void showAttributedText(QTextEdit* view, const AttributedString& text) {
  view->clear();
  QTextCursor cursor(view->document());
  // Runs carry only a length, so start adds them up in bytes: runs of 5 and 3 cover bytes 0 to 4
  // and 5 to 7. A run has to end between characters, as each piece is converted from UTF-8 on its
  // own. Text after the last run is not shown.
  std::size_t start = 0;
  for (const AttributedRun& run : text.runs) {
    QTextCharFormat format;
    if (run.attributes && run.attributes->font) {
      format.setFontWeight(run.attributes->font->traits & kODFontBoldTrait ? QFont::Bold : QFont::Normal);
      format.setFontItalic(run.attributes->font->traits & kODFontItalicTrait);
    }
    cursor.insertText(qs(text.string.substr(start, run.length)), format);
    start += run.length;
  }
}

// The labels of the "Image" page, with the key each shows.
struct InformationRow {
  const char* key;
  const char* label;
};
// Each key is used twice, as the label's object name and as the argument of valueForKey, so it
// must match the state's spelling.
constexpr InformationRow kRows[] = {
    {"size", "Size:"},           {"resolution", "Resolution:"},   {"colors", "Colors:"},
    {"profile", "Profile:"},     {"frames", "Frames:"},           {"memoryUsage", "Memory:"},
    {"fileFormat", "Format:"},   {"fileLength", "File Length:"}, {"compression", "Compression:"},
    {"requiredTime", "Time:"},   {"spotlightComment", "Comment:"},
};

}  // namespace

ODInfoPalette* ODInfoPalette::sharedInstance() {
  if (!instance()) instance() = new ODInfoPalette;
  return instance();
}

ODInfoPalette* ODInfoPalette::sharedInstanceIfExists() { return instance(); }

ODInfoPalette::ODInfoPalette() : ODPalette("ODInfoPalette"), state_(std::make_unique<ODInfoPaletteState>()) {
  setObjectName(QStringLiteral("ODInfoPalette"));
  setWindowTitle(tr("Information"));
  // The default size replaces only a missing or very narrow frame; any wider one already set is
  // kept.
  if (windowFrame().size.width <= 0 || size().width() < 100) resize(320, 360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);

  // The header matrix: one cell per page, tag 1 selected.
  auto* header = new QHBoxLayout;
  matrix_ = new QButtonGroup(this);
  matrix_->setExclusive(true);
  for (int tag = ODInfoPaletteState::kImage; tag <= ODInfoPaletteState::kMap; ++tag) {
    auto* cell = new QPushButton(tr(ODInfoPaletteState::headerTitleForTag(tag).c_str()), this);
    cell->setCheckable(true);
    cell->setObjectName(qs(ODInfoPaletteState::tabIdentifierForTag(tag)));
    matrix_->addButton(cell, tag);
    header->addWidget(cell);
  }
  column->addLayout(header);
  // idClicked answers clicks only, so the setChecked in refreshPage does not come back here as a
  // new selection.
  connect(matrix_, &QButtonGroup::idClicked, this, [this](int tag) { state_->selectTab(tag); });

  tabView_ = new QStackedWidget(this);
  column->addWidget(tabView_, 1);
  const QFont fixed = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).pointSizeF() + 2);
    return f;
  }();

  // This page must be the first one added and the map the last, because refreshPage finds a page
  // by its tag.
  auto* image = new QWidget(tabView_);
  image->setObjectName(QStringLiteral("image"));
  auto* form = new QFormLayout(image);
  for (const InformationRow& row : kRows) {
    auto* value = new QLabel(image);
    value->setObjectName(QString::fromLatin1(row.key));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    form->addRow(tr(row.label), value);
    values_.emplace_back(row.key, value);
  }
  tabView_->addWidget(image);

  // The text pages, in tag order, each named after the key it shows.
  const auto page = [this]<class View>(View*& view, const char* name, bool readOnly, const QFont* font) {
    // View is deduced from the member passed in, so the same lambda makes both the rich and the
    // plain text pages. It sets the member through the reference.
    view = new View(tabView_);
    view->setObjectName(QString::fromLatin1(name));
    view->setReadOnly(readOnly);
    if (font) view->setFont(*font);
    tabView_->addWidget(view);
  };
  page(EXIFView_, "EXIF", true, nullptr);
  page(XMPView_, "XMPView", true, &fixed);
  page(EXIFToolInfoView_, "EXIFToolInfoView", true, &fixed);
  page(commentView_, "commentView", false, &fixed);
  connect(commentView_, &QPlainTextEdit::textChanged, this, [this] {
    // Only edits by the user reach the state; text that refreshComment puts into the view is held
    // back by the flag.
    if (!showingComment_) state_->textDidChange(commentView_->toPlainText().toStdString());
  });

  // The "Map" page: the live map or the world-map preview of the position, and the
  // position as text.
  GPSView_ = new QWidget(tabView_);
  GPSView_->setObjectName(QStringLiteral("GPSView"));
  auto* mapColumn = new QVBoxLayout(GPSView_);
  mapColumn->setContentsMargins(0, 0, 0, 0);
  mapView_ = new ODGPSOrMapViewController(GPSView_);
  mapView_->setMinimumHeight(120);
  mapColumn->addWidget(mapView_, 1);
  auto* gps = new QFormLayout;
  mapColumn->addLayout(gps);
  latitude_ = new QLabel(GPSView_);
  latitude_->setObjectName(QStringLiteral("latitude"));
  longitude_ = new QLabel(GPSView_);
  longitude_->setObjectName(QStringLiteral("longitude"));
  location_ = new QLabel(GPSView_);
  location_->setObjectName(QStringLiteral("location"));
  gps->addRow(tr("Latitude:"), latitude_);
  gps->addRow(tr("Longitude:"), longitude_);
  gps->addRow(tr("Location:"), location_);
  auto* show = new QPushButton(tr("Show in Map"), GPSView_);
  show->setObjectName(QStringLiteral("GPSPreviewView"));
  gps->addRow(show);
  connect(show, &QPushButton::clicked, this, [this] { state_->showGPSPositionForView(); });
  tabView_->addWidget(GPSView_);

  const auto on = [this](const std::string& key, std::function<void()> refresh) {
    state_->addObserver(key, [refresh](const std::string&, KeyValueChange change) {
      // Notices of any other kind are passed over, so a refresh reads the value after the change
      // and not before it.
      if (change == KeyValueChange::didChange) refresh();
    });
  };
  // The last information key ends every all-keys change.
  on("spotlightComment", [this] { refreshInformation(); });
  // This one key stands for all three metadata views: EXIF and XMP are read again when it changes,
  // too.
  on("EXIFToolInfo", [this] { refreshMetadata(); });
  on("commentText", [this] { refreshComment(); });
  on("selectedTag", [this] { refreshPage(); });
  on("GPSPreview", [this] { refreshGPS(); });
  // Observers report changes only, so the first values are fetched by hand. This has to come after
  // all widgets are made, as the refresh methods use them without a null check.
  refreshInformation();
  refreshMetadata();
  refreshPage();
  refreshGPS();
}

void ODInfoPalette::refreshInformation() {
  for (const auto& [key, label] : values_) label->setText(qs(state_->valueForKey(key)));
}

void ODInfoPalette::refreshMetadata() {
  // Read only while shown: the ExifTool report is made on first request.
  showAttributedText(EXIFView_, state_->EXIF());
  showAttributedText(EXIFToolInfoView_, state_->EXIFToolInfo());
  // An image without XMP gives an empty text, which also clears what the previous image left in
  // the view.
  QString xmp = qs(state_->XMP().value_or(""));
  xmp.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  XMPView_->setPlainText(xmp);
}

void ODInfoPalette::refreshComment() {
  // setPlainText emits textChanged before it returns, so the flag must be up for the whole update;
  // otherwise the shown comment would be written back to the state as an edit.
  showingComment_ = true;
  // Setting the text resets the cursor and the undo history. When the view already holds the same
  // text, as after typing, it is left alone.
  if (commentView_->toPlainText().toStdString() != state_->commentText())
    commentView_->setPlainText(qs(state_->commentText()));
  if (state_->scrollCommentToEnd()) {
    commentView_->moveCursor(QTextCursor::End);
    commentView_->ensureCursorVisible();
  }
  showingComment_ = false;
}

void ODInfoPalette::refreshPage() {
  const int tag = state_->selectedTag();
  if (QAbstractButton* cell = matrix_->button(tag)) cell->setChecked(true);
  // Tags start at 1 and stack positions at 0, so tag 1 shows page 0 and tag 6 shows page 5.
  tabView_->setCurrentIndex(tag - 1);
}

void ODInfoPalette::refreshGPS() {
  const ODInfoPaletteState::GPSPreview& g = state_->GPSPreviewValues();
  if (g.hasGPSCoordinate) {
    // Direction 2 means south here and west below; any other value reads as north or east. The
    // number is printed as stored, with six decimals: 48.5 with direction 1 gives "48.500000 N".
    latitude_->setText(QStringLiteral("%1 %2").arg(g.latitude, 0, 'f', 6).arg(g.direction1 == 2 ? "S" : "N"));
    longitude_->setText(QStringLiteral("%1 %2").arg(g.longitude, 0, 'f', 6).arg(g.direction2 == 2 ? "W" : "E"));
  } else {
    latitude_->clear();
    longitude_->clear();
  }
  location_->setText(g.hasLocation ? qs(g.location) : QString());
  // A new holder is handed over even when there is no coordinate, so that the map view learns of
  // it and does not keep the last image's position.
  auto holder = std::make_shared<ODLocationHolder>();
  holder->hasGPSCoordinate = g.hasGPSCoordinate;
  holder->latitude = g.latitude;
  holder->longitude = g.longitude;
  holder->dir1 = g.direction1;
  holder->dir2 = g.direction2;
  if (g.hasLocation) holder->address = g.location;
  mapView_->setLocationHolder(holder);
}

namespace {

/// The screens' free areas in screen coordinates, y up.
std::vector<CGRect> visibleScreenFrames() {
  std::vector<CGRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    const double primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : 0;
    // Qt measures y downward from the primary screen's top, so the lower edge is flipped against
    // that screen's full height. With a primary height of 1080, a free area at y 25 and 1000 high
    // starts at 1080 - 25 - 1000 = 55.
    screens.push_back(CGRectMake(r.x(), primary - r.y() - r.height(), r.width(), r.height()));
  }
  return screens;
}

}  // namespace

void ODInfoPalette::placeBesideWindow(CGRect window) {
  // A palette that follows the main window, or opens for the first time; one the user
  // placed stays where it is.
  if (!UserDefaults::standardUserDefaults().boolForKey("ODInfoFollowMainWindow") && hasStoredFrame()) return;
  const CGRect frame = windowFrame();
  // The rule returns a top-left corner, but a frame's origin is its lower left: a top at 900 with
  // a height of 360 gives y 540. When there is no result, the palette does not move.
  if (auto topLeft = ODInfoPaletteState::paletteTopLeftBesideWindow(window, frame.size, visibleScreenFrames()))
    setWindowFrame(CGRectMake(topLeft->x, topLeft->y - frame.size.height, frame.size.width, frame.size.height));
}

void ODInfoPalette::setToolboxTopLeft(CGPoint p) {
  const std::vector<CGRect> screens = visibleScreenFrames();
  const CGRect frame = windowFrame();
  // Only the height matters here, as the palette hangs down from p. The size is kept, and without
  // a result so is the position.
  if (auto topLeft = ODInfoPaletteState::toolboxTopLeft(p, frame.size.height, screens))
    setWindowFrame(CGRectMake(topLeft->x, topLeft->y - frame.size.height, frame.size.width, frame.size.height));
}

void ODInfoPalette::prepareToTerminate() { state_->prepareToTerminate(); }

}  // namespace od
