/*
 * Shows the filters by category as thumbnails in an upper list and the controls for one filter's
 * inputs in a pane below. The delegate supplies the preview picture and the current filter:
 * setDelegate takes the picture, and prepareToShow then derives the cell size and builds the list,
 * whose browsers call back here for names and thumbnails. A selection is reported to the delegate
 * by filter name, and constructControlsForFilter fills the lower pane. The controls hold no model
 * of their own: they read through valueForKeyPath and write through setValueForKey, which reports
 * to the delegate. Bindings tie key paths to controls so that the invalidate methods can show
 * values changed elsewhere.
 */
#include "Views/FilterPanel/ODCoreImageFiltersViewContainer.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>
#include <cmath>

#include "Effects/CoreImageFilters/CIFilterKeyPaths.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "Extensions/Foundation/ODUserImageReader.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {
namespace {

// The longest side, in pixels, of the picture the thumbnails are made from; it bounds the work of
// rendering every filter once.
constexpr int kPreviewSide = 1000;
// QSlider counts in whole numbers, so a slider's range is cut into this many steps: a range of 0
// to 1 moves by 0.0001.
constexpr int kSliderSteps = 10000;

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Anything that is not a number reads as 0, including the empty value valueForKeyPath returns when
// there is no filter, so controls can refresh without a check.
double numberIn(const CIValue& v) {
  const double* d = std::get_if<double>(&v);
  return d ? *d : 0.0;
}

// The picture shrunk proportionally into side × side (a smaller one keeps its size).
CIImageRef fittedPreview(const CIImageRef& image, int side) {
  if (!image) return nullptr;
  const CGRect e = image->extent();
  // Written as a negated test so that a width or height that is not a number is turned away too,
  // along with empty pictures.
  if (!(e.size.width >= 1 && e.size.height >= 1)) return nullptr;
  // The factor never exceeds 1, so nothing is enlarged. 4000 by 3000 gives min(1, 0.25, 0.333) =
  // 0.25 and a preview of 1000 by 750. The lower bound of 1 below keeps a thin strip alive: 3000
  // by 1 would otherwise round to a height of 0.
  const double k = std::min(1.0, std::min(side / e.size.width, side / e.size.height));
  const auto w = std::size_t(std::max(1.0, std::round(e.size.width * k)));
  const auto h = std::size_t(std::max(1.0, std::round(e.size.height * k)));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  if (!c) return nullptr;
  CGContextSetInterpolationQuality(c.get(), kCGInterpolationHigh);
  // Drawing from the picture's own extent into a rectangle at 0, 0 also drops any offset the
  // extent had.
  CIContext::contextWithCGContext(c.get())->drawImage(image.get(), CGRectMake(0, 0, double(w), double(h)), e);
  CGPtr<CGImage> out(CGBitmapContextCreateImage(c.get()));
  return CIImage::imageWithCGImage(out.get());
}

}  // namespace

ODCoreImageFiltersViewContainer* ODCoreImageFiltersViewContainer::coreImageFiltersContainer(QWidget* parent) {
  return new ODCoreImageFiltersViewContainer(parent);
}

ODCoreImageFiltersViewContainer::ODCoreImageFiltersViewContainer(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QLabel(this);
  header_->setObjectName("filterHeaderTitle");
  header_->setMinimumHeight(20);
  column->addWidget(header_);
  auto* split = new QSplitter(Qt::Vertical, this);
  listScroll_ = new QScrollArea(split);
  listScroll_->setObjectName("filterCategories");
  // The list keeps the size it gives itself and the area only scrolls it. The parameter pane below
  // is resizable instead: it follows the viewport's width but is not squeezed under its minimum
  // height, which finishParamControlsConstructing sets so that long panes scroll.
  listScroll_->setWidgetResizable(false);
  listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new ODDisclosureListView;
  listScroll_->setWidget(list_);
  paramsScroll_ = new QScrollArea(split);
  auto* paramsScroll = paramsScroll_;
  paramsScroll->setWidgetResizable(true);
  params_ = new QWidget;
  params_->setObjectName("filterParamsContainer");
  paramsScroll->setWidget(params_);
  split->addWidget(listScroll_);
  split->addWidget(paramsScroll);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  column->addWidget(split, 1);
  // The same 300 that addGroup and addDescriptionForFilter use as their least width, so a group
  // built before the first layout still fits.
  setMinimumWidth(300);
}

// The list and the browsers are child widgets and are destroyed only after this class's own part
// is gone. They are detached first so that none of them can call back into a half-destroyed data
// source or delegate.
ODCoreImageFiltersViewContainer::~ODCoreImageFiltersViewContainer() { prepareToClose(); }

// Takes the preview picture once, at this moment. Setting the same delegate again returns early
// and does not fetch a newer picture; for that the delegate has to be set to null in between.
// prepareToShow must follow, as the cell size depends on the picture's shape.
void ODCoreImageFiltersViewContainer::setDelegate(ODCoreImageFiltersViewContainerDelegate* delegate) {
  if (delegate == delegate_) return;
  delegate_ = delegate;
  previewSource_.reset();
  previewImage_.reset();
  if (delegate_) previewSource_ = fittedPreview(delegate_->imageForFilterPreview(), kPreviewSide);
  previewImage_ = previewSource_;
}

