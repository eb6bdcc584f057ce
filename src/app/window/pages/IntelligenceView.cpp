/*
 * Builds a page of three sections: the switch that turns Apple Intelligence off, a row with a keep
 * switch for each available feature, and the models on disk. The switches start from the model's
 * state and write back to it through setAIOff and setAIKept; the page keeps no copy of its own.
 * stateText supplies the state beside each feature's title, and build ends with models, which
 * shows progress, sizes or a note that they are unknown.
 */
#include "app/window/pages/IntelligenceView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "core/Catalog.hpp"

namespace hushmark::window {

namespace {

// The object name carries the title as passed in, not a translation, so it stays the same in every
// language.
QWidget* footerWithInfo(const std::string& footer, const std::string& title, const std::string& text) {
    auto* info = new InfoButton(title, text);
    info->setObjectName(qt("info:" + title));
    return hrow({footerLabel(footer), info}, 6, Qt::AlignTop);
}

} // namespace

IntelligenceView::IntelligenceView(AppModel& model, QWidget* parent)
    : ModelPage(model, "Apple Intelligence", 760, parent) {
    refresh();
}

// Gives the English text, which build passes through localized. A feature that isn't in the map
// counts as unknown.
std::string IntelligenceView::stateText(const std::string& feature) const {
    const auto found = model().featureStates().find(feature);
    const FeatureState state = found != model().featureStates().end() ? found->second : FeatureState::unknown;
    switch (state) {
    case FeatureState::lockedOff:
        return "\u00b7 Off, kept off by the profile";
    case FeatureState::off:
        return "\u00b7 Off";
    case FeatureState::on:
        return "\u00b7 On";
    case FeatureState::unknown:
        break;
    }
    // Unknown, whether stored or missing from the map, reads as checking only while the models
    // load.
    return model().loadingModels() ? "\u00b7 Checking\u2026" : "";
}

void IntelligenceView::build(QVBoxLayout* column) {
    // The local reference hides the method of the same name. The handlers below capture just this,
    // so they have to write this->model().
    AppModel& model = this->model();
    // The switch gets its state before the handler is connected, so building the page doesn't call
    // setAIOff.
    auto* aiOff = makeSwitch("aiOff", localized("Turn off Apple Intelligence"), model.aiOff(), true);
    connect(aiOff, &QCheckBox::toggled, this, [this](bool on) { this->model().setAIOff(on); });
    auto* label =
        vcolumn({plainLabel(localized("Turn off Apple Intelligence"), style::headline(), style::primary()),
                 wrappingLabel(
                     localized("Switches off the features below, deletes their models and stops macOS "
                               "downloading them again. Turn it back on any time and macOS re-downloads what "
                               "it needs."),
                     style::body(), style::secondary())},
                3);
    addSection(column, nullptr, {switchRow(label, aiOff)},
               footerWithInfo(
                   "macOS asks you to install a configuration profile for this, and Undo puts everything "
                   "back.",
                   "Configuration profile",
                   "macOS only lets these settings stay locked through a configuration profile, the same "
                   "thing schools and companies use to manage Macs. Hushmark shows you what's in it, and "
                   "you install it yourself in System Settings. Remove it there any time, or with Undo."));

    std::vector<QWidget*> header{sectionHeader("Keep anything you use"), nullptr};
    // The hint depends on aiOff, the same value passed as the last argument to each keep switch
    // below.
    if (model.aiOff()) {
        auto* hint = plainLabel(localized("Switch on to keep"), style::caption(), style::secondary());
        hint->setObjectName(QStringLiteral("keepHint"));
        header.push_back(hint);
    }
    std::vector<QWidget*> features;
    for (const auto& feature : Catalog::availableFeatures()) {
        auto* title = hrow(
            {plainLabel(localized(feature.title), style::body(), style::primary()),
             plainLabel(localized(stateText(feature.id)), style::caption(), style::secondary()), nullptr},
            6);
        std::vector<QWidget*> lines{title};
        const auto& blurbs = FeatureBlurbs::text();
        // A feature without a blurb is left with its title line alone.
        if (auto blurb = blurbs.find(feature.id); blurb != blurbs.end())
            lines.push_back(wrappingLabel(localized(blurb->second), style::callout(), style::secondary()));
        auto* keep = makeSwitch("keep:" + feature.id, localized(feature.title),
                                model.aiKept().count(feature.id) != 0, model.aiOff());
        connect(keep, &QCheckBox::toggled, this, [this, id = feature.id](bool on) {
            // Reads the set at the time of the click, not of the build, so a change made in
            // between isn't lost. It edits a copy and hands over the whole set: from {a, b},
            // switching b off sends {a}.
            auto kept = this->model().aiKept();
            if (on)
                kept.insert(id);
            else
                kept.erase(id);
            this->model().setAIKept(std::move(kept));
        });
        features.push_back(switchRow(vcolumn(lines, 2), keep));
    }
    addSection(column, hrow(header, 6), features,
               footerLabel("A kept feature keeps the models it needs, so less space comes back."));
    models(column);
}

// Loading is tested first, so sizes from an earlier answer aren't shown while a new one is
// awaited. Neither loading nor available means the sizes are unknown, and then there is no total
// and no delete button either.
void IntelligenceView::models(QVBoxLayout* column) {
    AppModel& model = this->model();
    auto* info =
        new InfoButton("Apple Intelligence models",
                       "The files Apple Intelligence runs on, downloaded by macOS whether you use the "
                       "features or not. Deleting them frees the space. If you turn a feature back on, "
                       "macOS downloads what it needs again.");
    info->setObjectName(QStringLiteral("info:Apple Intelligence models"));
    auto* header = hrow({sectionHeader("Models on disk"), info, nullptr}, 6);
    std::vector<QWidget*> rows;
    if (model.loadingModels()) {
        rows.push_back(hrow(
            {new Spinner(16),
             plainLabel(localized("Asking Apple's asset service\u2026"), style::body(), style::secondary()),
             nullptr},
            8));
    } else if (model.modelsAvailable()) {
        for (const auto& set : Catalog::availableModelSets()) {
            const auto found = model.modelBytes().find(set.name);
            // A set missing from modelBytes and one with a size below 1 both read None.
            const bool known = found != model.modelBytes().end() && found->second >= 1;
            auto* value = known
                              ? plainLabel(qt(localizedSize(found->second)), style::body(), style::primary())
                              : plainLabel(localized("None"), style::body(), style::secondary());
            auto* row = labelledRow(plainLabel(localized(set.title), style::body(), style::primary()), value);
            row->setObjectName(qt("set:" + set.name));
            rows.push_back(row);
        }
        // Comes from the model and isn't added up from the rows above.
        auto* total = plainLabel(qt(localizedSize(model.modelTotal())),
                                 style::weighted(style::body(), QFont::DemiBold), style::primary());
        total->setObjectName(QStringLiteral("modelTotal"));
        rows.push_back(labelledRow(plainLabel(localized("Total"), style::body(), style::primary()), total));
        // Asks currentAI, not the aiOff that the switch at the top shows, and needs a total above
        // zero, so the button doesn't appear when there is nothing to delete.
        if (model.currentAI() && model.modelTotal() > 0) {
            auto* remove =
                makeButton(localized("Delete Models"), style::ButtonKind::standard, false, nullptr);
            connect(remove, &QPushButton::clicked, this, [this] { this->model().deleteLeftoverModels(); });
            rows.push_back(hrow(
                {wrappingLabel(localized("Apple Intelligence is off, but these models are still on disk."),
                               style::body(), style::secondary()),
                 nullptr, remove},
                8));
        }
    } else {
        rows.push_back(
            wrappingLabel(localized("Apple's asset service didn't answer, so the sizes are unknown."),
                          style::body(), style::secondary()));
    }
    addSection(
        column, header, rows,
        footerLabel("macOS deletes the files on its own schedule, so Storage settings can count them for a "
                    "while after removal."));
}

} // namespace hushmark::window
