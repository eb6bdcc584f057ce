/*
 * Builds the sheet that guides the user through installing or removing the profile in System
 * Settings while a run waits. One flag, remove, picks the wording, the steps and whether the
 * profile's contents are explained. The view neither polls nor closes itself: Cancel sets a flag
 * on the model, and the other buttons only open something outside the application. When one such
 * view takes another's place, keepOpen carries over which explanations were unfolded.
 */
#include "app/window/ApproveProfileView.hpp"

#include "app/window/Controls.hpp"
#include "app/window/SettingsGuide.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "core/Profile.hpp"
#include "platform/Workspace.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

// The texts are untranslated keys; stepRow looks them up as it makes the labels.
struct Step {
    int number;
    const char* title;
    std::optional<std::string> detail;
    // Marks the step to do now; each list below has exactly one.
    bool active;
    bool done;
};

// Both lists are fixed when the view is built: nothing here moves the active mark on as the user
// proceeds.
std::vector<Step> steps(bool remove) {
    if (remove)
        return {
            {1, "Select Hushmark", "It's under General \xe2\x80\xba Device Management.", true, false},
            {2, "Click the minus button, then Remove", "Enter your password if macOS asks.", false, false}};
    // The finished row stands where step 1 would, with 0 as its number, so the steps left to do
    // count on from 2.
    return {{0, "Settings that don't need the profile are done", std::nullopt, false, true},
            {2, "Double-click Hushmark under Downloaded", "It's in General \xe2\x80\xba Device Management.",
             true, false},
            {3, "Click Install, then enter your password",
             "macOS may call the profile unsigned. That's normal for a free app that isn't from a company.",
             false, false}};
}

} // namespace

