// Preference files as real Macs hold them: a tweak changes its key alone, and apply then revert give
// every other value back bit for bit; a domain that links into a dotfiles folder works as any other.
#include "Exact.hpp"
#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Plist.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
using testing_support::check;
using testing_support::contains;
using testing_support::difference;
using testing_support::Outcome;
using testing_support::SimulatedMac;

namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's simulated Mac.
// Within one test the Mac is shared: the loops below run several rounds on it, and each round ends
// with a revert so that the next starts with no change pending.
class PreferenceFiles : public ::testing::Test {
protected:
    fs::path preferences() const {
        return mac.root() / "Users" / testing_support::loginName() / "Library/Preferences";
    }
    fs::path finder() const { return preferences() / "com.apple.finder.plist"; }

    // Asks the program itself by running its tweak listing, so the answer reflects the files at
    // the moment of the call. An id that isn't listed gives an empty string, which matches neither
    // "applied" nor "notApplied" and so fails the comparison.
    std::string state(const std::string& tweak) const {
        for (const auto& item : nlohmann::json::parse(mac.hushmark({"tweaks", "--json"}).out))
            if (item["id"] == tweak) return item["state"];
        return "";
    }

    // The Finder's values now, or a text saying why there are none.
    Plist finderValues() const {
        std::string problem;
        auto values = Plist::read(finder(), hushmark::platform::FinalLink::refuse, &problem);
        // The problem text becomes a plain string value, so a failed read shows up as a difference
        // from the expected dictionary, with its reason, instead of dereferencing an empty
        // optional.
        return values ? *values : Plist(problem);
    }

    // Exit status 0 alone isn't enough: the output must also hold the check mark and must not say
    // "Incomplete." These are EXPECTs, so a failure is recorded and the calling test goes on to
    // compare the values.
    static void expectDone(const Outcome& outcome) {
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_TRUE(contains(outcome.out, check)) << outcome.out;
        EXPECT_FALSE(contains(outcome.out, "Incomplete.")) << outcome.out;
    }

    SimulatedMac mac{{"--models", "none"}};
};

// Takes the values by copy, so the caller's original stays as it was for the comparison after
// revert. The values must be a dictionary, because the pointer is dereferenced without a test. A
// key already there is replaced.
Plist with(Plist values, const std::string& key, Plist value) {
    (*values.dictionary())[key] = std::move(value);
    return values;
}

fs::path fixture(const std::string& name) {
    return fs::path(HUSHMARK_FIXTURES) / "preferences" / name;
}

} // namespace

TEST_F(PreferenceFiles, ApplyThenRevertGiveEveryOtherValueBackBitForBit) {
    for (const auto& [name, format] : {std::pair{"exact-values.bplist", Plist::Format::binary},
                                       std::pair{"exact-values.xml", Plist::Format::xml}}) {
        SCOPED_TRACE(name);
        // The second round finds the first round's file in place, and without overwrite_existing
        // the copy would throw.
        fs::copy_file(fixture(name), finder(), fs::copy_options::overwrite_existing);
        const Plist original = testing_support::exactValues(format);
        EXPECT_EQ(state("path-bar"), "notApplied");

        expectDone(mac.hushmark({"apply", "path-bar", "--yes"}));
        // The expected side is the whole original plus one key, so a lost, added or altered
        // neighbour fails here as surely as a missing ShowPathbar.
        EXPECT_EQ(difference(finderValues(), with(original, "ShowPathbar", true)), std::nullopt);
        EXPECT_EQ(state("path-bar"), "applied");

        expectDone(mac.hushmark({"revert"}));
        EXPECT_EQ(difference(finderValues(), original), std::nullopt);
        EXPECT_EQ(state("path-bar"), "notApplied");
    }
}

