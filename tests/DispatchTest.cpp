// The command words, their options and messages, run against the built program.
#include "cli/Dispatch.hpp"

#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/Text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testing_support::contains;
using testing_support::Outcome;
using testing_support::Output;
using testing_support::SimulatedMac;

namespace {

// Compared whole with standard output by the three help cases, so a changed space or line break in
// the program's help has to be repeated here. The raw string opens right after the parenthesis and
// closes on a line of its own: the text starts without a blank line and ends with exactly one
// newline.
const std::string helpText = R"(Hushmark 1.2.2
Turns Apple Intelligence off and deletes its models. Optional tweaks turn off
analytics, ads and the rest. Every change can be undone.

Apple Intelligence
  hushmark                 show what is on, then turn it off (asks first)
  hushmark status          show what is on and how much space the models take
  hushmark off [options]   turn it off without the overview
      --keep a,b              leave these features on (names: hushmark features)
      --dry-run               show what would change, change nothing
      --yes                   do not ask
  hushmark on              turn Apple Intelligence back on, keep the other tweaks
  hushmark features [--json]  list the feature names

Debloat
  hushmark tweaks [--json]           list every tweak and whether it is applied
  hushmark apply <names> [options]   apply tweaks
      --preset recommended|privacy      apply a preset, Apple Intelligence off included
      --dry-run, --yes
  hushmark undo <names>              undo tweaks
  hushmark background [off|on <labels>]
                                        other apps' background items
  hushmark clean [<names>]           show space to get back, move some to the Trash
  hushmark export <file.mobileconfig> [--preset p] [<names>] [--keep a,b] [--no-ai]
                                        write the profile for an MDM
      --for iphone|ipad                 write an iPhone (ios) or iPad (ipados) profile instead.
                                        It turns Apple Intelligence off. Models stay on the device.

  hushmark revert          undo everything Hushmark changed
  hushmark app             open the Hushmark app
)";

// Gives the whole expected standard error, prefix and final newline included. Since callers
// compare it with ==, a second line or a stray warning fails the test as well.
std::string error(const std::string& message) {
    return "error: " + message + "\n";
}

// One run of the program and everything it must leave behind. Both streams are compared whole, so
// an empty string demands silence on that stream.
struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
};

// Built at the first call and then shared by the tests of this process. Whoever uses it must leave
// it as it was: the runs made on it here only read, or are refused before they change anything.
// Tests that apply something make a Mac of their own.
const SimulatedMac& currentMac() {
    static const SimulatedMac mac;
    return mac;
}

} // namespace

