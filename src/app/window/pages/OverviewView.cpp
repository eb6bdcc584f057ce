/*
 * Builds the overview page's column anew from the model whenever the base page refreshes, so what
 * it shows is a snapshot taken at that build. The status card comes first, then a notice if the
 * model names a slowed update, then either summary tiles with presets or a card that offers them,
 * and last the safety card. Choices made here go to the model rather than to the widgets, and show
 * at a later build. The tiles claim no width of their own, and their row evens out the title
 * heights whenever it is resized.
 */
#include "app/window/pages/OverviewView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/Style.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QStorageInfo>
#include <algorithm>

namespace hushmark::window {

namespace {

// Installs the layout on the widget, which then owns it, so the widget must not have a layout yet.
// Widgets added to the layout afterwards become the widget's children.
void pad(QWidget* widget, QLayout* layout, int padding) {
    layout->setContentsMargins(padding, padding, padding, padding);
    widget->setLayout(layout);
}

} // namespace

namespace DiskSize {

// An invalid volume and a capacity of zero or less both give nullopt, so a caller that gets a
// value can divide by it.
std::optional<std::int64_t> total() {
    const QStorageInfo volume(QString::fromStdString(platform::path("/").string()));
    if (!volume.isValid() || volume.bytesTotal() <= 0) return std::nullopt;
    return volume.bytesTotal();
}

} // namespace DiskSize

namespace StatusHero {

// The order of the checks matters: while sizes are still loading the total can't be relied on, so
// that case returns before the total is looked at. After that, a value in currentAI() means the
// features are off, and an empty set inside it means that none is kept on.
std::string subtitle(const AppModel& model) {
    if (model.loadingModels()) return L("Checking how much space its models take\u2026");
    const auto kept = model.currentAI();
    const std::int64_t total = model.modelTotal();
    if (kept) {
        // Leftover models win over the count of kept features: with 2 features kept and any bytes
        // on disk, the line tells of the disk space and not of the 2 features.
        if (total >= 1)
            return localizedFormat("%@ of models are still on disk. macOS won't download more.",
                                   {localizedSize(total)});
        if (kept->empty()) return L("Its models are gone and macOS won't download them again.");
        if (kept->size() == 1)
            return L("1 feature is kept on. Everything else is off and its models are gone.");
        return localizedFormat("%lld features are kept on. Everything else is off and its models are gone.",
                               {std::to_string(kept->size())});
    }
    // Reached only with the features on. A total below 1 has no size worth naming, so the sentence
    // leaves it out.
    if (total < 1) return L("Its features are on. Hushmark can turn off the ones you don't use.");
    return localizedFormat("Its models take %@ on this Mac, whether you use them or not.",
                           {localizedSize(total)});
}

namespace {

// The hero's buttons, and the note beside them; in a narrow window what no longer fits goes on to a
// line of its own instead of squeezing the rest.
QWidget* heroButtons(AppModel& model, bool off, std::int64_t total) {
    // Makes a large button without a handler; the callers connect the click themselves, since each
    // needs the button's pointer for that.
    const auto large = [](const char* title, style::ButtonKind kind) {
        return makeButton(localized(title), kind, true, nullptr);
    };
    std::vector<QWidget*> items;
    if (off) {
        if (total >= 1) {
            auto* remove = large("Delete the Leftover Models\u2026", style::ButtonKind::prominent);
            QObject::connect(remove, &QPushButton::clicked, [&model] { model.deleteLeftoverModels(); });
            items.push_back(remove);
        }
        auto* change = large("Change What's Kept On", style::ButtonKind::standard);
        QObject::connect(change, &QPushButton::clicked, [&model] { model.setPage(Page::intelligence()); });
        items.push_back(change);
    } else {
        // Read once and captured by value below, so a click does what the button's own label says
        // even if the model's setting has changed since this build.
        const bool more = model.showMoreTools();
        auto* turnOff =
            large(more ? "Turn Off with Recommended Settings\u2026" : "Turn Off Apple Intelligence\u2026",
                  style::ButtonKind::prominent);
        QObject::connect(turnOff, &QPushButton::clicked, [&model, more] {
            if (more) {
                model.choose(Preset::recommended);
            } else {
                // Turning off from here keeps nothing on: the empty set replaces an earlier
                // pending choice of features to keep.
                model.setAIOff(true);
                model.setAIKept({});
            }
            // Comes after the choice in both branches, so the review opens on the choice just
            // made.
            model.setReviewing(true);
        });
        auto* choose = large("Choose What to Turn Off", style::ButtonKind::standard);
        QObject::connect(choose, &QPushButton::clicked, [&model] { model.setPage(Page::intelligence()); });
        auto* note =
            plainLabel(localized("You'll see every change first."), style::callout(), style::secondary());
        note->setContentsMargins(style::focusMargin, 0, 0, 0);
        items = {turnOff, choose, note};
    }
    // Large controls: their focus rings take room of their own between them.
    auto* row = new FlowRow(items, 10 - 2 * style::focusMargin, 4);
    row->setObjectName(QStringLiteral("heroButtons"));
    return row;
}

} // namespace

// Reads the state and the total once and hands both to the buttons, so the icon, title, bar and
// buttons agree on them.
QWidget* make(AppModel& model) {
    const bool off = model.currentAI().has_value();
    const std::int64_t total = model.modelTotal();
    auto* hero = new Card;
    hero->setObjectName(QStringLiteral("statusHero"));
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    pad(hero, column, 20);

    const QColor tone = off ? style::green() : style::orange();
    auto* icon = new SoftCard(style::faded(tone, 0.15));
    icon->setFixedSize(52, 52);
    auto* iconLayout = new QVBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(symbolLabel(off ? "checkmark.shield.fill" : "apple.intelligence", tone, 28));
    auto* title = plainLabel(localized(off ? "Apple Intelligence is off" : "Apple Intelligence is on"),
                             style::weighted(style::title2(), QFont::Bold), style::primary());
    title->setObjectName(QStringLiteral("heroTitle"));
    // The qualified name is needed: the new local variable is already in scope in its own
    // initializer and hides the function.
    auto* subtitle = wrappingLabel(qt(StatusHero::subtitle(model)), style::body(), style::secondary());
    subtitle->setObjectName(QStringLiteral("heroSubtitle"));
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    header->addWidget(vcolumn({title, subtitle}, 3), 1, Qt::AlignVCenter);
    column->addLayout(header);

    const auto disk = DiskSize::total();
    // The bar compares models with storage, so it needs both figures, and it is left out once the
    // features are off, even if leftovers remain.
    if (!off && total >= 1 && disk) {
        // Taking the larger of the two keeps the share at 1 or below even if the models are
        // reported as larger than the volume. It is at least 1 here, so the division below is
        // sound.
        const double whole = std::max(static_cast<double>(total), static_cast<double>(*disk));
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("sizeBar"));
        // The bar takes whole numbers, so a fine scale keeps small shares visible. Models of 64 GB
        // on a 256 GB disk give 0.25 and a value of 25000; at 0.5 GB the value is still 195, where
        // a scale of 100 would give 0.
        bar->setRange(0, 100000);
        bar->setValue(static_cast<int>(static_cast<double>(total) / whole * 100000));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        QPalette tint = bar->palette();
        tint.setColor(QPalette::Highlight, style::orange());
        bar->setPalette(tint);
        bar->setAccessibleName(qt(localizedFormat("%@ of models out of %@ of storage",
                                                  {localizedSize(total), localizedSize(*disk)})));
        column->addWidget(bar);
    }