TEST_F(PreferenceFiles, AFinderDomainLinkedIntoDotfilesShowsAppliesAndReverts) {
    const fs::path dotfile = mac.root() / "dotfiles" / "finder.plist";
    fs::create_directories(dotfile.parent_path());
    // ShowPathbar is true only in the linked file, so "applied" for path-bar below shows that the
    // listing read through the link.
    const Plist original = with(testing_support::exactValues(Plist::Format::binary), "ShowPathbar", true);
    ASSERT_EQ(hushmark::platform::writeFileAtomically(dotfile, *original.serialize(Plist::Format::binary)),
              "");
    // Keeps the file's content as read, not parsed values, so even a rewrite with equal values but
    // other bytes would be noticed.
    const auto before = hushmark::platform::readFile(dotfile);
    // create_symlink fails if something already stands at the path. Removing a file that isn't
    // there is no error.
    fs::remove(finder());
    fs::create_symlink(dotfile, finder());

    EXPECT_EQ(state("path-bar"), "applied");
    EXPECT_EQ(state("status-bar"), "notApplied");
    expectDone(mac.hushmark({"apply", "status-bar", "--yes"}));
    // As on macOS, the write replaced the link with a plain file and left the dotfile alone.
    EXPECT_FALSE(fs::is_symlink(finder()));
    EXPECT_EQ(difference(finderValues(), with(original, "ShowStatusBar", true)), std::nullopt);
    EXPECT_EQ(hushmark::platform::readFile(dotfile), before);
    EXPECT_EQ(state("status-bar"), "applied");

    expectDone(mac.hushmark({"revert"}));
    EXPECT_EQ(difference(finderValues(), original), std::nullopt);
    // ShowPathbar was true before apply, so revert must leave it on: it undoes the change made to
    // status-bar, not every setting that matches a tweak.
    EXPECT_EQ(state("path-bar"), "applied");
}

TEST_F(PreferenceFiles, AValueOfItsOwnKeyThatUndoCantKeepRefusesThatChangeAlone) {
    // Three kinds of value that can't be recorded for undo. The first, 18446744073709551615, is
    // the largest unsigned 64-bit number, beyond the signed limit of 9223372036854775807.
    for (const Plist& stored : {Plist(Plist::Unsigned{18446744073709551615u}), Plist(Plist::Uid{7}),
                                Plist(Plist::Date{613892160.229523})}) {
        const Plist original =
            with(testing_support::exactValues(Plist::Format::binary), "ShowPathbar", stored);
        ASSERT_EQ(
            hushmark::platform::writeFileAtomically(finder(), *original.serialize(Plist::Format::binary)),
            "");
        const Outcome applied = mac.hushmark({"apply", "path-bar", "status-bar", "--yes"});
        // One refused change makes the whole run exit with 1, even though status-bar is applied in
        // the same run.
        EXPECT_EQ(applied.status, 1) << applied.out;
        EXPECT_TRUE(contains(applied.out,
                             "Show the path bar: com.apple.finder ShowPathbar did not change: it "
                             "holds a kind of value undo can't put back"))
            << applied.out;
        // Built from the original, so ShowPathbar must still hold the stored value, exactly,
        // beside the new ShowStatusBar.
        EXPECT_EQ(difference(finderValues(), with(original, "ShowStatusBar", true)), std::nullopt);
        expectDone(mac.hushmark({"revert"}));
        EXPECT_EQ(difference(finderValues(), original), std::nullopt);
    }
}

// A tweak applied in part, beside a key that holds a value no tweak writes (here a date): undo leaves
// that value alone, though the change has no record, and puts back the one it changed.
TEST_F(PreferenceFiles, UndoLeavesAValueNoTweakWritesAlone) {
    const fs::path file = preferences() / "com.apple.WindowManager.plist";
    const Plist original =
        Plist::Dictionary{{"StandardHideWidgets", Plist::Date{613892160.229523}}, {"GloballyEnabled", false}};
    ASSERT_EQ(hushmark::platform::writeFileAtomically(file, *original.serialize(Plist::Format::binary)), "");
    // Reads the file afresh at each call, so the same lambda serves after apply and after revert.
    // An unreadable file becomes a string, which differs from any dictionary.
    const auto values = [&] { return Plist::read(file).value_or(Plist("unreadable")); };

    const Outcome applied = mac.hushmark({"apply", "desktop-widgets", "--yes"});
    EXPECT_EQ(applied.status, 1) << applied.out;
    EXPECT_TRUE(contains(applied.out,
                         "! Hide desktop widgets: com.apple.WindowManager StandardHideWidgets did "
                         "not change: it holds a kind of value undo can't put back\n"))
        << applied.out;
    // The tweak covers two keys: the one holding a date is refused, and the other is still
    // written.
    EXPECT_EQ(difference(values(), with(original, "StageManagerHideWidgets", true)), std::nullopt);

    const Outcome reverted = mac.hushmark({"revert"});
    EXPECT_EQ(reverted.status, 0) << reverted.out << reverted.err;
    // Compares the whole output, so a further line, such as a warning about the date left in
    // place, would fail.
    EXPECT_EQ(reverted.out, testing_support::header + check +
                                " Settings changed outside the profile are back as they were\n");
    EXPECT_EQ(difference(values(), original), std::nullopt);
    // The first revert used up the record, so a second finds nothing to undo, although
    // StandardHideWidgets still holds its date.
    EXPECT_EQ(mac.hushmark({"revert"}).out,
              testing_support::header +
                  "Hushmark hasn't changed anything on this Mac, so there is nothing to undo.\n");
}