// Fits the cell to the picture with 90 on the longer side: 900 by 600 gives 90 by 60. A tall
// picture of 600 by 900 would give a width of 60, under the limit of 80, so it falls back to a
// square cell with the image centred. Without a picture the cell stays 90 by 90.
void ODCoreImageFiltersViewContainer::prepareToShow() {
  cellSize_ = QSizeF(90, 90);
  if (previewImage_) {
    const double w = previewImage_->extent().size.width, h = previewImage_->extent().size.height;
    if (w > h) cellSize_.setHeight(std::round(h / w * 90));
    else cellSize_.setWidth(std::round(w / h * 90));
  }
  centre_ = false;
  if (cellSize_.width() < 80) {
    cellSize_ = QSizeF(90, 90);
    centre_ = true;
  }
  // Emptied before the list gets its source back, because disclosureListViewSubviewForIndex fills
  // the vector again by category index with browsers of the new cell size.
  browsers_.clear();
  list_->setDataSource(nullptr);
  list_->setDataSource(this);
  header_->clear();
}

// Cuts the callbacks from the browsers and the list to this object. It may run more than once, as
// the destructor calls it again: the second time there are no browsers left. Entries whose browser
// is already gone are null and skipped. prepareToShow brings the list back.
void ODCoreImageFiltersViewContainer::prepareToClose() {
  for (const auto& b : browsers_)
    if (b) {
      b->setDataSource(nullptr);
      b->setDelegate(nullptr);
    }
  browsers_.clear();
  if (list_) list_->setDataSource(nullptr);
}

// Hands the parameter pane to the host to place elsewhere. Taking it out of the scroll area also
// releases the area's ownership, so the new place has to own it. A second call just returns the
// same widget, and controls are still built into it wherever it sits.
QWidget* ODCoreImageFiltersViewContainer::takeFilterParamsContainer() {
  if (paramsScroll_ && paramsScroll_->widget() == params_) paramsScroll_->takeWidget();
  return params_;
}

QString ODCoreImageFiltersViewContainer::headerTitle() const { return header_->text(); }

// Null when the index is past the end, when the category's browser has not been made yet or when
// the browser has been destroyed, so callers have to check.
ODThumbnailBrowserView* ODCoreImageFiltersViewContainer::browserForCategory(std::size_t index) const {
  return index < browsers_.size() ? browsers_[index].data() : nullptr;
}

std::size_t ODCoreImageFiltersViewContainer::numberOfItemsInDisclosureListView(ODDisclosureListView*) {
  return ODFiltersContainer::categoryNames().size();
}

QString ODCoreImageFiltersViewContainer::disclosureListViewTitleForIndex(ODDisclosureListView*, std::size_t index) {
  return QString::fromStdString(CIFilter::localizedNameForCategory(ODFiltersContainer::categoryNames().at(index)));
}

// Makes the thumbnail browser for one category. The category name is stored as its represented
// object, and that is how later callbacks know which filters to list; name, cell size and centring
// are set before the data source so that its first questions find them in place.
QWidget* ODCoreImageFiltersViewContainer::disclosureListViewSubviewForIndex(ODDisclosureListView*, std::size_t index) {
  auto* b = new ODThumbnailBrowserView;
  b->setObjectName(QString::fromStdString(ODFiltersContainer::categoryNames().at(index)));
  b->setAccessibleName(disclosureListViewTitleForIndex(list_, index) + tr(" Filters"));
  b->setGeometry(0, 0, 100, 100);
  b->hide();
  b->setRepresentedObject(ODFiltersContainer::categoryNames().at(index));
  b->setImageCellSize(cellSize_);
  b->setShouldCenterImageInCell(centre_);
  b->setAllowsMultipleSelection(false);
  b->setDelegate(this);
  b->setDataSource(this);
  // Grows the vector as needed, so the list may ask for the categories in any order; gaps stay
  // null until their turn comes.
  if (browsers_.size() <= index) browsers_.resize(index + 1);
  browsers_[index] = b;
  return b;
}

// The one lookup behind count, titles and thumbnails, which keeps their indices in step. A null
// result counts as an empty category for the callers.
const std::vector<std::string>* ODCoreImageFiltersViewContainer::categoryFilters(ODThumbnailBrowserView* view) const {
  return view ? ODFiltersContainer::sharedFiltersContainer().filterClassNamesForCategoryName(view->representedObject())
              : nullptr;
}

std::size_t ODCoreImageFiltersViewContainer::numberOfItemsInThumbnailView(ODThumbnailBrowserView* view) {
  const auto* names = categoryFilters(view);
  return names ? names->size() : 0;
}

QString ODCoreImageFiltersViewContainer::titleForIndex(ODThumbnailBrowserView* view, std::size_t index) {
  return QString::fromStdString(CIFilter::localizedNameForFilterName(representedObjectForIndex(view, index)));
}

// An empty name stands for "no such filter": the view has no name list or the index is past its
// end. The title, tooltip and thumbnail callbacks pass it on as it is.
std::string ODCoreImageFiltersViewContainer::representedObjectForIndex(ODThumbnailBrowserView* view, std::size_t index) {
  const auto* names = categoryFilters(view);
  return names && index < names->size() ? (*names)[index] : std::string();
}