    column->addWidget(heroButtons(model, off, total));
    return hero;
}

} // namespace StatusHero

// The button has no text of its own: three labels in a layout carry the content. The action must
// not be empty, as a click calls it without a check.
StatTile::StatTile(const std::string& title, const std::string& value, const std::string& link,
                   std::function<void()> action, QWidget* parent)
    : QPushButton(parent), title_(nullptr) {
    setObjectName(qt("tile:" + title));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on how the title wraps, so the policy says so too, in step with
    // hasHeightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    auto* valueLabel = plainLabel(qt(value), style::weighted(style::title2(), QFont::Bold), style::primary());
    valueLabel->setObjectName(QStringLiteral("tileValue"));
    auto* linkLabel = plainLabel(localized(link), style::callout(), style::accent());
    linkLabel->setObjectName(QStringLiteral("tileLink"));
    // The title may take two lines in a narrow window; the value and the link keep one.
    title_ = wrappingLabel(localized(title), style::callout(), style::secondary());
    for (QLabel* label : {title_, valueLabel, linkLabel}) {
        // Lets presses anywhere on the text reach the button beneath, so the whole tile acts as
        // one target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label);
    }
    // Takes up spare height below the labels, which keeps them at the top when a neighbour makes
    // the row taller.
    column->addStretch(1);
    // With no button text, a screen reader would have no name to read, so the title and the value
    // are joined into one.
    setAccessibleName(localized(title) + QStringLiteral(", ") + qt(value));
    connect(this, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
}

QSize StatTile::sizeHint() const {
    // No width of its own: the tiles of a row share it evenly.
    return {0, layout()->sizeHint().height()};
}

// Zero width here lets the row shrink below what the titles would ask for on one line; they wrap
// instead.
QSize StatTile::minimumSizeHint() const {
    return {0, layout()->minimumSize().height()};
}

bool StatTile::hasHeightForWidth() const {
    return true;
}

// The layout answers with a negative number when its height doesn't depend on width; the plain
// hint stands in then.
int StatTile::heightForWidth(int width) const {
    const int height = layout()->totalHeightForWidth(width);
    return height >= 0 ? height : layout()->sizeHint().height();
}

// Adding the tiles to the layout makes them this widget's children, so the plain pointers kept in
// tiles_ need no deleting here. The equal stretch of 1, with hints of zero width, gives them equal
// shares.
TileRow::TileRow(const std::vector<StatTile*>& tiles, QWidget* parent) : QWidget(parent), tiles_(tiles) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The same 12 is used in resizeEvent() to work out a tile's width, so the two must change
    // together.
    row->setSpacing(12);
    for (StatTile* tile : tiles_) row->addWidget(tile, 1);
}

