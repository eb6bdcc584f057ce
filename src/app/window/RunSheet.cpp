#include "app/window/RunSheet.hpp"

#include "app/model/L10n.hpp"
#include "app/window/ApproveProfileView.hpp"
#include "app/window/Focus.hpp"
#include "app/window/Links.hpp"
#include "app/window/Style.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

// The round badge of the summary: a faint disc of the colour with the symbol on it.
class Badge : public QWidget {
public:
    Badge(QColor color, std::string symbol, QWidget* parent)
        : QWidget(parent), color_(color), symbol_(std::move(symbol)) {
        setFixedSize(64, 64);
        setObjectName(QString::fromStdString("badge:" + symbol_));
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::faded(color_, 0.15));
        painter.drawEllipse(rect());
        const int size = 32;
        painter.drawPixmap((width() - size) / 2, (height() - size) / 2,
                           style::symbol(symbol_, color_, size).pixmap(size, size));
    }

private:
    QColor color_;
    std::string symbol_;
};

// A block of centred lines of the given width in the middle of the column. A row, not an aligned
// item: a row asks the text for its height at the width it really gets.
QHBoxLayout* centred(QLabel* label, int width) {
    label->setAlignment(Qt::AlignHCenter);
    label->setFixedWidth(width);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(label);
    row->addStretch(1);
    return row;
}

} // namespace