QString ODCoreImageFiltersViewContainer::tooltipForIndex(ODThumbnailBrowserView* view, std::size_t index) {
  const std::string name = representedObjectForIndex(view, index);
  return QString::fromStdString(CIFilter::localizedNameForFilterName(name)) + "\r\rDescription: " +
         QString::fromStdString(CIFilter::localizedDescriptionForFilterName(name));
}

// Runs the filter on the shared preview, draws the result at the preview's size and then scales it
// to the cell. An empty image is returned when there is no preview, no filter result or no bitmap
// context.
QImage ODCoreImageFiltersViewContainer::newThumbnailForIndex(ODThumbnailBrowserView* view, std::size_t index) {
  if (!previewImage_) return {};
  bool overSource = false;
  const CIImageRef out =
      ODFiltersContainer::previewImageForFilterClassName(representedObjectForIndex(view, index), previewImage_, &overSource);
  if (!out) return {};
  // The filter's result is cut to the preview's own rectangle, because a filter may return a
  // picture with a larger extent than its input.
  const CGRect rect = previewImage_->extent();
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, std::size_t(rect.size.width), std::size_t(rect.size.height), 8, 0,
                                           rgb.get(), kCGImageAlphaPremultipliedLast));
  if (!c) return {};
  auto ci = CIContext::contextWithCGContext(c.get());
  // A filter without an input picture (a generator) is shown over the source.
  if (overSource) ci->drawImage(previewSource_.get(), rect, rect);
  ci->drawImage(out.get(), rect, rect);
  CGPtr<CGImage> rendered(CGBitmapContextCreateImage(c.get()));
  // The thumbnail is made in device pixels and then marked with the ratio, so it stays sharp: a
  // cell of 90 by 60 at a ratio of 2 asks for 180 by 120 pixels and is still laid out as 90 by 60.
  const double ratio = view ? view->devicePixelRatioF() : 1.0;
  QImage thumb = NSImageFromCGImage(rendered.get(), CGSizeMake(cellSize_.width() * ratio, cellSize_.height() * ratio),
                                    kCGInterpolationHigh, false);
  thumb.setDevicePixelRatio(ratio);
  return thumb;
}

// Each browser limits the selection only within itself, so the others are cleared here to leave
// one selected filter in the whole panel. With nothing selected the header is emptied and the
// delegate gets no name, which it must tell apart from a filter's name.
void ODCoreImageFiltersViewContainer::selectionDidChangeInThumbnailView(ODThumbnailBrowserView* view) {
  for (const auto& b : browsers_)
    if (b && b != view) b->model().deselectAll();
  std::optional<std::string> name;
  if (const ODThumbnailBrowserCell* cell = view->selectedCell()) name = cell->representedObject;
  header_->setText(name ? QString::fromStdString(CIFilter::localizedNameForFilterName(*name)) : QString());
  if (delegate_) delegate_->noteFilterNameDidChangeToName(name);
}

// Brings the panel in line with a filter chosen elsewhere. A filter can belong to several
// categories; the first one the panel lists is opened and the filter selected there. With no
// categories, or none that the panel shows, everything stays as it was, header included.
void ODCoreImageFiltersViewContainer::expandSelectFilter(const CIFilter& filter) {
  if (filter.categories().empty()) return;
  const std::size_t index = ODFiltersContainer::firstCategoryIndexForCategoryList(filter.categories());
  if (index == kFilterCategoryNotFound) return;
  if (ODDisclosureListViewItem* item = list_->listViewItemAtIndex(index)) item->expand();
  const auto* names =
      ODFiltersContainer::sharedFiltersContainer().filterClassNamesForCategoryName(ODFiltersContainer::categoryNames()[index]);
  ODThumbnailBrowserView* browser = browserForCategory(index);
  if (!names || !browser) return;
  const auto it = std::find(names->begin(), names->end(), filter.name());
  // The position in the name list is also the cell's index, since the browser was filled from the
  // same list.
  if (it != names->end()) browser->model().select({std::size_t(it - names->begin())}, false);
  header_->setText(QString::fromStdString(CIFilter::localizedNameForFilterName(filter.name())));
}

// ---- Controls ------------------------------------------------------------------------------

double ODCoreImageFiltersViewContainer::referenceWidth() const {
  // Relative values are fractions or percentages of the picture, so the reference is 1 or 100
  // whatever its size. Otherwise the delegate's full picture counts, not the shrunken preview,
  // because the fields then hold real pixel positions.
  if (useRelativeValues) return usePercentForRelativeValues ? 100 : 1;
  const CIImageRef picture = delegate_ ? delegate_->imageForFilterPreview() : nullptr;
  return picture ? picture->extent().size.width : 0;
}

double ODCoreImageFiltersViewContainer::referenceHeight() const {
  if (useRelativeValues) return usePercentForRelativeValues ? 100 : 1;
  const CIImageRef picture = delegate_ ? delegate_->imageForFilterPreview() : nullptr;
  return picture ? picture->extent().size.height : 0;
}

