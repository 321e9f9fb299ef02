/*
 * Turns one item and its wrapper into the contents of eight section widgets, and sends changes of
 * rating and label back out. A setter brackets its change with will and did notices for a whole
 * group of keys, and the did half also repaints the widgets, so observers and views follow from
 * one call. The getters compute from the current item and wrapper, so a repaint needs no cached
 * text. A rating that is not known yet is read on a shared worker queue and shown later on the
 * main thread, unless another item has been set meanwhile.
 */
#include "Browser/Metadata/ODBrowserMetadataPreviewController.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SerialQueue.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Extensions/Graphics/ODFontExtensions.h"

namespace od {

// The keys whose getters read the item. The rating is not among them, so setItem() and refresh()
// hand it to the rating control themselves.
const std::vector<std::string>& ODBrowserMetadataPreviewController::itemDataKeys() {
  static const std::vector<std::string> keys = {"name", "dateAndTime", "label"};
  return keys;
}

// The keys whose getters read the wrapper. The GPS position has no key here: code that changes the
// wrapper must also call updateGPSView().
const std::vector<std::string>& ODBrowserMetadataPreviewController::wrapperDataKeys() {
  static const std::vector<std::string> keys = {"hasWrapper", "spotlightComment", "compression", "fileLength",
                                                "fileFormat", "frames",           "colors",      "profile",
                                                "resolution", "size",             "EXIF",        "XMP",
                                                "comment",    "ExifTool",         "iptcInfo",    "summaryInfo"};
  return keys;
}

std::unique_ptr<ODBrowserMetadataPreviewController> ODBrowserMetadataPreviewController::metadataController() {
  return std::make_unique<ODBrowserMetadataPreviewController>();
}

// The font has to be set before buildViews() runs, which gives it to three of the text views.
ODBrowserMetadataPreviewController::ODBrowserMetadataPreviewController() : font_(browserViewsFont()) {
  buildViews();
}

ODBrowserMetadataPreviewController::~ODBrowserMetadataPreviewController() {
  // The GPS view is still alive here, since owned_ goes only after this body. Without the reset it
  // would hold a delegate whose destructor has already begun.
  if (gpsView_) gpsView_->setDelegate(nullptr);
}

void ODBrowserMetadataPreviewController::buildViews() {
  // Takes ownership of a section's outermost widget. Widgets inside the stack are not passed here:
  // their Qt parent deletes them, and a second owner would delete them again.
  const auto keep = [this](QWidget* w) {
    owned_.emplace_back(w);
    return w;
  };
  // The image-data section: the texts, the rating and the label; the load error view
  // stands in when the file cannot be loaded.
  auto* stack = new QStackedWidget;
  imageDataStack_ = stack;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 4, 4, 4);
  auto* text = new ODImageDataLabel;
  text->setObjectName(QStringLiteral("ODImageDataText"));
  imageDataText_ = text;
  column->addWidget(text);
  // Rating and label one above the other: a column may be narrow.
  column->addWidget(new QLabel(tr("Rating:")));
  auto* rating = new ODRatingMatrix;
  rating->action = [this](ODRatingMatrix*) { setRatingAction(); };
  ratingMatrix_ = rating;
  column->addWidget(rating);
  column->addWidget(new QLabel(tr("Label:")));
  auto* labels = new QComboBox;
  labels->setObjectName(QStringLiteral("ODLabelMenu"));
  // The width hint comes from the minimum length of six characters set next, not from the longest
  // entry, which keeps the menu usable in a narrow column.
  labels->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  labels->setMinimumContentsLength(6);
  // The colour labels by their numbers, 0 for none.
  static const char* const kLabelNames[8] = {"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
  // Entries are added in number order, so an entry's index equals its label number.
  // setLabel(index) and setCurrentIndex(label) both depend on that.
  for (int i = 0; i < 8; ++i) labels->addItem(tr(kLabelNames[i]), i);
  // Qt sends activated for a choice by the user and not for setCurrentIndex(), so showing another
  // item's label does not write it back to the file.
  connect(labels, QOverload<int>::of(&QComboBox::activated), this, [this](int index) { setLabel(index); });
  labelMenu_ = labels;
  column->addWidget(labels, 0, Qt::AlignLeft);
  column->addStretch();
  // Added first, so the page is index 0 and the error view index 1, the two numbers
  // showWrapperValues() switches between.
  stack->addWidget(page);
  auto* error = new ODImageLoadErrorView;
  error->setMinimumHeight(160);
  loadErrorView_ = error;
  stack->addWidget(error);
  // With the horizontal policy ignored, long texts in the stack cannot force the column wider than
  // the pane makes it.
  stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  imageDataView_ = keep(stack);

  // Makes a text view that belongs to owned_ from the start; the QPointer members filled below
  // only observe it.
  const auto textView = [&](const char* name) {
    auto* v = new ODMetadataTextView;
    v->setObjectName(QString::fromLatin1(name));
    keep(v);
    return v;
  };
  exifView_ = textView("EXIFView");
  xmpView_ = textView("XMPView");
  commentView_ = textView("commentView");
  exifToolView_ = textView("ExifToolView");
  iptcView_ = textView("IPTCView");
  summaryView_ = textView("summaryView");
  // The same three views are listed in setFont(); a view added to one list needs adding to the
  // other.
  for (ODMetadataTextView* v : {xmpView_.data(), exifToolView_.data(), commentView_.data()}) v->setFont(font_);
  auto* gps = new ODImageGPSCoordinatePreview;
  gps->setObjectName(QStringLiteral("GPSPreviewView"));
  gps->setMinimumHeight(120);
  gps->setDelegate(this);
  gpsView_ = gps;
  keep(gps);
  // There is no item and no wrapper yet, so these calls put the views into their empty state.
  showItemValues();
  showWrapperValues();
  updateGPSView();
}

// A view's position is its section number: the pane picks columns by index, with GPS at 5 and the
// summary at 7. Another order here would put views under the wrong tabs.
std::vector<QWidget*> ODBrowserMetadataPreviewController::sectionViews() const {
  return {imageDataView_, exifView_, xmpView_, exifToolView_, commentView_, gpsView_, iptcView_, summaryView_};
}

// ---- Item and wrapper --------------------------------------------------------------------------

void ODBrowserMetadataPreviewController::setItem(const ODItem::Ptr& item) {
  // Compared by pointer, so setting the same item again sends no notices. When the file behind an
  // unchanged item has changed, refresh() is the way to show it.
  if (item == item_) return;
  // Sent before the assignment, so an observer that reads a key now still gets the old item's
  // value.
  willChangeItemValueForDataKeys();
  item_ = item;
  didChangeItemValueForDataKeys();
  // For a rating not known yet this shows 0 and starts the read that fills in the real one later.
  if (ratingMatrix_) ratingMatrix_->setRating(rating());
}

// A null wrapper is allowed: the text getters then return empty strings, the four table sections
// have no document, and the GPS view drops its coordinate.
void ODBrowserMetadataPreviewController::setImageWrapper(const ODWrapperPtr& wrapper) {
  if (wrapper == wrapper_) return;
  willChangeWrapperValueForDataKeys();
  wrapper_ = wrapper;
  didChangeWrapperValueForDataKeys();
  updateGPSView();
}

// Sends both groups of notices with no change between them. That is enough to reread everything,
// because the getters compute their values when asked.
void ODBrowserMetadataPreviewController::refresh() {
  willChangeItemValueForDataKeys();
  didChangeItemValueForDataKeys();
  willChangeWrapperValueForDataKeys();
  didChangeWrapperValueForDataKeys();
  updateGPSView();
  if (ratingMatrix_) ratingMatrix_->setRating(rating());
}

void ODBrowserMetadataPreviewController::willChangeItemValueForDataKeys() {
  for (const std::string& k : itemDataKeys()) willChangeValueForKey(k);
}
// Notices go out first, then the widgets are filled. Name and date are also rows of the image data
// text, so showItemValues() ends by showing the wrapper's values too.
void ODBrowserMetadataPreviewController::didChangeItemValueForDataKeys() {
  for (const std::string& k : itemDataKeys()) didChangeValueForKey(k);
  showItemValues();
}
void ODBrowserMetadataPreviewController::willChangeWrapperValueForDataKeys() {
  for (const std::string& k : wrapperDataKeys()) willChangeValueForKey(k);
}
void ODBrowserMetadataPreviewController::didChangeWrapperValueForDataKeys() {
  for (const std::string& k : wrapperDataKeys()) didChangeValueForKey(k);
  showWrapperValues();
}

// ---- Keys ----------------------------------------------------------------------------------------

std::string ODBrowserMetadataPreviewController::name() const { return item_ ? item_->displayName() : std::string(); }

std::string ODBrowserMetadataPreviewController::dateAndTime() const {
  // The file's modification date: a metadata write (a rating, a keyword) makes the file
  // anew, and a file system cannot be given back a birth time, so the creation date
  // would read as the time of the last rating.
  const std::optional<double> seconds = item_ ? item_->fileModificationDate() : std::nullopt;
  if (!seconds) return {};
  return browserCellDateText(*seconds, ODUserDefaults::integerForKey("ODBrowserDateFormat", 1)).toStdString();
}

// Without an item the result is 0, the number of the "None" entry.
long ODBrowserMetadataPreviewController::label() const {
  if (!item_) return 0;
  // A label kept in the file's XMP is read with its rating: until that has been read
  // (elsewhere) the item's own label shows.
  if (!item_->knownRating()) readRatingElsewhere();
  return long(item_->labelColor());
}

// Takes the label's number, which is also its menu index. The notices go out even without an item;
// only the write is skipped then.
void ODBrowserMetadataPreviewController::setLabel(long label) {
  willChangeValueForKey("label");
  if (item_) setLabelForPath(label, item_->url());
  didChangeValueForKey("label");
}

// A result of 0 can mean three things: no item, a known rating of 0, or a rating still being read.
// In the last case the control is set again when the read ends.
long ODBrowserMetadataPreviewController::rating() const {
  if (!item_) return 0;
  if (const std::optional<std::int64_t> known = item_->knownRating()) return long(*known);
  readRatingElsewhere();
  return 0;
}

void ODBrowserMetadataPreviewController::readRatingElsewhere() const {
  // rating() and label() both come here during one update; remembering the item lets the second
  // call return instead of queueing the same read twice.
  if (!item_ || ratingAsked_ == item_) return;
  ratingAsked_ = item_;
  // One reader for every preview pane, never joined: a read that does not return holds
  // only it, never the main thread or Quit.
  static auto* reader = new SerialWorkQueue("preview pane ratings");
  // The queued work keeps its own reference to the item, so the item lives until the read ends
  // even if the pane has moved on. The controller is held weakly, as it may be deleted first.
  const ODItem::Ptr item = item_;
  const QPointer<ODBrowserMetadataPreviewController> self(const_cast<ODBrowserMetadataPreviewController*>(this));
  reader->async([item, self] {
    (void)item->rating();
    // Widgets and members are touched only after this return to the main thread; the worker itself
    // uses nothing but the item.
    performOnMainThread([item, self] {
      // A read that ends late, after another item was chosen, must leave the controls and the
      // newer item's ratingAsked_ alone.
      if (!self || self->item_ != item) return;
      self->ratingAsked_.reset();
      if (self->ratingMatrix_) self->ratingMatrix_->setRating(self->rating());
      // Clamped to the eight menu entries: a label of 9 would select index 7, a negative one index
      // 0.
      if (self->labelMenu_) self->labelMenu_->setCurrentIndex(int(std::clamp<long>(self->label(), 0, 7)));
    });
  });
}

// Rating and path are copied now because the write may run later, when the pane already shows
// another file. The callbacks capture these values and not the controller.
void ODBrowserMetadataPreviewController::setRatingAction() {
  if (!item_ || !ratingMatrix_) return;
  // A photo another program holds is waited for on a worker, never here.
  const long rating = ratingMatrix_->rating();
  const std::string path = item_->resolvedPath();
  runWhenFileLocksAreFree(
      {path}, [rating, path] { ODBrowserBridge::setRatingForPath(rating, path); },
      [path](const std::vector<std::string>&) {
        HostAlert alert;
        alert.message = "The rating could not be written into the file.";
        alert.informative = fileInUseText(path);
        // The alert hook may be unset, and calling an empty std::function would throw.
        if (hostServices().alert) hostServices().alert(alert);
      },
      hostServices().postToMain);
}

// Null without a wrapper. The colours go in as a pointer, null when none are set, and the font
// size is the browser views' own rather than that of font_.
std::unique_ptr<QTextDocument> ODBrowserMetadataPreviewController::section(ODWrapperSection which) const {
  if (!wrapper_) return nullptr;
  return metadataAttributedStringFromWrappers({wrapper_}, which, textColorAttributes_ ? &*textColorAttributes_ : nullptr,
                                              browserViewsFontSize());
}

// Both levels are optional: the colours as a whole and the name colour within them. If either is
// missing, the application's text colour is used.
QColor ODBrowserMetadataPreviewController::nameTextColor() const {
  if (textColorAttributes_ && textColorAttributes_->name) return *textColorAttributes_->name;
  return QApplication::palette().color(QPalette::Text);
}

QColor ODBrowserMetadataPreviewController::valueTextColor() const {
  if (textColorAttributes_ && textColorAttributes_->value) return *textColorAttributes_->value;
  return QApplication::palette().color(QPalette::Text);
}

QColor ODBrowserMetadataPreviewController::viewsBackgroundColor() const {
  return background_.value_or(QApplication::palette().color(QPalette::Base));
}

// The Base role is what a text view paints behind its text. The GPS view draws itself and takes
// its fill as a Core Graphics colour instead.
void ODBrowserMetadataPreviewController::setViewsBackgroundColor(const QColor& color) {
  if (background_ && *background_ == color) return;
  background_ = color;
  for (ODMetadataTextView* v : {exifView_.data(), xmpView_.data(), commentView_.data(), exifToolView_.data(),
                                iptcView_.data(), summaryView_.data()}) {
    if (!v) continue;
    QPalette p = v->palette();
    p.setColor(QPalette::Base, color);
    v->setPalette(p);
  }
  if (gpsView_) {
    // Made by a Create function, so the reference is ours and has to be released after the view
    // has been given the colour.
    CGColorRef fill = CGColorCreateGenericRGB(color.redF(), color.greenF(), color.blueF(), color.alphaF());
    gpsView_->setFillColor(fill);
    CGColorRelease(fill);
  }
}

void ODBrowserMetadataPreviewController::setTextColorAttributes(const std::optional<ODMetadataTextColors>& colors) {
  // The has_value() comparison comes first: once it holds and colors is set, textColorAttributes_
  // is set as well and may be dereferenced. Two empty values count as the same.
  const bool same = colors.has_value() == textColorAttributes_.has_value() &&
                    (!colors || (colors->header == textColorAttributes_->header &&
                                 colors->name == textColorAttributes_->name && colors->value == textColorAttributes_->value));
  if (same) return;
  textColorAttributes_ = colors;
  // The colours are part of the section documents, so the wrapper keys are announced again to have
  // those documents rebuilt.
  willChangeWrapperValueForDataKeys();
  didChangeWrapperValueForDataKeys();
  for (const char* k : {"nameTextColor", "valueTextColor", "isNameTextBold"}) {
    willChangeValueForKey(k);
    didChangeValueForKey(k);
  }
}

// Three views take the font directly. The wrapper notices then rebuild the tables, which get their
// size through section().
void ODBrowserMetadataPreviewController::setFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  for (ODMetadataTextView* v : {xmpView_.data(), exifToolView_.data(), commentView_.data()})
    if (v) v->setFont(font);
  willChangeWrapperValueForDataKeys();
  didChangeWrapperValueForDataKeys();
  willChangeValueForKey("nameTextFontSize");
  didChangeValueForKey("nameTextFontSize");
}