FinishedView::FinishedView(AppModel& model, std::vector<std::string> problems,
                           std::optional<std::int64_t> freed, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    // The buttons' row under it stands 4 points further off than the rest.
    layout->setContentsMargins(32, 32, 32, 16 + 4 - style::focusMargin);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignHCenter);
    const bool clean = problems.empty();
    layout->addWidget(clean ? new Badge(style::green(), "checkmark", this)
                            : new Badge(style::orange(), "exclamationmark.triangle.fill", this),
                      0, Qt::AlignHCenter);
    QFont titleFont = style::title2();
    titleFont.setBold(true);
    title_ = plainLabel(clean ? localized("All done") : localized("Finished, with a few problems"), titleFont,
                        std::nullopt, this);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    if (freed && *freed >= 1) {
        freedText_ =
            wrappingLabel(localized("Deleted %@ of Apple Intelligence models. macOS clears the files on its "
                                    "own schedule, so Storage settings may show the old size for a while.",
                                    {localizedSize(*freed)}),
                          style::body(), style::secondary(), this);
        layout->addLayout(centred(freedText_, 420));
    }
    if (!clean) {
        constexpr int boxWidth = 440;
        auto* lines = new QWidget;
        auto* linesLayout = new QVBoxLayout(lines);
        linesLayout->setContentsMargins(12, 12, 12, 12);
        linesLayout->setSpacing(6);
        for (const auto& problem : problems) {
            // The bullet stands on its own, so a line that wraps goes on under the text.
            auto* row = new QHBoxLayout;
            row->setSpacing(0);
            row->addWidget(plainLabel(qt("\xe2\x80\xa2 "), style::body(), std::nullopt, lines), 0,
                           Qt::AlignTop);
            auto* line = wrappingLabel(qt(platform::visible(localizedMessage(problem))), style::body(),
                                       std::nullopt, lines);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            row->addWidget(line, 1);
            linesLayout->addLayout(row);
            problemLines_.push_back(line);
        }
        linesLayout->addStretch(1);
        // As wide as the box: the scroll bar lies over the lines, so they never wrap again under it,
        // and the box is as tall as they are at that width.
        lines->setFixedWidth(boxWidth);
        auto* scroll = makeScrollArea();
        scroll->setObjectName(QStringLiteral("problems"));
        scroll->setWidget(lines);
        lines->setAutoFillBackground(false); // the box's fill shows behind the lines
        problemList_ = scroll;
        // The box: the quaternary colour at half strength behind the lines; as tall as they need, up
        // to 160 points, and more scrolls.
        auto* box = new SoftCard(style::faded(style::quaternaryFill(), 0.5), Qt::transparent, 0, this, 10);
        // Lines taller than the box: Tab reaches the list, its ring around the box.
        focus::scrollByKeys(scroll, box, 10);
        box->setObjectName(QStringLiteral("problemBox"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(scroll);
        box->setFixedSize(boxWidth, std::min(160, linesLayout->totalHeightForWidth(boxWidth)));
        problemBox_ = box;
        layout->addWidget(box, 0, Qt::AlignHCenter);
    } else {
        sponsor_ = new QWidget(this);
        auto* sponsorLayout = new QVBoxLayout(sponsor_);
        sponsorLayout->setContentsMargins(0, 0, 0, 0);
        sponsorLayout->setSpacing(6);
        sponsorLayout->addLayout(
            centred(wrappingLabel(localized("I make Hushmark by myself in my spare time. If it "
                                            "was useful to you, you can sponsor it on GitHub."),
                                  style::body(), style::secondary(), sponsor_),
                    420));
        auto* link = makeLink(localized("Sponsor on GitHub"), sponsor_);
        link->setObjectName(QStringLiteral("sponsor"));
        connect(link, &QPushButton::clicked, this, [] { links::open(links::sponsor()); });
        sponsorLayout->addWidget(link, 0, Qt::AlignHCenter);
        layout->addWidget(sponsor_);
    }
    layout->addWidget(plainLabel(localized("Changed your mind? Undo in the sidebar puts everything back."),
                                 style::callout(), style::secondary(), this),
                      0, Qt::AlignHCenter);
    footer_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(footer_);
    buttons->setSpacing(10 - 2 * style::focusMargin);
    buttons->setContentsMargins(32, 0, 32, 32 - style::focusMargin);
    seeWhatChanged_ = makeButton(localized("See What Changed"), style::ButtonKind::standard, true, footer_);
    done_ = makeButton(localized("Done"), style::ButtonKind::prominent, true, footer_);
    seeWhatChanged_->setObjectName(QStringLiteral("seeWhatChanged"));
    done_->setObjectName(QStringLiteral("done"));
    buttons->addStretch(1);
    buttons->addWidget(seeWhatChanged_);
    buttons->addWidget(done_);
    buttons->addStretch(1);

    connect(seeWhatChanged_, &QPushButton::clicked, this, [&model] {
        model.setRun(std::nullopt);
        model.setPage(Page::changes());
    });
    connect(done_, &QPushButton::clicked, this, [&model] { model.setRun(std::nullopt); });
}

RunSheet::RunSheet(AppModel& model, QWidget* parent)
    : Sheet(parent), model_(model), observation_(model, [this] { follow(); }) {
    // No Escape: only the finished view's buttons end the sheet.
    setObjectName(QStringLiteral("runSheet"));
    follow();
    // Built again in the new colours; an approval view keeps its open groups.
    style::onAppearanceChange(this, [this] {
        shown_.reset();
        follow();
    });
}

QWidget* RunSheet::working(const std::string& text) {
    auto* view = new QWidget;
    view->setFixedWidth(420);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addWidget(new Spinner(32, view, Spinner::Behind::sheet), 0, Qt::AlignHCenter);
    layout->addWidget(plainLabel(localized(text), style::headline(), std::nullopt, view), 0,
                      Qt::AlignHCenter);
    // Not said of a wait for another Hushmark, which may wait for its user.
    if (text != run::waitingForAnother)
        layout->addWidget(
            plainLabel(localized("This takes a few seconds."), style::body(), style::secondary(), view), 0,
            Qt::AlignHCenter);
    return view;
}

void RunSheet::show(QWidget* view, QWidget* footer, QPushButton* defaultButton) {
    view_ = view;
    setDefaultButton(defaultButton);
    setContent(view, footer);
}

void RunSheet::follow() {
    const auto& run = model_.run();
    if (!run || run == shown_) return;
    shown_ = run;
    if (const auto* working = std::get_if<run::Working>(&*run)) {
        if (working->text != run::waitingForAnother)
            return show(this->working(working->text), nullptr, nullptr);
        // Another Hushmark may wait for the user for minutes: the run can be given up meanwhile.
        auto* footer = new QWidget;
        auto* buttons = new QHBoxLayout(footer);
        buttons->setContentsMargins(40, 0, 40, 40 - style::focusMargin);
        auto* cancel = makeButton(localized("Cancel"), style::ButtonKind::standard, true, footer);
        cancel->setObjectName(QStringLiteral("cancel"));
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        connect(cancel, &QPushButton::clicked, this, [this] { model_.setCancelWait(true); });
        return show(this->working(working->text), footer, nullptr);
    }
    if (const auto* approve = std::get_if<run::ApproveProfile>(&*run)) {
        auto* view = new ApproveProfileView(model_, approve->remove);
        if (auto* before = qobject_cast<ApproveProfileView*>(view_);
            before != nullptr && before->remove() == approve->remove)
            view->keepOpen(*before);
        // Neither of its buttons answers Return.
        return show(view, view->footer(), nullptr);
    }
    const auto& finished = std::get<run::Finished>(*run);
    auto* view = new FinishedView(model_, finished.problems, finished.freed);
    show(view, view->footer(), view->done());
}

} // namespace hushmark::window