// Empties the pane before a new set of controls. The bindings go first because they hold plain
// pointers to the controls. The old groups are hidden at once but deleted later, so a control
// whose own signal led to this rebuild is not destroyed while its handler still runs. Deleting the
// direct children takes the nested controls with them.
void ODCoreImageFiltersViewContainer::startParamControlsConstructing() {
  bindings_.clear();
  relativeToWidth_.clear();
  relativeToHeight_.clear();
  for (QWidget* child : params_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  top_ = 6;
}

// The height includes the gap of 6 under the last group. The scroll area does not shrink the pane
// below it, so all groups can be reached by scrolling.
void ODCoreImageFiltersViewContainer::finishParamControlsConstructing() { params_->setMinimumHeight(top_); }

// Groups are stacked by hand with top_ as the running position: the first sits at 6, and after a
// height of 39 the next starts at 6 + 39 + 6 = 51. The width is fixed when the group is made. The
// explicit show is needed because a child added to a visible parent stays hidden otherwise.
QWidget* ODCoreImageFiltersViewContainer::addGroup(int height) {
  auto* g = new QWidget(params_);
  g->setGeometry(0, top_, std::max(params_->width(), 300), height);
  g->show();
  top_ += height + 6;
  return g;
}

void ODCoreImageFiltersViewContainer::addHeader(QWidget* group, const QString& text, int y) {
  auto* l = new QLabel(text, group);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setGeometry(8, y, group->width() - 16, 14);
  l->show();
}

void ODCoreImageFiltersViewContainer::addDescriptionForFilter(const CIFilter& filter) {
  const QString text = QString::fromStdString(CIFilter::localizedDescriptionForFilterName(filter.name()));
  const int W = std::max(params_->width(), 300);
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text);
  // Estimates the lines from the unwrapped width and counts it double, since word wrap leaves
  // ragged ends: 450 points of text in a pane of 300 give 450 / 300 * 2 + 1 = 4 lines, so a label
  // 56 high in a group of 62.
  const int n = textWidth == 0 ? 1 : int(double(textWidth) / W * 2 + 1);
  QWidget* g = addGroup(14 * n + 6);
  auto* l = new QLabel(text, g);
  l->setWordWrap(true);
  l->setGeometry(8, 0, W - 16, 14 * n);
  l->show();
}

// Adds a number field tied to one key path. The range and the decimals apply to the number shown;
// the transformer, if there is one, converts between that and the value stored under the key.
QWidget* ODCoreImageFiltersViewContainer::numberField(QWidget* group, QRect r, const std::string& key, const QString& tip,
                                                      double min, double max, int digits, const char* transformer) {
  auto* field = new QDoubleSpinBox(group);
  field->setObjectName(QString::fromStdString(key));
  field->setAccessibleName(QString::fromStdString(key));
  field->setGeometry(r);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setAlignment(Qt::AlignRight);
  field->setToolTip(tip);
  field->setDecimals(digits);
  field->setRange(min, max);
  // The value is reported when the entry is finished and not after each digit, so typing 120 does
  // not send 1 and 12 to the filter first.
  field->setKeyboardTracking(false);
  const std::string kind = transformer ? transformer : "";
  // Scale and stretch show 10 to the power of the key's value; angles show degrees.
  const auto shown = [kind](double v) {
    if (kind == "hyperbola") return std::pow(10.0, v);
    if (kind == "radian") return v * 180.0 / M_PI;
    return v;
  };
  // The reverse of the conversion above: 100 typed for a scale is stored as 2, and 90 degrees as
  // about 1.571 radians. The lower bound of 1e-12 keeps the logarithm finite for 0.
  const auto stored = [kind](double v) {
    if (kind == "hyperbola") return std::log10(std::max(v, 1e-12));
    if (kind == "radian") return v * M_PI / 180.0;
    return v;
  };
  // Signals are blocked during a refresh because the field rounds to its decimals and clamps to
  // its range; the altered number would otherwise be written back to the filter as if the user had
  // typed it.
  bindings_.push_back({key, [this, field, key, shown] {
                         const QSignalBlocker quiet(field);
                         field->setValue(shown(numberIn(valueForKeyPath(key))));
                       }});
  bindings_.back().refresh();
  connect(field, &QDoubleSpinBox::valueChanged, this, [this, key, stored](double v) { setValueForKey(stored(v), key); });
  field->show();
  return field;
}

// Adds a slider tied to one key path. It works on the stored value without a transformer, so with
// a range of -2 to 2 the step 7500 means -2 + 4 * 0.75 = 1, which a scale field on the same key
// shows as 10.
QWidget* ODCoreImageFiltersViewContainer::slider(QWidget* group, QRect r, const std::string& key, const QString& tip,
                                                 double min, double max) {
  auto* s = new QSlider(Qt::Horizontal, group);
  s->setObjectName(QString::fromStdString(key) + ".slider");
  s->setAccessibleName(QString::fromStdString(key));
  s->setGeometry(r);
  s->setToolTip(tip);
  s->setRange(0, kSliderSteps);
  const double span = max - min;
  bindings_.push_back({key, [this, s, key, min, span] {
                         const QSignalBlocker quiet(s);
                         const double v = numberIn(valueForKeyPath(key));
                         // The reverse mapping: 0 in a range of -2 to 2 lands on step 5000. An
                         // empty range would divide by zero and rests at step 0. Values outside
                         // the range are held at the slider's ends without changing the stored
                         // value, as signals are blocked.
                         s->setValue(span > 0 ? int(std::lround((v - min) / span * kSliderSteps)) : 0);
                       }});
  bindings_.back().refresh();
  connect(s, &QSlider::valueChanged, this,
          [this, key, min, span](int step) { setValueForKey(min + span * double(step) / kSliderSteps, key); });
  s->show();
  return s;
}

