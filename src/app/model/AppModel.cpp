// The application model's state: its observers, its stored defaults and what the pages read of it.
#include "app/model/AppModel.hpp"

#include "app/model/Defaults.hpp"

namespace hushmark {

namespace {

std::optional<bool> defaultBool(const std::string& key) {
    const auto value = defaultValue(key);
    return value && value->boolean() ? std::optional(*value->boolean()) : std::nullopt;
}

AppModel* sharedModel = nullptr;

} // namespace

AppModel::AppModel(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {
    // The one read of the Mac at start: the reload reads the snapshot and the journal.
    reload(true);
    sharedModel = this;
    if (defaultBool("WelcomeSeen") != true) showingWelcome_ = true;
    // A journal still decoding has set it by its first record.
    if (!journalAhead_) showMoreTools_ = moreToolsWanted(!journal_.entries.empty());
}

bool AppModel::moreToolsWanted(bool recorded) const {
    if (auto stored = defaultBool("ShowMoreTools")) return *stored;
    return recorded || !snapshot_.profile.tweaks.empty();
}

AppModel::~AppModel() {
    alive_->store(false);
    if (sharedModel == this) sharedModel = nullptr;
}

AppModel* AppModel::shared() {
    return sharedModel;
}

int AppModel::observe(Observer observer) {
    observers_.emplace(++nextToken_, std::move(observer));
    return nextToken_;
}

void AppModel::stopObserving(int token) {
    observers_.erase(token);
}

void AppModel::notify() {
    const auto observers = observers_; // an observer may stop observing while it runs
    for (const auto& [token, observer] : observers) observer();
}

void AppModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    notify();
}

void AppModel::setCancelWait(bool cancel) {
    cancelled_->store(cancel);
    assign(cancelWait_, cancel);
}

void AppModel::setMoreTools(bool on) {
    showTools(on);
    setDefault("ShowMoreTools", platform::Plist(on));
}

void AppModel::showTools(bool on) {
    assign(showMoreTools_, on);
    if (!on && page_ && page_->moreTool()) setPage(Page::overview());
}

void AppModel::openWelcome() {
    setWelcomePage(0);
    assign(showingWelcome_, true);
}

void AppModel::closeWelcome() {
    assign(showingWelcome_, false);
    setDefault("WelcomeSeen", platform::Plist(true));
}

std::optional<std::set<std::string>> AppModel::currentAI() const {
    return AIChoice{}.kept(snapshot_.profile); // as the installed profile has it
}

std::int64_t AppModel::modelTotal() const {
    std::int64_t total = 0;
    for (const auto& [name, bytes] : modelBytes_) total += bytes;
    return total;
}

std::optional<std::int64_t> AppModel::modelSize(const std::vector<std::string>& sets) const {
    std::int64_t total = 0;
    for (const auto& set : sets) {
        auto found = modelBytes_.find(set);
        if (found == modelBytes_.end()) return std::nullopt;
        total += found->second;
    }
    return total;
}

TweakState AppModel::stateOf(const Tweak& tweak) const {
    auto found = states_.find(tweak.id);
    return found != states_.end() ? found->second : snapshot_.state(tweak);
}

} // namespace hushmark