TEST(Dispatch, EveryCommandWordAndOption) {
    // A switch is taken out once and what remains is judged afterwards. In "off --yes -y" the
    // first word answers the question, and the left-over -y is then reported as unknown. A value
    // can't be another switch either: "--keep --yes" counts as a --keep without names.
    const Case cases[] = {
        {{"version"}, "1.2.2\n", "", 0},
        {{"--version"}, "1.2.2\n", "", 0},
        {{"-v", "extra"}, "1.2.2\n", "", 0},
        {{"version", "extra"}, "1.2.2\n", "", 0},
        {{"help"}, helpText, "", 0},
        {{"--help"}, helpText, "", 0},
        {{"-h", "more"}, helpText, "", 0},
        // Repeated switches are consumed once.
        {{"off", "--yes", "-y"}, "", error("unknown option -y"), 1},
        {{"off", "--keep", "siri", "--keep", "mail"}, "", error("unknown option --keep"), 1},
        {{"features", "--json", "--json"}, "", error("unexpected argument --json"), 1},
        {{"off", "extra"}, "", error("unknown option extra"), 1},
        {{"status", "--json"}, "", error("unexpected argument --json"), 1},
        {{"revert", "x"}, "", error("unexpected argument x"), 1},
        {{"on", "x"}, "", error("unexpected argument x"), 1},
        {{"tweaks", "--json", "x"}, "", error("unexpected argument x"), 1},
        // An argument that would not be seen is marked.
        {{"status", ""}, "", error("unexpected argument \"\""), 1},
        {{"off", ""}, "", error("unknown option \"\""), 1},
        {{"on", "  "}, "", error("unexpected argument \"  \""), 1},
        {{"off", "\t"}, "", error("unknown option \\x09"), 1},
        {{"off", "--keep"}, "", error("--keep needs feature names"), 1},
        {{"off", "--keep", "--yes"}, "", error("--keep needs feature names"), 1},
        {{"apply", "--preset"}, "", error("--preset needs a value"), 1},
        {{"apply", "--preset", "Privacy"},
         "",
         error("there is no preset called \"Privacy\". Use recommended or privacy"),
         1},
        {{"apply", "analytics", "--bogus"}, "", error("unknown option --bogus"), 1},
        {{"apply", "extra"},
         "",
         error("there is no tweak called \"extra\". The names are listed by: hushmark tweaks"),
         1},
        {{"undo", "-x"}, "", error("unknown option -x"), 1},
        {{"clean", "--json"}, "", error("unknown option --json"), 1},
        {{"export", "--for", "android", "x"},
         "",
         error("unknown device \"android\". Use iphone, ios, ipad, or ipados"),
         1},
        {{"export", "--for"}, "", error("--for needs a value"), 1},
        {{"export", "--dry-run", "x"}, "", error("unknown option --dry-run"), 1},
        {{"export"},
         "",
         error("name the file to write, for example: hushmark export Hushmark.mobileconfig"),
         1},
        {{"export", "--no-ai", "--keep", "siri"},
         "",
         error("name the file to write, for example: hushmark export Hushmark.mobileconfig"),
         1},
        // The options of the bare command are only reachable through the word off.
        {{"--dry-run"}, "", error("unknown command \"--dry-run\""), 1},
        {{"stauts"}, "", error("unknown command \"stauts\". Did you mean \"status\"?"), 1},
        {{"Status"}, "", error("unknown command \"Status\". Did you mean \"status\"?"), 1},
        {{""}, "", error("unknown command \"\". Did you mean \"on\"?"), 1},
        // Words that reach their command.
        // --yes is taken out before the labels are looked up.
        {{"background", "off", "com.example.agent", "--yes"},
         "",
         error("there is no background item called \"com.example.agent\""),
         1},
    };
    for (const auto& c : cases) {
        // Brackets keep empty and blank arguments visible in a failure: {"status", ""} is shown as
        // "[status] [] ".
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        Outcome outcome = currentMac().hushmark(c.arguments);
        // EXPECT and not ASSERT: a failing case is reported with all three of its results, and the
        // cases after it still run.
        EXPECT_EQ(outcome.out, c.out) << shown;
        EXPECT_EQ(outcome.err, c.err) << shown;
        EXPECT_EQ(outcome.status, c.status) << shown;
    }
}

TEST(Dispatch, OldOrMissingMacOSIsRefusedButSelftestRuns) {
    const std::string refusal = error("Hushmark needs macOS 15.1 or newer");
    // Without a Mac folder the same refusal says where this build finds its Mac.
    const std::string noMac = refusal +
                              "This build works on a simulated Mac: a folder made with \"macsim init DIR\" "
                              "and named by HUSHMARK_MAC_ROOT=DIR.\n";
    // One step below the oldest version accepted. Together with the 15.1 Mac at the end of the
    // test it pins the limit from both sides.
    SimulatedMac old({"--version", "15.0"});
    testing_support::RunOptions noRoot;
    // Two ways of having no Mac: the variable has no value, or it names a path that nothing
    // created inside an otherwise empty temporary folder. Both must give the same message.
    noRoot.env["HUSHMARK_MAC_ROOT"] = std::nullopt;
    testing_support::TempFolder folder("no-mac");
    testing_support::RunOptions noFolder;
    noFolder.env["HUSHMARK_MAC_ROOT"] = (folder.path() / "missing").string();
    // These would end differently on a supported Mac: version and help succeed, "stauts" gets a
    // suggestion. That all of them end in the refusal shows that the system is checked before the
    // words are looked at.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"version"}, {"help"}, {}, {"app"}, {"app", "x"}, {"stauts"}}) {
        Outcome onOld = old.hushmark(arguments);
        EXPECT_EQ(onOld.err, refusal);
        EXPECT_EQ(onOld.out, "");
        EXPECT_EQ(onOld.status, 1);
        for (const auto& options : {noRoot, noFolder}) {
            // Runs the binary with the options of this test instead of going through a
            // SimulatedMac, because here there must be no Mac to find.
            Outcome nowhere = testing_support::run(testing_support::hushmark(), arguments, options);
            EXPECT_EQ(nowhere.err, noMac);
            EXPECT_EQ(nowhere.out, "");
            EXPECT_EQ(nowhere.status, 1);
        }
    }
    // The exit status is left open on purpose of the check: only the missing refusal and at least
    // one "pass " line count, so single self-tests may fail on so old a system without failing
    // this test.
    Outcome selftest = old.hushmark({"selftest"});
    EXPECT_EQ(selftest.err.find("needs macOS"), std::string::npos);
    EXPECT_NE(selftest.out.find("pass "), std::string::npos);

    // The limit itself is accepted: 15.1 is new enough.
    SimulatedMac justNew({"--version", "15.1"});
    EXPECT_EQ(justNew.hushmark({"version"}).out, "1.2.2\n");
}