// Lays out one labelled field per part from left to right. Ranges is read with the same index as
// parts and must be at least as long. Each part takes 17 + 2 + 40 + 8 = 67 points, or 84 with a
// percent sign.
void ODCoreImageFiltersViewContainer::addFieldRow(QWidget* group, const CIFilterInputAttributes& a,
                                                  const std::vector<std::pair<const char*, const char*>>& parts,
                                                  const std::vector<std::pair<double, double>>& ranges, int digits,
                                                  bool relative, bool percent, int y) {
  int x = 20;
  const QString tip = QString::fromStdString(a.description);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto* label = new QLabel(tr(parts[i].first), group);
    label->setGeometry(x, y + 2, 17, 14);
    label->setAlignment(Qt::AlignRight);
    label->show();
    x += 17 + 2;
    const std::string key = filterKeyPath(parts[i].second, a.key);
    numberField(group, QRect(x, y, 40, 19), key, tip, ranges[i].first, ranges[i].second, digits);
    x += 40;
    if (relative) {
      const std::string kind = parts[i].second;
      // Sorts the key by the side of the picture it is measured against. Z belongs to the width
      // because in a rectangle the third component is the width; all other kinds, such as Y and a
      // rectangle's W, go with the height.
      const bool widthKey = kind.rfind("CIVectorX", 0) == 0 || kind.rfind("CIVectorZ", 0) == 0 ||
                            kind.rfind("NSAffineTransformOriginX", 0) == 0;
      (widthKey ? relativeToWidth_ : relativeToHeight_).push_back(key);
      if (percent) {
        auto* pc = new QLabel(tr("%"), group);
        pc->setGeometry(x + 2, y + 2, 15, 14);
        pc->show();
        x += 2 + 15;
      }
    }
    x += 8;
  }
}

void ODCoreImageFiltersViewContainer::addPositionControls(const CIFilterInputAttributes& a, int dims,
                                                          ODFilterVectors* vectors, const CIFilter& f) {
  QWidget* g = addGroup(39);
  addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
  // The fields reach one picture size beyond each edge, so a centre may lie outside: a width of
  // 600 allows -600 to 1200, and percentages run from -100 to 200.
  const double w = referenceWidth(), h = referenceHeight();
  // Fractions and percentages need two decimals; pixel positions are shown as whole numbers.
  const int digits = useRelativeValues ? 2 : 0;
  addFieldRow(g, a, {{"X:", kCIVectorXFormat}, {"Y:", kCIVectorYFormat}}, {{-w, 2 * w}, {-h, 2 * h}}, digits,
              useRelativeValues, usePercentForRelativeValues);
  if (dims == 3) {
    // Z: never relative and without "%", placed after the X and Y fields.
    const int x = 20 + 2 * (17 + 2 + 40 + 8) + (useRelativeValues && usePercentForRelativeValues ? 2 * 17 : 0);
    auto* label = new QLabel(tr("Z:"), g);
    label->setGeometry(x, 22, 17, 14);
    label->show();
    numberField(g, QRect(x + 19, 20, 40, 19), filterKeyPath(kCIVectorZFormat, a.key), QString::fromStdString(a.description),
                -20000, 20000, 0);
  }
  // Records the vector the filter holds now under the input's key. The flag is false for a plain
  // vector; addAffineTransformControls passes true for the origin of a transform.
  if (vectors) vectors->emplace_back(a.key, std::make_shared<ODFilterVectorEntry>(ODFilterVectorEntry{f.vector(a.key), false}));
}

// A rectangle travels as one vector with X and Y as its corner and Z and W as width and height,
// hence the labels W and H over the Z and W keys. Unlike a position, no part may go below 0 or
// past the picture's size.
void ODCoreImageFiltersViewContainer::addRectangleControls(const CIFilterInputAttributes& a, ODFilterVectors* vectors,
                                                           const CIFilter& f) {
  QWidget* g = addGroup(39);
  addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
  const double w = referenceWidth(), h = referenceHeight();
  addFieldRow(g, a,
              {{"X:", kCIVectorXFormat}, {"Y:", kCIVectorYFormat}, {"W:", kCIVectorZFormat}, {"H:", kCIVectorWFormat}},
              {{0, w}, {0, h}, {0, w}, {0, h}}, useRelativeValues ? 2 : 0, useRelativeValues, usePercentForRelativeValues);
  if (vectors) vectors->emplace_back(a.key, std::make_shared<ODFilterVectorEntry>(ODFilterVectorEntry{f.vector(a.key), false}));
}