// Used for finished, current and coming steps alike. A finished one steps back through normal
// weight and the secondary colour, while the others keep a semibold title in the default colour.
QWidget* ApproveProfileView::stepRow(int number, const std::string& title,
                                     const std::optional<std::string>& detail, bool active, bool done,
                                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Aligned to the top so that the badge stays beside the title when the texts wrap over several
    // lines.
    layout->addWidget(new StepBadge(number, done, active, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont titleFont = style::callout();
    titleFont.setWeight(done ? QFont::Normal : QFont::DemiBold);
    texts->addWidget(wrappingLabel(localized(title), titleFont,
                                   done ? std::optional(style::secondary()) : std::nullopt, row));
    // A step without a detail gets no second label, so no empty line or spacing is left under its
    // title.
    if (detail)
        texts->addWidget(wrappingLabel(localized(*detail), style::caption(), style::secondary(), row));
    layout->addLayout(texts, 1);
    return row;
}

// The Cancel button's handler keeps a reference to the model, so the model must outlive this view.
ApproveProfileView::ApproveProfileView(AppModel& model, bool remove, QWidget* parent)
    : QWidget(parent), remove_(remove) {
    // The fixed width settles how the texts wrap: 760 less two margins of 26 leaves 708 for the
    // content.
    setFixedWidth(760);
    auto* layout = new QVBoxLayout(this);
    // The buttons' row under it is the view's last part, 18 points below the rest.
    layout->setContentsMargins(26, 26, 26, 18 - style::focusMargin);
    layout->setSpacing(18);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    QFont titleFont = style::title2();
    titleFont.setBold(true);
    header->addWidget(wrappingLabel(remove ? localized("Remove the profile in System Settings")
                                           : localized("One last step in System Settings"),
                                    titleFont, std::nullopt, this));
    header->addWidget(wrappingLabel(
        remove
            ? localized("macOS needs you to remove the Hushmark profile yourself. System Settings is open.")
            : localized("macOS needs you to install the Hushmark profile yourself. System Settings is open."),
        style::body(), style::secondary(), this));
    layout->addLayout(header);

    auto* guideAndSteps = new QHBoxLayout;
    guideAndSteps->setSpacing(22);
    auto* guide = new SettingsGuide(remove, this);
    // Of those 708 points the guide takes 360 and the gap 22, which leaves 326 for the steps.
    guide->setFixedWidth(360);
    guideAndSteps->addWidget(guide, 0, Qt::AlignTop);
    auto* stepColumn = new QVBoxLayout;
    stepColumn->setSpacing(14);
    for (const auto& step : steps(remove))
        stepColumn->addWidget(stepRow(step.number, step.title, step.detail, step.active, step.done, this));
    auto* waiting = new QHBoxLayout;
    waiting->setSpacing(8);
    waiting->setContentsMargins(0, 2, 0, 0);
    waiting->addWidget(new Spinner(14, this, Spinner::Behind::sheet));
    waiting->addWidget(plainLabel(remove ? localized("Waiting for you to remove it\xe2\x80\xa6")
                                         : localized("Waiting for you to install it\xe2\x80\xa6"),
                                  style::body(), style::secondary(), this));
    // Takes the rest of the row's width, keeping the spinner and its text together at the leading
    // edge.
    waiting->addStretch(1);
    stepColumn->addLayout(waiting);
    // Takes up the height left over when the guide is taller than the steps, which would otherwise
    // be spread apart.
    stepColumn->addStretch(1);
    guideAndSteps->addLayout(stepColumn, 1);
    layout->addLayout(guideAndSteps);

    // A removal has no profile to explain, so contents_ is set only for an installation, and code
    // that uses it must test for null, as keepOpen does.
    if (!remove) {
        auto* content = new QWidget;
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 6, 0, 0);
        contentLayout->setSpacing(8);
        contentLayout->addWidget(
            wrappingLabel(localized("It turns off the Apple Intelligence features you chose, points the "
                                    "model downloads at a closed address on your own Mac so macOS can't "
                                    "fetch them again, and holds the settings marked with a lock. Nothing "
                                    "else."),
                          style::callout(), style::secondary(), content));
        showFile_ = makeButton(localized("Show the Profile File"), style::ButtonKind::link, false, content);
        contentLayout->addWidget(showFile_, 0, Qt::AlignLeft);
        // The content is handed over complete: its texts and the link button are in place before
        // the disclosure is made around it.
        contents_ = new Disclosure(localized("What's in this profile?"), content, this);
        layout->addWidget(contents_);
        // Selects the written profile in a Finder window; it does not open it.
        connect(showFile_, &QPushButton::clicked, this, [] { platform::workspace::reveal(Profile::file()); });
    }

    // Made in both variants, unlike the contents above, so keepOpen can use trouble_ without a
    // test. Only the verb differs between the two texts.
    auto* troubleText = new QWidget;
    auto* troubleLayout = new QVBoxLayout(troubleText);
    troubleLayout->setContentsMargins(0, 6, 0, 0);
    troubleLayout->addWidget(wrappingLabel(
        remove ? localized("If System Settings says the profile couldn't be removed, click Cancel here. Your "
                           "Mac stays as "
                           "it was, and you can report it on GitHub with Help \xe2\x80\xba Report a Problem.")
               : localized(
                     "If System Settings says the profile couldn't be installed, click Cancel here. Your Mac "
                     "stays "
                     "as it was, and you can report it on GitHub with Help \xe2\x80\xba Report a Problem."),
        style::callout(), style::secondary(), troubleText));
    trouble_ = new Disclosure(localized("Something went wrong"), troubleText, this);
    layout->addWidget(trouble_);

    // The footer is a child of the view but isn't added to its layout, so it brings its own side
    // and bottom margins. Adding a widget to the layout above doesn't move the buttons.
    footer_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(footer_);
    buttons->setContentsMargins(26 - style::focusMargin, 0, 26 - style::focusMargin, 26 - style::focusMargin);
    cancel_ = makeButton(localized("Cancel"), style::ButtonKind::standard, true, footer_);
    cancel_->setObjectName(QStringLiteral("cancel"));
    showSettings_ =
        makeButton(localized("Show System Settings"), style::ButtonKind::prominent, true, footer_);
    showSettings_->setObjectName(QStringLiteral("showSettings"));
    buttons->addWidget(cancel_);
    // The stretch between them holds Cancel at the leading edge and the default action at the
    // trailing one.
    buttons->addStretch(1);
    buttons->addWidget(showSettings_);

    // The waiting run reads the flag between its polls and moves on by itself.
    connect(cancel_, &QPushButton::clicked, this, [&model] { model.setCancelWait(true); });
    // Opens System Settings again, for a user who closed it or lost sight of it; the wait goes on
    // unchanged.
    connect(showSettings_, &QPushButton::clicked, this, [] { platform::workspace::openProfileSettings(); });
}

// Call it on the new view with the one it replaces. If one installs and the other removes, only
// the trouble text's state is copied, because just one of them has the contents section.
void ApproveProfileView::keepOpen(const ApproveProfileView& before) {
    if (contents_ != nullptr && before.contents_ != nullptr) contents_->setOpen(before.contents_->isOpen());
    trouble_->setOpen(before.trouble_->isOpen());
}

} // namespace hushmark::window