TEST(Dispatch, NoArgumentsInsideAnApplicationBundleOpenTheWindow) {
    testing_support::TempFolder folder("bundle");
    // The space and the apostrophe in the bundle's name make the path one that careless quoting or
    // splitting would break.
    const auto macos = folder.path() / "Hush Mark's.app" / "Contents" / "MacOS";
    std::filesystem::create_directories(macos);
    // Copied into Contents/MacOS, so the program that runs really lies inside a bundle. Its
    // library goes next to it, while the window module is left out: the checks below depend on its
    // absence.
    std::filesystem::copy_file(testing_support::hushmark(), macos / "Hushmark");
    std::filesystem::copy_file(testing_support::binaryFolder() / "libhushmark.so", macos / "libhushmark.so");
    testing_support::RunOptions options;
    options.env["HUSHMARK_MAC_ROOT"] = currentMac().root().string();
    // No window module in this bundle: the attempt to load it shows which road was taken.
    Outcome outcome = testing_support::run(macos / "Hushmark", {}, options);
    // Outside a bundle a call without arguments would go to the overview. Here it has to fail, and
    // the name of the module in the error proves that it failed while opening the window and not
    // for some other reason.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("hushmark-app.so"), std::string::npos) << outcome.err;
    // Being in a bundle matters only without arguments: with a word the same binary still works as
    // a command line tool.
    Outcome withWord = testing_support::run(macos / "Hushmark", {"version"}, options);
    EXPECT_EQ(withWord.out, "1.2.2\n");
}

TEST(Dispatch, KeepNamesAreSplitTrimmedAndDeduplicated) {
    using Names = std::set<std::string>;
    // Split at the commas this is " siri ", " " and "mail". Trimming leaves an empty middle piece,
    // which is dropped and not reported as a nameless feature.
    EXPECT_EQ(hushmark::featureNames(" siri , ,mail", false), (Names{"siri", "mail"}));
    EXPECT_EQ(hushmark::featureNames("siri,siri,,", false), (Names{"siri"}));
    // The three bytes in front are U+2003, the em space. Trimming that knew only ASCII would leave
    // them attached, and the name would match no feature.
    EXPECT_EQ(hushmark::featureNames("\xe2\x80\x83genmoji\t", false), (Names{"genmoji"}))
        << "Unicode spaces trim";
    // With false as second argument a line break is part of the name, so "siri\n" stays different
    // from "siri".
    EXPECT_EQ(hushmark::featureNames("siri\n,mail", false), (Names{"siri\n", "mail"}))
        << "off keeps line breaks";
    // With true, line breaks are trimmed like spaces. The middle piece is then empty and
    // disappears, which leaves two names of three pieces.
    EXPECT_EQ(hushmark::featureNames("siri\n,\n,mail", true), (Names{"siri", "mail"}));
}

TEST(Dispatch, Suggestions) {
    // A suggestion needs a command that is near enough. "of" is one edit away from "off" (a letter
    // added) and also from "on" (a letter replaced), so that row pins which of the two wins. The
    // empty word and "-y" are both two edits from "on", which is still near enough, while nullopt
    // marks words that are too far from all commands.
    const std::pair<const char*, std::optional<std::string>> table[] = {
        {"stauts", "status"},
        {"Status", "status"},
        {"of", "off"},
        {"-y", "on"},
        {"", "on"},
        {"xyzzy", std::nullopt},
        {"--dry-run", std::nullopt},
        {"tweak", "tweaks"},
        {"exprot", "export"},
        {"verison", "version"},
    };
    for (const auto& [word, suggestion] : table)
        EXPECT_EQ(hushmark::suggestCommand(word), suggestion) << word;
    // Without a suggestion the message stops after the quoted word, with no "Did you mean" and no
    // full stop.
    EXPECT_EQ(hushmark::unknownCommandMessage("xyzzy"), "unknown command \"xyzzy\"");
}