void ODCoreImageFiltersViewContainer::addAffineTransformControls(const CIFilterInputAttributes& a, ODFilterVectors* vectors,
                                                                 const CIFilter& f) {
  // Five rows at fixed heights; the last starts at 168 and is 39 high, which gives 207. A further
  // row needs a taller group.
  QWidget* g = addGroup(207);
  const int W = g->width();
  addHeader(g, tr("Origin:"), 0);
  const double w = referenceWidth(), h = referenceHeight();
  // A copy of the attributes with another tooltip; the input's key stays the same, so the fields
  // still address this transform.
  CIFilterInputAttributes origin = a;
  origin.description = tr("Affine Transform Origin").toStdString();
  addFieldRow(g, origin, {{"X:", kNSAffineTransformOriginXFormat}, {"Y:", kNSAffineTransformOriginYFormat}},
              {{-w, 2 * w}, {-h, 2 * h}}, useRelativeValues ? 2 : 0, useRelativeValues, usePercentForRelativeValues);
  // One slider and field pair. The slider's limits are in stored units and the field's in shown
  // units, and the two must describe the same span: -2 to 2 matches 0.01 to 100 through powers of
  // ten, and 0 to two pi matches 0 to 360 degrees. Skew has no transformer, so its two spans are
  // equal.
  struct Row {
    const char* header;
    int y;
    double sliderMin, sliderMax, fieldMin, fieldMax;
    const char* transformer;
    const char* format;
    const char* tip;
  };
  const Row rows[] = {
      {"Scale:", 45, -2, 2, 0.01, 100, "hyperbola", kNSAffineTransformScaleFormat, "Affine Transform Scale"},
      {"Angle:", 86, 0, 6.283185307179586, 0, 360, "radian", kNSAffineTransformAngleFormat, "Affine Transform Angle"},
      {"Stretch:", 127, -2, 2, 0.01, 100, "hyperbola", kNSAffineTransformStretchFormat, "Affine Transform Stretch"},
      {"Skew:", 168, -10, 10, -10, 10, nullptr, kNSAffineTransformSkewFormat, "Affine Transform Skew"},
  };
  for (const Row& r : rows) {
    addHeader(g, tr(r.header), r.y);
    const std::string key = filterKeyPath(r.format, a.key);
    slider(g, QRect(20, r.y + 20, W - 86, 15), key, tr(r.tip), r.sliderMin, r.sliderMax);
    numberField(g, QRect(W - 58, r.y + 18, 50, 19), key, tr(r.tip), r.fieldMin, r.fieldMax, 2, r.transformer);
  }
  if (vectors) {
    // Only the translation is recorded, as that is the part which is a point in the picture.
    const CGAffineTransform t = f.transform(a.key);
    vectors->emplace_back(a.key, std::make_shared<ODFilterVectorEntry>(ODFilterVectorEntry{CIVector{t.tx, t.ty}, true}));
  }
}

void ODCoreImageFiltersViewContainer::addNumberControls(const CIFilterInputAttributes& a) {
  QWidget* g = addGroup(39);
  const int W = g->width();
  addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
  // An input without slider bounds runs over its minimum and maximum, else an open range:
  // a range of 0 to 0 would turn every typed value into 0.
  double lo = a.sliderMinimum.value_or(a.minimum.value_or(-1e6));
  double hi = a.sliderMaximum.value_or(a.maximum.value_or(1e6));
  // Catches equal, reversed and unusable bounds, for instance a minimum and maximum both 0. Over
  // the open range one slider step is 2,000,000 / 10,000 = 200, so exact values have to come from
  // the field.
  if (!(hi > lo)) {
    lo = -1e6;
    hi = 1e6;
  }
  const std::string key = filterKeyPath(kNSNumberFormat, a.key);
  const QString tip = QString::fromStdString(a.description);
  slider(g, QRect(20, 20, W - 86, 15), key, tip, lo, hi);
  numberField(g, QRect(W - 58, 18, 50, 19), key, tip, lo, hi, 2);
}

// A switch is stored as a number under the same key format as a number input: 1 for on, 0 for off,
// and any value other than 0 reads as on. That is why invalidateNumberControlsForKey reaches it
// too.
void ODCoreImageFiltersViewContainer::addBoolControls(const CIFilterInputAttributes& a) {
  QWidget* g = addGroup(18);
  auto* box = new QCheckBox(QString::fromStdString(a.displayName), g);
  const std::string key = filterKeyPath(kNSNumberFormat, a.key);
  box->setObjectName(QString::fromStdString(key));
  box->setGeometry(8, 0, g->width() - 16, 18);
  box->setToolTip(QString::fromStdString(a.description));
  bindings_.push_back({key, [this, box, key] {
                         const QSignalBlocker quiet(box);
                         box->setChecked(numberIn(valueForKeyPath(key)) != 0);
                       }});
  bindings_.back().refresh();
  connect(box, &QCheckBox::toggled, this, [this, key](bool on) { setValueForKey(on ? 1.0 : 0.0, key); });
  box->show();
}