void ODBrowserMetadataPreviewController::setRatingStarImage(const QImage& image) {
  if (ratingMatrix_) ratingMatrix_->setStarImage(image);
}
void ODBrowserMetadataPreviewController::setRatingDotImage(const QImage& image) {
  if (ratingMatrix_) ratingMatrix_->setDotImage(image);
}

// ---- GPS -----------------------------------------------------------------------------------------

void ODBrowserMetadataPreviewController::updateGPSView() {
  if (!gpsView_) return;
  // The coordinate is switched off explicitly, otherwise the previous file's position would stay
  // on the map.
  if (!wrapper_ || !wrapper_->gps) {
    gpsView_->setHasGPSCoordinate(false);
    return;
  }
  const ODImageExtendedWrapper::GPS& g = *wrapper_->gps;
  gpsView_->setHasGPSCoordinate(true);
  gpsView_->setGPSLatitude(g.latitude, g.longitude, std::int32_t(g.direction1), std::int32_t(g.direction2));
}

void ODBrowserMetadataPreviewController::showGPSPositionForView(ODImageGPSCoordinatePreview*) {
  // Checked again here because the view's request comes on its own, not from updateGPSView().
  if (!wrapper_ || !wrapper_->gps) return;
  const ODImageExtendedWrapper::GPS& g = *wrapper_->gps;
  if (const auto& open = hostServices().openURL) open(gpsMapLink(g.latitude, g.longitude, g.direction1, g.direction2));
}