TEST(Dispatch, DistanceCountsUserPerceivedCharacters) {
    // Against an empty word the distance is the length of the other one, in both directions.
    EXPECT_EQ(hushmark::commandDistance("", "abc"), 3);
    EXPECT_EQ(hushmark::commandDistance("abc", ""), 3);
    // Three edits: k becomes s, e becomes i, and a g is added.
    EXPECT_EQ(hushmark::commandDistance("kitten", "sitting"), 3);
    // Counted in bytes this would be 2, one byte replaced and one removed, and accented typing
    // errors would seem farther from a command than they are.
    EXPECT_EQ(hushmark::commandDistance("st\xc3\xa4tus", "status"), 1)
        << "a two-byte letter is one character";
    EXPECT_EQ(hushmark::commandDistance("e\xcc\x81", "x"), 1)
        << "a letter with a combining mark is one character";
    // Eight bytes that form one character: it is replaced by one letter and the other letter is
    // added, which makes 2.
    EXPECT_EQ(hushmark::commandDistance("\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", "on"), 2)
        << "a flag is one character";
}

TEST(Dispatch, OutputThatCantBeWrittenIsToldOnceTheCommandDidItsWork) {
    const std::pair<Output, std::string> outputs[] = {
        {Output::full, "No space left on device"},
        // Closed: no file the program opens (the journal, a preference file) takes standard output's place.
        {Output::closed, "Bad file descriptor"},
    };
    // The apply comes last, so the four runs before it see an unchanged Mac and its results are
    // there to be checked after the loop.
    const std::vector<std::string> commands[] = {
        {"status"}, {"tweaks"}, {"tweaks", "--json"}, {"help"}, {"apply", "path-bar", "--yes"}};
    for (const auto& [output, reason] : outputs) {
        // A new Mac for each kind of output. With a shared one, the path bar set in the first
        // round would already be on in the second, and the checks below would prove nothing about
        // it.
        SimulatedMac mac({"--models", "none"});
        testing_support::RunOptions options;
        options.output = output;
        const std::string told = error("the output could not be written (" + reason + ")");
        for (const auto& arguments : commands) {
            Outcome outcome = mac.hushmark(arguments, options);
            EXPECT_EQ(outcome.status, 1) << arguments[0] << ", " << reason;
            // The lost output is the only complaint: status 1 here comes from the writing, not
            // from the command.
            EXPECT_EQ(outcome.err, told) << arguments[0];
        }
        // The apply changed the setting and journalled it all the same, each in a file of its own.
        const auto home = hushmark::platform::home(mac.root());
        const auto finder =
            hushmark::platform::Plist::read(home / "Library/Preferences/com.apple.finder.plist");
        // ASSERT, because the next line dereferences both the file's contents and the key.
        ASSERT_TRUE(finder && finder->find("ShowPathbar")) << reason;
        EXPECT_EQ(*finder->find("ShowPathbar")->boolean(), true);
        // The last argument turns exceptions off. A missing or damaged journal becomes a discarded
        // value without "entries", so the check below fails and prints it instead of the test
        // ending in an exception.
        const auto journal = nlohmann::json::parse(
            hushmark::platform::readFile(home / "Library/Application Support/Hushmark/journal.json")
                .value_or(""),
            nullptr, false);
        EXPECT_TRUE(journal.contains("entries") &&
                    journal["entries"].contains("pref:com.apple.finder:ShowPathbar"))
            << journal.dump();
        // A fatal error after output that could not be written: the error alone, which says why it stopped.
        const Outcome stopped = mac.hushmark({"undo", "path-bar"}, options);
        EXPECT_EQ(stopped.status, 1);
        EXPECT_EQ(stopped.err, error("run it in a terminal, or add --yes"));
    }

    // A reader that went away wanted no more: nothing is told and the status is the command's own.
    testing_support::RunOptions gone;
    // The case of a pipe whose reader has ended, as with "hushmark tweaks | head -1".
    gone.output = Output::readerGone;
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"status"}, {"tweaks"}, {"help"}}) {
        Outcome outcome = currentMac().hushmark(arguments, gone);
        EXPECT_EQ(outcome.status, 0) << arguments[0];
        EXPECT_EQ(outcome.err, "") << arguments[0];
    }
}

