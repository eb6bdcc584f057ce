// A long list's rows on a card, kept from one build of its page to the next and made a few at a
// time, so a list of thousands shows at once and the window keeps answering.
#pragma once

#include "app/window/Controls.hpp"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hushmark::window {

/// The name of the mark at the start of a page's build: a list's stops of Tab go after it.
inline constexpr const char* buildStart = "buildStart";

/// Takes widgets that go out of their page, so no search of it finds them, until the caller deletes
/// what this returns. They wait hidden in the page's window: taken out of the window, each would walk
/// its whole chain of the keyboard's stops. A page that is a window of its own (shown alone) would
/// still hold them, so there they leave it, in one walk.
QWidget* putAway(QWidget* from, const std::vector<QWidget*>& widgets);

/// The rows of a long list on a card, with hairlines between them as a section's, kept from one build
/// of the page to the next: a row is made again only when what it shows changed, and rows past the
/// first screenful are made a few at a time over the next turns of the event loop, so a list of
/// thousands shows at once and the window keeps answering. The card places its rows itself and
/// keeps what it measured of each: a layout would measure them all again for each row it took in. A
/// page that has one adds it to every build; when the page goes, its rows go a few at a time too.
class RowList : public Card {
    Q_OBJECT

public:
    struct Row {
        /// Names the row among the list's.
        std::string key;
        /// Everything the row shows: a row whose look changed is made again.
        std::string look;
        std::function<QWidget*()> make;
        /// Whether the row is disabled with the list's rows.
        bool follows = true;
    };

    explicit RowList(QWidget* parent = nullptr);
    /// The list's rows from now on, in order.
    void setRows(std::vector<Row> rows);
    /// Enables or disables the rows that follow the list's state.
    void setRowsEnabled(bool enabled);
    /// Whether every row is made.
    bool complete() const { return waiting_.empty(); }
    /// The stop of Tab the list's come after; built with the page, set after its rows.
    void setStart(QWidget* start);
    /// Deletes a turn's worth of its rows, in a page that is left; whether all are gone.
    bool dropSome(const QElapsedTimer& clock);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    /// The widths a row's height is kept for: the one it is placed at, and those the layouts above
    /// ask about for their hints (five, as the page's state changes); each another would measure
    /// every row again.
    static constexpr int widths = 8;
    using Heights = std::array<int, widths>;
    static constexpr Heights unknown() {
        Heights none{};
        none.fill(-1);
        return none;
    }
    struct Made {
        std::string key;
        std::string look;
        bool follows = true;
        QWidget* row = nullptr;
        /// Its controls that Tab stops at.
        std::vector<QWidget*> stops;
        int minimumWidth = 0;
        int width = 0;
        /// Its height for each of the widths kept, or -1.
        mutable Heights heights = unknown();
        /// Where it was placed last, or -1.
        int top = -1;
        /// Its place in the list before the list's rows were last set, if it was in it.
        static constexpr std::size_t none = static_cast<std::size_t>(-1);
        std::size_t was = none;
    };
    Made make(Row row);
    /// Takes a new row into the block.
    void adopt(Made& made, QWidget* block);
    /// Puts the row, next in the list, into its block; a row made again, where `was` held the old one.
    void file(Made& made, bool fresh, QWidget* was = nullptr);
    /// The place of a width among those kept, every row's height for it known.
    int measured(int width) const;
    /// Rows came, went or changed their size.
    void changed();
    void place();
    /// Works out how tall the list will be, again or if it hasn't.
    void expect(bool again);
    /// A list of thousands shows only the blocks near what is in sight: hiding or showing a page, a
    /// painted frame, every change of state cost what the widgets shown do.
    bool longList() const { return rows_ > 4 * blockRows; }
    /// Rows are kept in blocks of about this many: the toolkit walks a widget's siblings as it paints
    /// it, and thousands of them side by side would make each repaint cost the whole list.
    static constexpr std::size_t blockRows = 64;
    /// The part of the list in sight in its scroll area, if it shows.
    QRect inSight() const;
    /// Shows the blocks near what is in sight and hides the others.
    void reveal();
    void order(std::size_t from);
    void makeSome();
    void later();
    /// Gives the row the list's state, if it follows it.
    void follow(const Made& made) const;
    void enableLater();
    void dispose(std::vector<QWidget*> widgets);

    std::vector<Made> made_;
    /// The rows still to be made, in order after the made ones.
    std::vector<Row> waiting_;
    std::size_t next_ = 0;
    /// Rows made earlier that the rows waiting may take again, by key.
    std::unordered_map<std::string, Made> spare_;
    /// The widths kept, the card's height at each (or -1), and when each was last asked about.
    mutable Heights widthOf_ = unknown();
    mutable Heights height_ = unknown();
    mutable std::array<unsigned, widths> asked_{};
    mutable unsigned asks_ = 0;
    /// The width of a row where the rows were last placed, or -1.
    int placedAt_ = -1;
    /// How tall the list is expected to be once its rows are made, or -1.
    int expected_ = -1;
    /// The blocks the rows are in; the one being filled, its rows so far, and those filled before.
    std::vector<QWidget*> blocks_;
    QWidget* filling_ = nullptr;
    int filled_ = 0;
    std::unordered_set<QWidget*> passed_;
    /// Rows whose content asked to be laid out again.
    std::unordered_set<const QObject*> resized_;
    QPointer<QWidget> start_;
    /// How many rows the list has, made or not; the scroll area it is in.
    std::size_t rows_ = 0;
    QPointer<QAbstractScrollArea> scrolled_;
    /// The size the page was last told of, and when.
    QSize told_;
    QElapsedTimer sinceTold_;
    bool telling_ = false;
    /// The next row to give the list's state.
    std::size_t enabling_ = 0;
    bool enablingLater_ = false;
    bool enabled_ = true;
    bool scheduled_ = false;
    /// The look the rows were made in: another makes every row again.
    style::Appearance appearance_;
};

} // namespace hushmark::window