void ODCoreImageFiltersViewContainer::addColorControls(const CIFilterInputAttributes& a) {
  QWidget* g = addGroup(41);
  addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
  auto* well = new QPushButton(g);
  const std::string key = filterKeyPath(kCIColorFormat, a.key);
  well->setObjectName(QString::fromStdString(key));
  well->setGeometry(20, 20, 40, 21);
  well->setToolTip(QString::fromStdString(a.description));
  const auto show = [this, well, key] {
    const CIValue v = valueForKeyPath(key);
    const CIColor* c = std::get_if<CIColor>(&v);
    const QColor q = c ? QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha)) : QColor();
    well->setStyleSheet(QString("background-color: %1;").arg(q.name(QColor::HexArgb)));
  };
  bindings_.push_back({key, show});
  show();
  // The colour is read again at the click, so the dialog starts from the filter's present value
  // and not from the one at construction; white stands in when there is none. A cancelled dialog
  // returns an invalid colour and changes nothing.
  connect(well, &QPushButton::clicked, this, [this, key] {
    const CIValue v = valueForKeyPath(key);
    const CIColor* c = std::get_if<CIColor>(&v);
    const QColor start = c ? QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha)) : Qt::white;
    const QColor chosen = QColorDialog::getColor(start, this, QString(), QColorDialog::ShowAlphaChannel);
    if (chosen.isValid()) setValueForKey(CIColor{chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()}, key);
  });
  well->show();
}

// Adds a picture well for an extra image input. It has no binding: its picture is set once from
// the filter and after that only when a new file is accepted.
void ODCoreImageFiltersViewContainer::addImageControls(const CIFilterInputAttributes& a, const CIFilter& f) {
  QWidget* g = addGroup(68);
  addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
  auto* well = new ODImageWell(g);
  well->setObjectName(QString::fromStdString(a.key));
  well->setGeometry(20, 20, 48, 48);
  well->setToolTip(QString::fromStdString(a.description));
  // The input's key travels with the well, and the callback below reads it back to tell the
  // delegate which input changed.
  well->representedObject = a.key;
  if (const CIImageRef image = f.image(a.key)) {
    CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
    const CGRect e = image->extent();
    if (e.size.width >= 1 && e.size.height >= 1) {
      CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, std::size_t(e.size.width), std::size_t(e.size.height), 8, 0,
                                               rgb.get(), kCGImageAlphaPremultipliedFirst));
      if (c) {
        // White is painted first, so transparent parts of the picture show as white in the well.
        CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
        CGContextFillRect(c.get(), CGRectMake(0, 0, e.size.width, e.size.height));
        CIContext::contextWithCGContext(c.get())->drawImage(image.get(), CGRectMake(0, 0, e.size.width, e.size.height), e);
        CGPtr<CGImage> out(CGBitmapContextCreateImage(c.get()));
        well->setImage(NSImageFromCGImage(out.get(), CGSizeMake(60, 60), kCGInterpolationHigh, false));
      }
    }
  }
  // Answers whether the file could be used. The image source is tried first and the user image
  // reader second; if both fail, the well and the filter stay as they were. The well shows a small
  // copy, while the delegate gets the picture at full size.
  well->canChangeFilePath = [this](ODImageWell* w, const std::string& path) {
    CGPtr<CGImage> picture(ODCreateImageFromFile(path));
    if (!picture) {
      const QImage q = readUserImage(path);
      if (q.isNull()) return false;
      picture = CGPtr<CGImage>(newCGImageFromQImage(q));
    }
    if (!picture) return false;
    w->setImage(NSImageFromCGImage(picture.get(), CGSizeMake(60, 60), kCGInterpolationHigh, false));
    if (delegate_) delegate_->noteCoreImageFilterDidChangeWithImage(CIImage::imageWithCGImage(picture.get()), w->representedObject);
    return true;
  };
  well->show();
}

// Rebuilds the lower pane with controls chosen by each input's class and type. The controls read
// their values from the delegate's current filter, not from the argument, so that filter must
// already be the one passed here. The argument supplies the attributes, the recorded vectors and
// the pictures in the wells. A null filter leaves an empty pane and an empty vectors list.
void ODCoreImageFiltersViewContainer::constructControlsForFilter(const CIFilterRef& filter, ODFilterVectors* vectors) {
  startParamControlsConstructing();
  if (vectors) vectors->clear();
  if (filter)
    for (const CIFilterInputAttributes& a : filter->inputAttributes()) {
      if (a.className == "CIVector") {
        if (a.type == kCIAttributeTypePosition) addPositionControls(a, 2, vectors, *filter);
        else if (a.type == kCIAttributeTypePosition3) addPositionControls(a, 3, vectors, *filter);
        else if (a.type == kCIAttributeTypeRectangle) addRectangleControls(a, vectors, *filter);
        else if (a.type == kCIAttributeTypeOffset) {
          // An offset is a distance, not a place in the picture, so it gets a fixed range, is
          // never relative and is not recorded in vectors.
          QWidget* g = addGroup(39);
          addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
          addFieldRow(g, a, {{"X:", kCIVectorOffsetXFormat}, {"Y:", kCIVectorOffsetYFormat}}, {{-20000, 20000}, {-20000, 20000}},
                      0, false, false);
        } else {
          // Any other vector is taken as four plain numbers, with three decimals and no link to
          // the picture's size.
          QWidget* g = addGroup(39);
          addHeader(g, QString::fromStdString(a.displayName) + tr(":"));
          addFieldRow(g, a,
                      {{"X:", kCIVectorValueXFormat}, {"Y:", kCIVectorValueYFormat}, {"Z:", kCIVectorValueZFormat},
                       {"W:", kCIVectorValueWFormat}},
                      {{-20000, 20000}, {-20000, 20000}, {-20000, 20000}, {-20000, 20000}}, 3, false, false);
        }
      } else if (a.className == "NSAffineTransform") {
        addAffineTransformControls(a, vectors, *filter);
      } else if (a.className == "NSNumber") {
        if (a.type == kCIAttributeTypeBoolean) addBoolControls(a);
        else addNumberControls(a);
      } else if (a.className == "CIColor") {
        addColorControls(a);
      } else if (a.className == "CIImage" && a.key != "inputImage") {
        // The main input picture is left out above because it is what the filter is applied to,
        // not a setting; only further images get a well.
        addImageControls(a, *filter);
      }
    }
  finishParamControlsConstructing();
}