// Every message that quotes an argument shows it visible and short: no line break or escape sequence
// of an argument reaches the terminal, and no argument makes a line without end.
TEST(Dispatch, AnArgumentInAMessageCantForgeALineOrRunOn) {
    // One Mac serves all cases and both arguments, since each run is expected to be refused with
    // status 1.
    SimulatedMac mac({"--storage"});
    testing_support::TempFolder folder("arguments");
    testing_support::RunOptions options;
    // The relative names "x" and "missing/@" are resolved in this empty folder, so a wrongly
    // written export would show up in the check at the end.
    options.cwd = folder.path();
    const std::string ids = "siri, chatgpt, writing-tools, genmoji, image-playground, image-wand, mail, "
                            "safari-summaries, notes-summaries, visual-intelligence";
    const std::string iphone = "there is no iPhone feature called \"";
    // "@" stands for the argument.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        // Counted in characters without the final newline. A case may raise it when its own
        // wording is long.
        size_t longest = 200;
    } cases[] = {
        {{"status", "@"}, "unexpected argument "},
        {{"off", "@"}, "unknown option "},
        {{"apply", "-@"}, "unknown option -"},
        {{"@"}, "unknown command \""},
        {{"apply", "--preset", "@"}, "there is no preset called \""},
        {{"export", "x", "--for", "@"}, "unknown device \""},
        {{"background", "@"}, "unknown action \""},
        {{"background", "off", "@", "--yes"}, "there is no background item called \""},
        {{"apply", "@"}, "there is no tweak called \""},
        {{"undo", "@"}, "there is no tweak called \""},
        {{"export", "x", "@"}, "there is no tweak called \""},
        {{"off", "--keep", "@"}, "there is no feature called \""},
        // Its own wording, the ten names, takes 180 characters: the argument adds no more than others.
        {{"export", "x", "--for", "iphone", "--keep", "@"},
         iphone,
         hushmark::platform::characterCount("error: " + iphone + "\". Names: " + ids) + 81},
        {{"clean", "@", "--yes"}, "\""},
        {{"export", "missing/@"}, "could not write missing/"},
    };
    // Begins with a real tweak name, then tries to start a new line that looks like a success
    // message, then to clear the screen with an escape sequence.
    const std::string forged = "path-bar\n\xe2\x9c\x93 Settings changed\x1b[2J";
    const std::string arguments[] = {std::string(131'000, 'a'), forged};
    for (const auto& argument : arguments) {
        for (const auto& c : cases) {
            std::vector<std::string> words;
            // A copy, not a reference: the table keeps its "@" for the second argument.
            for (auto word : c.arguments) {
                if (auto at = word.find('@'); at != std::string::npos) word.replace(at, 1, argument);
                words.push_back(word);
            }
            // Built from the template and not from the words that were run, so a failure doesn't
            // print the argument of 131,000 letters.
            const std::string shown = c.arguments.front() + " " + c.arguments.back();
            Outcome outcome = mac.hushmark(words, options);
            EXPECT_EQ(outcome.status, 1) << shown;
            // Only the start is compared, as the rest depends on the argument. The failure text is
            // cut for the same reason.
            EXPECT_TRUE(outcome.err.starts_with("error: " + c.message))
                << shown << ": " << outcome.err.substr(0, 300);
            // One line, with nothing of the terminal's control in it.
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << shown;
            EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << shown;
            // One is taken off for the newline that ends the message.
            EXPECT_LE(hushmark::platform::characterCount(outcome.err) - 1, c.longest) << shown;
            EXPECT_FALSE(contains(outcome.out, "\n\xe2\x9c\x93 Settings changed")) << shown;
            // The line break and the escape byte must appear as the visible texts \x0a and \x1b,
            // while the check mark is printable and stays. The long argument must be cut to at
            // most 80 letters followed by an ellipsis, 81 characters together, which is the number
            // added to the limit of the iPhone case.
            if (argument == forged)
                EXPECT_TRUE(contains(outcome.err, "path-bar\\x0a\xe2\x9c\x93 Settings changed\\x1b[2J"))
                    << shown;
            else
                EXPECT_TRUE(contains(outcome.err, "aaaa\xe2\x80\xa6") &&
                            !contains(outcome.err, std::string(81, 'a')))
                    << shown;
        }
    }
    // Catches a "missing" folder created on the way to a failed write as well as a finished file.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no export was written";
}
