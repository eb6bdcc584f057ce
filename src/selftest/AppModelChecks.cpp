// The application model's review size and its switches of a partly applied tweak.
#include "app/model/AppModel.hpp"
#include "selftest/Families.hpp"

#include <memory>

namespace hushmark::selftest {

namespace {

// The self-test checks the model's own properties right after making it and never waits for the
// loads it starts: its jobs are kept and dropped.
class IdleExecutor : public Executor {
public:
    void background(std::function<void()>) override {}
    void main(std::function<void()>) override {}
    void mainAfter(double, std::function<void()>) override {}
};

} // namespace

void reviewSizeChecks(Runner& runner) {
    AppModel model(std::make_shared<IdleExecutor>());
    model.setModelBytes({{"first", 5}});
    runner.check(model.modelSize({"first"}) == 5 && !model.modelSize({"first", "second"}),
                 "the review sheet shows a model size only when every set has a reading");
}

void partialTweakSwitchChecks(Runner& runner) {
    const Tweak* row = Tweaks::tweak("smart-punctuation");
    if (row == nullptr) {
        runner.check(false, "partly applied tweak switches: there is no tweak called \"smart-punctuation\"");
        return;
    }
    const Tweak& tweak = *row;
    AppModel model(std::make_shared<IdleExecutor>());
    std::map<std::string, TweakState> states;
    for (const auto& each : Tweaks::all()) states[each.id] = TweakState::notApplied;
    states[tweak.id] = TweakState::partial;
    model.setStates(states);
    model.setWanted({});
    model.setTouched({});

    model.toggle(tweak, false);
    runner.check(model.pendingTweaks().empty(),
                 "switching off a partly applied tweak that is already off changes nothing");

    model.toggle(tweak, true);
    model.leave(tweak);
    runner.check(model.pendingTweaks().empty(), "leaving a partly applied tweak drops an earlier selection");

    model.toggle(tweak, true);
    model.toggle(tweak, false);
    const auto pending = model.pendingTweaks();
    runner.check(pending.size() == 1 && pending[0].tweak.id == tweak.id && !pending[0].apply,
                 "switching a partly applied tweak on and off undoes it");
}

} // namespace hushmark::selftest