// ---- Showing --------------------------------------------------------------------------------------

void ODBrowserMetadataPreviewController::showItemValues() {
  // Each section names the file it shows, for assistive tools.
  const QString file = QString::fromStdString(name());
  // The name is built from both parts: for a file shown as a.jpg the EXIF view is called "EXIF of
  // a.jpg".
  const std::pair<QWidget*, const char*> named[] = {
      {imageDataText_, "Image Data"}, {exifView_, "EXIF"},   {xmpView_, "XMP"},         {exifToolView_, "ExifTool"},
      {commentView_, "Comment"},      {gpsView_, "GPS"},     {iptcView_, "IPTC"},       {summaryView_, "Summary"},
      {ratingMatrix_, "Rating"},      {labelMenu_, "Label"}, {loadErrorView_, "Load Error"}};
  for (const auto& [view, section] : named)
    if (view) view->setAccessibleName(tr(section) + " of " + file);
  // Assistive tools on Linux name a combo box by the entry it shows: its description
  // says whose label it is.
  if (labelMenu_) labelMenu_->setAccessibleDescription(tr("Label") + " of " + file);
  if (labelMenu_) labelMenu_->setCurrentIndex(int(std::clamp<long>(label(), 0, 7)));
  showWrapperValues();
}

void ODBrowserMetadataPreviewController::showWrapperValues() {
  // The error page needs a wrapper that says loading failed. While no wrapper has arrived, page 0
  // shows the name and date, and the other rows have empty values.
  if (imageDataStack_) imageDataStack_->setCurrentIndex(wrapper_ && wrapper_->loadFailed ? 1 : 0);
  if (imageDataText_) {
    const std::pair<QString, std::string> rows[] = {
        {tr("Name"), name()},           {tr("Date"), dateAndTime()},        {tr("Size"), size()},
        {tr("Resolution"), resolution()}, {tr("Colors"), colors()},       {tr("Profile"), profile()},
        {tr("Frames"), frames()},       {tr("Format"), fileFormat()},     {tr("File Length"), fileLength()},
        {tr("Compression"), compression()}, {tr("Comment"), spotlightComment()},
    };
    ODImageDataLabel::Rows shown;
    for (const auto& [title, value] : rows) shown.emplace_back(title, QString::fromStdString(value));
    imageDataText_->setRows(std::move(shown));
  }
  // The four table sections get a newly made document on each call, or null without a wrapper.
  if (exifView_) exifView_->showDocument(EXIF());
  if (exifToolView_) exifToolView_->showDocument(ExifTool());
  if (iptcView_) iptcView_->showDocument(iptcInfo());
  if (summaryView_) summaryView_->showDocument(summaryInfo());
  if (xmpView_) xmpView_->showPlainText(XMP());
  if (commentView_) commentView_->showPlainText(comment());
}

}  // namespace od