// Works out the title width from the row's own width, as the tiles may not have been laid out at
// the new size yet. Three tiles in a row of 600 get (600 - 24) / 3 = 192 each, and less the 14 of
// margin on both sides the title has 164 to wrap in.
void TileRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int count = static_cast<int>(tiles_.size());
    // Guards the division by the count below.
    if (count == 0) return;
    // Each tile's share of the row, less its padding: the width its title wraps in.
    const int titleWidth = (width() - 12 * (count - 1)) / count - 28;
    // Starts from zero at each resize, so the shared height can also go back down when a wider
    // window lets the titles fit on one line.
    int tallest = 0;
    for (const StatTile* tile : tiles_)
        tallest = std::max(tallest, tile->title()->heightForWidth(titleWidth));
    // A new minimum height makes the layout run again. The height follows from the row's width
    // alone, so a further pass at the same width finds nothing to change and it settles.
    for (StatTile* tile : tiles_)
        if (tile->title()->minimumHeight() != tallest) tile->title()->setMinimumHeight(tallest);
}

// Draws the whole tile without calling the button's own painting, so the pressed look and the
// focus ring have to be drawn here; the labels paint themselves on top as children. The inset of
// 0.25 is half the pen's 0.5, which keeps the outline from being cut off at the edge.
void StatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = style::rounded(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12);
    painter.fillPath(shape, isDown() ? style::controlBackground().darker(105) : style::controlBackground());
    painter.setPen(QPen(style::faded(style::separator(), 0.6), 0.5));
    painter.drawPath(shape);
    if (style::showsFocus(this)) style::drawFocusRing(painter, shape);
}

// The spacing must be set before the first refresh, because that one creates the outer margins and
// later ones leave them as they are. The refresh is called here and not in the base constructor,
// where the call to build() could not reach this class.
OverviewView::OverviewView(AppModel& model, QWidget* parent) : ModelPage(model, "Overview", 820, parent) {
    setColumnSpacing(18, 24);
    refresh();
}

// Runs at every refresh, after the base has put away the widgets of the previous build, so
// pointers to them must not be kept from one build to the next.
void OverviewView::build(QVBoxLayout* column) {
    column->addWidget(StatusHero::make(model()));
    if (const auto& update = model().slowedUpdate()) column->addWidget(updateNotice(*update));
    if (model().showMoreTools())
        tools(column);
    else
        column->addWidget(moreTools());
    auto* safety = new Card;
    safety->setObjectName(QStringLiteral("safetyCard"));
    auto* layout = new QVBoxLayout;
    pad(safety, layout, 16);
    layout->addWidget(new SafetyCard([this] { model().openWelcome(); }));
    column->addWidget(safety);
}

QWidget* OverviewView::updateNotice(const std::string& name) {
    auto* notice = new Card;
    notice->setObjectName(QStringLiteral("updateNotice"));
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    pad(notice, column, 16);
    column->addWidget(
        iconLabel("exclamationmark.triangle", style::primary(),
                  qt(localizedFormat("%@ may look stuck while it downloads", {platform::visible(name)})),
                  style::headline(), style::primary()));
    column->addWidget(wrappingLabel(
        localized(
            "Software Update keeps retrying the models Hushmark blocks. After about 2 hours with your Mac "
            "awake, it carries on by itself. To skip the wait, turn Apple Intelligence back on here, "
            "restart, update, then turn it off again."),
        style::body(), style::secondary()));
    auto* more = makeLink(localized("Read more on GitHub"));
    connect(more, &QPushButton::clicked, this, [] { links::open(links::heldBackUpdate()); });
    column->addWidget(more);
    return notice;
}