// Reads one part of an input from the delegate's current filter. A key without the # separator, no
// delegate or no filter gives an empty value, which the number controls show as 0.
CIValue ODCoreImageFiltersViewContainer::valueForKeyPath(const std::string& key) {
  if (key.find('#') == std::string::npos || !delegate_) return {};
  const CIFilterRef f = delegate_->currentCoreImageFilter();
  return f ? valueForODKeyPath(*f, key) : CIValue{};
}

// The single way back for all bound controls. The kind in front of the key decides which report
// the delegate gets, and the input name goes along with it. A malformed key, or no current filter,
// drops the edit without a report.
void ODCoreImageFiltersViewContainer::setValueForKey(const CIValue& value, const std::string& key) {
  std::string kind, input;
  if (!splitFilterKeyPath(key, &kind, &input) || !delegate_) return;
  const CIFilterRef f = delegate_->currentCoreImageFilter();
  if (!f) return;
  if (startsWith(kind, "NSAffineTransform")) {
    // The one value the panel changes itself: the filter's transform, then the report.
    setValueForODKey(*f, value, key);
    delegate_->noteCoreImageFilterDidChangeWithTransform(f->transform(input), input);
    return;
  }
  if (startsWith(kind, "NSNumber")) {
    delegate_->noteCoreImageFilterDidChangeWithNumber(numberIn(value), input);
    return;
  }
  if (startsWith(kind, "CIColor")) {
    // A value of another type is ignored here, whereas a number input would take it as 0.
    if (const CIColor* c = std::get_if<CIColor>(&value)) delegate_->noteCoreImageFilterDidChangeWithColor(*c, input);
    return;
  }
  if (!startsWith(kind, "CIVector")) return;
  // The new whole vector, built on a copy so that the host's filter stays as it is.
  CIFilter scratch = *f;
  // Sets the one edited component and reports the whole vector: with 10, 20 in the filter and Y
  // changed to 30, the delegate gets 10, 30. The host has to store it in its filter, or the next
  // edit of X would start again from the old Y.
  setValueForODKey(scratch, value, key);
  const CIVector v = scratch.vector(input);
  // The two longer kinds are tested first, since they too begin with CIVector and would otherwise
  // be reported as positions.
  if (startsWith(kind, "CIVectorValue")) delegate_->noteCoreImageFilterDidChangeWithValueVector(v, input);
  else if (startsWith(kind, "CIVectorOffset")) delegate_->noteCoreImageFilterDidChangeWithOffsetVector(v, input);
  else delegate_->noteCoreImageFilterDidChangeWithVector(v, input);
}

// Shows the filter's present values in the controls of these keys without writing anything back. A
// slider and a field on the same key are both refreshed, and keys without a control are passed
// over.
void ODCoreImageFiltersViewContainer::refreshKeys(const std::vector<std::string>& keys) {
  for (const Binding& b : bindings_)
    if (std::find(keys.begin(), keys.end(), b.key) != keys.end()) b.refresh();
}

// For a vector input changed outside the panel, such as a point moved by the host. It serves
// positions and rectangles alike: a position with two parts simply has no Z and W control to
// refresh.
void ODCoreImageFiltersViewContainer::invalidatePositionControlsForKey(const std::string& key) {
  refreshKeys({filterKeyPath(kCIVectorXFormat, key), filterKeyPath(kCIVectorYFormat, key),
               filterKeyPath(kCIVectorZFormat, key), filterKeyPath(kCIVectorWFormat, key)});
}

// All six parts are read again because they come from one stored transform, so a new transform can
// change any of them.
void ODCoreImageFiltersViewContainer::invalidateAffineControlsForKey(const std::string& key) {
  refreshKeys({filterKeyPath(kNSAffineTransformOriginXFormat, key), filterKeyPath(kNSAffineTransformOriginYFormat, key),
               filterKeyPath(kNSAffineTransformScaleFormat, key), filterKeyPath(kNSAffineTransformAngleFormat, key),
               filterKeyPath(kNSAffineTransformStretchFormat, key), filterKeyPath(kNSAffineTransformSkewFormat, key)});
}

void ODCoreImageFiltersViewContainer::invalidateNumberControlsForKey(const std::string& key) {
  refreshKeys({filterKeyPath(kNSNumberFormat, key)});
}

}  // namespace od