// Stands in for the tiles and presets. Its button sets the flag that build() checks, so a later
// build puts them in this card's place.
QWidget* OverviewView::moreTools() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("moreTools"));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    pad(card, row, 16);
    auto* symbol = symbolLabel("square.grid.2x2", style::accent(), 24);
    symbol->setFixedWidth(28);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(
        vcolumn(
            {plainLabel(localized("More tools, if you want them"), style::headline(), style::primary()),
             wrappingLabel(localized("Stop analytics and ads, quiet the pop-ups, change Finder and Dock "
                                     "settings, switch off other apps' background items and get disk space "
                                     "back. You don't need any of it to remove Apple Intelligence."),
                           style::body(), style::secondary())},
            3),
        1, Qt::AlignTop);
    auto* show = makeButton(localized("Show More Tools"), style::ButtonKind::standard, false, nullptr);
    connect(show, &QPushButton::clicked, this, [this] { model().setMoreTools(true); });
    row->addWidget(show, 0, Qt::AlignTop);
    return card;
}

void OverviewView::tools(QVBoxLayout* column) {
    // The handlers below capture this reference, which stays good after the method returns because
    // it refers to the model itself.
    AppModel& model = this->model();
    std::vector<StatTile*> tiles;
    const int applied = model.appliedCount();
    tiles.push_back(new StatTile(
        "Settings changed",
        localizedFormat("%lld of %lld", {std::to_string(applied), std::to_string(model.availableCount())}),
        applied == 0 ? "Browse settings" : "See which ones", [&model] {
            // The search runs at the click, not at the build, so it goes by the settings as they
            // are then. It takes the first group with something switched on, and privacy if there
            // is none.
            TweakGroup target = TweakGroup::privacy;
            for (TweakGroup group : allTweakGroups)
                if (model.switchedOn(group).on > 0) {
                    target = group;
                    break;
                }
            model.setPage(Page::of(target));
        }));
    const auto& items = model.background();
    tiles.push_back(new StatTile("Apps running in the background",
                                 items.empty() ? L("None") : std::to_string(items.size()),
                                 "See what they are", [&model] { model.setPage(Page::backgroundItems()); }));
    // The sum is shown only after a scan; before that a zero would read as nothing to gain, so the
    // tile says it wasn't checked.
    std::int64_t space = 0;
    for (const auto& item : model.storage()) space += item.bytes;
    tiles.push_back(new StatTile("Space you can get back",
                                 model.scanned() ? localizedSize(space) : L("Not checked"),
                                 model.scanned() ? "Old installers and caches" : "Check now", [&model] {
                                     model.setPage(Page::storagePage());
                                     // Skips the scan if there is a result already or one is under
                                     // way, so going to the page by this tile doesn't start a
                                     // second.
                                     if (!model.scanned() && !model.scanning()) model.scan();
                                 }));
    column->addWidget(new TileRow(tiles));

    auto* presets = new QVBoxLayout;
    presets->setSpacing(10);
    presets->addWidget(plainLabel(localized("Or start with a preset"), style::headline(), style::primary()));
    auto* card = new Card;
    card->setObjectName(QStringLiteral("presets"));
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (Preset preset : allPresets) {
        // Puts a divider between rows and none above the first.
        if (preset != allPresets.front()) {
            auto* divider = makeDivider(nullptr);
            // The left inset of 56 is the row's padding of 14, the symbol's width of 28 and the
            // spacing of 14; a change to one of these below has to be made here as well.
            auto* indent = new QHBoxLayout;
            // From under the text to the rows' inner margin, as the Mac insets a list's separators.
            indent->setContentsMargins(56, 0, 14, 0);
            indent->addWidget(divider);
            list->addLayout(indent);
        }
        const PresetInfo& info = presetInfo(preset);
        auto* row = new QWidget;
        row->setObjectName(qt("preset:" + std::string(rawValue(preset))));
        auto* layout = new QHBoxLayout;
        layout->setSpacing(14);
        pad(row, layout, 14);
        auto* symbol = symbolLabel(info.symbol, style::accent(), 24);
        symbol->setFixedWidth(28);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(
            vcolumn({plainLabel(localized(info.name), style::headline(), style::primary()),
                     wrappingLabel(localized(info.description), style::body(), style::secondary()),
                     plainLabel(qt(localizedFormat("%lld settings and Apple Intelligence off",
                                                   {std::to_string(Tweaks::preset(preset).size())})),
                                style::caption(), style::tertiary())},
                    3),
            1, Qt::AlignTop);
        auto* review = makeButton(localized("Review\u2026"), style::ButtonKind::standard, false, nullptr);
        // The preset is captured by value, since the loop variable is gone by the time of a click.
        connect(review, &QPushButton::clicked, this, [&model, preset] {
            model.choose(preset);
            model.setReviewing(true);
        });
        layout->addWidget(review, 0, Qt::AlignTop);
        list->addWidget(row);
    }
    presets->addWidget(card);
    presets->addWidget(
        footerLabel("A preset adds to what's already applied and changes nothing until you review it."));
    // Until this call the heading, card and footer have no parent. Adding the layout makes them
    // direct children of the page's inner widget, which is where the next refresh looks for what
    // to put away.
    column->addLayout(presets);
}

} // namespace hushmark::window
