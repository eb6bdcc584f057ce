// The window, offscreen, each time on a fresh simulated Mac: its start against a bare Qt main
// window's, on a Mac as macsim lays it out and on a large one, started in alternation so all see the
// same machine load; the processor time it takes while the guide pulses; the start with each start-up
// trick left out; the long pages of a Mac with thousands of background items and records.
#include "Timing.hpp"
#include "core/BackgroundItems.hpp"
#include "core/Engine.hpp"
#include "core/Prefs.hpp"
#include "core/Tweaks.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

// The large Mac: every preference domain a tweak reads holds this many more keys, and the journal
// this many records.
constexpr int extraKeys = 2000;
constexpr int journalRecords = 5000;

const char* const usage =
    "bench_window [starts]         from the start of the process to the main window's first frame,\n"
    "                              against a bare Qt window's, on the Mac macsim lays out and on one\n"
    "                              with 2,000 more keys in every domain a tweak reads and 5,000 records\n"
    "                              in the journal (20 starts); goal: at most 1.5x on both\n"
    "bench_window pulse [runs]     per cent of a core the window takes while the guide to System\n"
    "                              Settings pulses (3 runs); goal: at most 5 %\n"
    "bench_window tricks [large] [starts]\n"
    "                              the first frame with every start-up trick, and without each (20),\n"
    "                              on the Mac macsim lays out or on the large one\n"
    "bench_window pages [runs]     on a Mac with 5,000 background items and as many records: the\n"
    "                              background items page, a switch there, the Undo page and the way\n"
    "                              back, each until shown and the longest stall of the event loop;\n"
    "                              the memory before and after them, and Quit from the full long\n"
    "                              page (3 runs); goals: shown in at most 200 ms, no stall over\n"
    "                              100 ms, the memory back within 10 %, Quit within 1000 ms\n";

// Adds the large Mac's keys to every domain a tweak reads, this host's copy too where a tweak reads
// that, and fills its journal.
void enlarge(const fs::path& mac) {
    platform::useMac(mac);
    const fs::path preferences = platform::home() / "Library" / "Preferences";
    std::string host;
    std::getline(std::ifstream(mac / ".macsim" / "host-uuid"), host);
    std::set<fs::path> files;
    for (const auto& tweak : Tweaks::all())
        for (const auto& change : tweak.changes)
            if (const auto* pref = std::get_if<change::Pref>(&change)) {
                const std::string domain = Prefs::platformDomain(pref->domain);
                files.insert(pref->currentHost ? preferences / "ByHost" / (domain + "." + host + ".plist")
                                               : preferences / (domain + ".plist"));
            }
    for (const auto& file : files) {
        platform::Plist domain = platform::Plist::read(file).value_or(platform::Plist());
        auto* values = domain.dictionary();
        if (values == nullptr) std::exit(1);
        for (int key = 0; key < extraKeys; ++key)
            values->emplace("BenchKey" + std::to_string(key), "value " + std::to_string(key));
        std::ofstream(file, std::ios::binary) << domain.serialize(platform::Plist::Format::binary).value();
    }
    Engine::Journal journal;
    const auto now = std::chrono::system_clock::now();
    const std::string tweak = Tweaks::all().front().id;
    for (int record = 0; record < journalRecords; ++record)
        journal.entries["pref:com.example.bench:Key" + std::to_string(record)] = {tweak, now, {}};
    if (!Engine::save(journal)) std::exit(1);
    platform::useMac(std::nullopt);
}

// A program started with its output read until it says a line.
struct Started {
    pid_t child = 0;
    int output = -1;
    double milliseconds = -1; ///< until it said the line; -1 when it never did
    std::string said;         ///< what it said until then
};

// Starts the program and reads its output until it says `line` (30 seconds at most).
Started startUntil(const fs::path& program, std::vector<std::string> arguments, const std::string& line) {
    int pipe[2];
    if (::pipe(pipe) != 0) std::exit(1);
    const std::string name = program.string();
    auto argv = bench::argumentsOf(name, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    Started started;
    if (posix_spawn(&started.child, name.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
    bench::running = started.child;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    started.output = pipe[0];

    std::string& said = started.said;
    for (;;) {
        pollfd ready{pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, 60000) <= 0) break;
        char buffer[256];
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0) break;
        said.append(buffer, static_cast<size_t>(count));
        if (said.find(line + "\n") != std::string::npos) {
            started.milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    if (started.milliseconds < 0) {
        ::kill(started.child, SIGKILL);
        waitpid(started.child, nullptr, 0);
        bench::running = 0;
        std::fprintf(stderr, "%s never said \"%s\"\n", name.c_str(), line.c_str());
        std::exit(1);
    }
    return started;
}

// Ends the program with a termination request, as a user's Quit would.
void end(const Started& started) {
    ::kill(started.child, SIGTERM);
    int status = 0;
    waitpid(started.child, &status, 0);
    bench::running = 0;
    ::close(started.output);
}

// Milliseconds until the program says it painted its first frame; it then quits.
double firstFrame(const fs::path& program, std::vector<std::string> arguments) {
    const Started started = startUntil(program, std::move(arguments), "first frame");
    ::close(started.output);
    waitpid(started.child, nullptr, 0);
    bench::running = 0;
    return started.milliseconds;
}

// The processor time the process has used so far, user and system, in seconds.
double cpuSeconds(pid_t child) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(child) + "/stat").c_str(), "r");
    if (stat == nullptr) std::exit(1);
    char text[4096] = {};
    const size_t read = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // Fields 14 and 15, counted after the name in parentheses (which may hold blanks).
    const char* after = std::strrchr(text, ')');
    if (read == 0 || after == nullptr) std::exit(1);
    unsigned long user = 0, system = 0;
    if (std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        std::exit(1);
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Per cent of one core that `hushmark app` uses while the guide pulses at `where`, over `seconds`.
double pulse(const fs::path& bin, const fs::path& mac, const std::string& where, double seconds) {
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    setenv("HUSHMARK_GUIDE", where.c_str(), 1);
    const Started started = startUntil(bin / "hushmark", {"app"}, "guide shown");
    unsetenv("HUSHMARK_GUIDE");
    // The loads that follow the first frame settle first.
    ::usleep(1000 * 1000);
    const double before = cpuSeconds(started.child);
    const auto start = std::chrono::steady_clock::now();
    ::usleep(static_cast<useconds_t>(seconds * 1e6));
    const double used = cpuSeconds(started.child) - before;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    end(started);
    return 100 * used / elapsed;
}

// The window while the guide pulses, on the welcome sheet's second page and in a run waiting for the
// profile's approval: the median per cent of a core of each, and the larger of the two.
int pulses(const fs::path& bin, const fs::path& folder, int runs) {
    double worst = 0;
    for (const std::string where : {"welcome", "approval"}) {
        std::vector<double> shares;
        for (int i = 0; i < runs; ++i) {
            const fs::path mac = folder / (where + std::to_string(i));
            // No --auto: the approval waits for a user who never comes.
            bench::runOnce((bin / "macsim").string(), {"init", mac.string()});
            shares.push_back(pulse(bin, mac, where, 3));
            fs::remove_all(mac);
        }
        const double share = bench::median(shares);
        std::printf("guide pulsing (%s)%*s %.1f %% of a core\n", where.c_str(),
                    static_cast<int>(10 - where.size()), "", share);
        worst = std::max(worst, share);
    }
    std::printf("cpu: %.1f\n", worst);
    return 0;
}

// The first frame of `hushmark app` with each set of start-up tricks left out (HUSHMARK_WITHOUT),
// the sets started one after another in each round, so a round's starts see the same load. For each
// set left out: its median, and its cost in a round against that round's start with every trick, as
// the median of those costs and the 95 % interval of that median (from the costs' order, which
// assumes nothing of their spread). A trick earns its place when the interval lies above nothing.
int tricks(const fs::path& bin, const fs::path& folder, int starts, bool large) {
    const std::vector<std::string> leftOut{"", "heap", "fonts", "read", "heap,fonts,read"};
    std::vector<std::vector<double>> frames(leftOut.size());
    for (int i = -2; i < starts; ++i) { // two rounds warm the page cache
        // Each round starts at another set, so no set always follows the same one.
        for (size_t turn = 0; turn < leftOut.size(); ++turn) {
            const size_t set = (turn + static_cast<size_t>(i + 2)) % leftOut.size();
            const fs::path mac = folder / ("Mac" + std::to_string(set));
            bench::runOnce((bin / "macsim").string(), {"init", mac.string()});
            if (large) enlarge(mac);
            setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
            setenv("HUSHMARK_WITHOUT", leftOut[set].c_str(), 1);
            const double milliseconds = firstFrame(bin / "hushmark", {"app"});
            if (i >= 0) frames[set].push_back(milliseconds);
            fs::remove_all(mac);
        }
    }
    unsetenv("HUSHMARK_WITHOUT");
    // The ranks that bound the median of n values with 95 % confidence: n/2 -+ 1.96 sqrt(n)/2.
    const auto interval = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const double n = static_cast<double>(values.size()), reach = 0.98 * std::sqrt(n);
        const auto rank = [&](double at) { return values[static_cast<size_t>(std::clamp(at, 0.0, n - 1))]; };
        return std::pair{rank(std::floor(n / 2 - reach)), rank(std::ceil(n / 2 + reach) - 1)};
    };
    std::printf("every trick           first frame %.1f ms\n", bench::median(frames[0]));
    for (size_t set = 1; set < leftOut.size(); ++set) {
        std::vector<double> costs;
        for (size_t round = 0; round < frames[set].size(); ++round)
            costs.push_back(frames[set][round] - frames[0][round]);
        const auto [low, high] = interval(costs);
        std::printf("without %-13s first frame %.1f ms, cost %+.1f ms (95 %% interval %+.1f to %+.1f ms)\n",
                    leftOut[set].c_str(), bench::median(frames[set]), bench::median(costs), low, high);
    }
    return 0;
}

// The figures of one line the window says in its page-timing mode, "what: shown in N ms, longest
// stall N ms, N MB in use".
struct PageLine {
    double shown = -1, stall = -1, megabytes = -1;
};

// The window's long pages, each run on the same Mac, started afresh (see the usage).
int pages(const fs::path& bin, const fs::path& folder, int runs) {
    const fs::path mac = folder / "Mac";
    bench::runOnce((bin / "macsim").string(),
                   {"init", mac.string(), "--models", "none", "--background-items", "5000"});
    // A record for each item, as if each had been switched off once.
    platform::useMac(mac);
    const auto items = BackgroundItems::scan();
    Engine::Journal journal;
    for (const auto& item : items)
        journal.entries[item.id()] = {item.id(), std::chrono::system_clock::now(),
                                      Engine::previous::Background{false}};
    if (!Engine::save(journal)) {
        std::fprintf(stderr, "the journal could not be written\n");
        return 1;
    }
    std::printf("%zu background items, %zu records\n", items.size(), journal.entries.size());
    std::fflush(stdout);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    setenv("HUSHMARK_PAGES", "1", 1);

    const std::vector<std::string> steps{"background items page", "background item switched", "undo page",
                                         "back to the overview"};
    std::map<std::string, std::vector<PageLine>> figures;
    std::vector<double> before, after, quits, made;
    for (int i = 0; i < runs; ++i) {
        const Started started = startUntil(bin / "hushmark", {"app"}, "pages done");
        const auto start = std::chrono::steady_clock::now();
        ::kill(started.child, SIGTERM);
        waitpid(started.child, nullptr, 0);
        quits.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        bench::running = 0;
        ::close(started.output);
        for (const auto& step : steps) {
            const auto at = started.said.find(step + ": ");
            PageLine line;
            if (at == std::string::npos || std::sscanf(started.said.c_str() + at + step.size(),
                                                       ": shown in %lf ms, longest stall %lf ms, %lf MB",
                                                       &line.shown, &line.stall, &line.megabytes) != 3) {
                std::fprintf(stderr, "the window never said \"%s\"\n", step.c_str());
                return 1;
            }
            figures[step].push_back(line);
        }
        double was = 0, is = 0, all = 0;
        const auto memory = started.said.find("memory: ");
        const auto rows = started.said.find("every row made in ");
        if (memory == std::string::npos || rows == std::string::npos ||
            std::sscanf(started.said.c_str() + memory, "memory: %lf MB before the pages, %lf MB", &was,
                        &is) != 2 ||
            std::sscanf(started.said.c_str() + rows, "every row made in %lf", &all) != 1) {
            std::fprintf(stderr, "the window never said its memory\n");
            return 1;
        }
        before.push_back(was);
        after.push_back(is);
        made.push_back(all);
    }
    double shown = 0, stall = 0;
    for (const auto& step : steps) {
        std::vector<double> shownTimes, stalls, megabytes;
        for (const auto& line : figures[step]) {
            shownTimes.push_back(line.shown);
            stalls.push_back(line.stall);
            megabytes.push_back(line.megabytes);
        }
        const double s = bench::median(shownTimes), t = bench::median(stalls);
        std::printf("%-26s shown in %4.0f ms, longest stall %4.0f ms, %4.0f MB in use\n", step.c_str(), s, t,
                    bench::median(megabytes));
        shown = std::max(shown, s);
        stall = std::max(stall, t);
    }
    const double was = bench::median(before), is = bench::median(after);
    std::printf("every row of the long page made in %.0f ms\n", bench::median(made));
    std::printf("memory: %.0f MB before the pages, %.0f MB after them\n", was, is);
    std::printf("shown: %.0f\nstall: %.0f\nmemory back: %.2f\nquit: %.0f\n", shown, stall, is / was,
                bench::median(quits));
    std::printf("goals: shown in at most 200 ms, no stall over 100 ms, memory back within 1.10x, Quit "
                "within 1000 ms\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    auto words = bench::arguments(argc, argv, usage);
    const std::string mode =
        !words.empty() && (words.front() == "pulse" || words.front() == "tricks" || words.front() == "pages")
            ? words.front()
            : "";
    if (!mode.empty()) words.erase(words.begin());
    const bool large = mode == "tricks" && !words.empty() && words.front() == "large";
    if (large) words.erase(words.begin());
    if (words.size() > 1) bench::usage(usage, 2);
    const int runs = !words.empty()                       ? bench::count(words[0].c_str(), usage)
                     : mode == "pulse" || mode == "pages" ? 3
                                                          : 20;
    const fs::path bin = HUSHMARK_BINARY_DIR;
    const fs::path& folder = bench::scratch();
    // A screen of a common size: the offscreen platform's own is smaller than the window.
    const fs::path screens = folder / "screens.json";
    std::ofstream(screens)
        << R"({"screens": [{"name": "Main", "x": 0, "y": 0, "width": 1440, "height": 900}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    if (mode == "pulse") return pulses(bin, folder, runs);
    if (mode == "pages") return pages(bin, folder, runs);
    setenv("HUSHMARK_FIRST_FRAME", "1", 1);
    if (mode == "tricks") return tricks(bin, folder, runs, large);

    std::vector<double> app, enlargedApp, bare;
    const auto start = [&](bool enlarged) {
        const fs::path mac = folder / "Mac";
        bench::runOnce((bin / "macsim").string(), {"init", mac.string()});
        if (enlarged) enlarge(mac);
        setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
        const double milliseconds = firstFrame(bin / "hushmark", {"app"});
        fs::remove_all(mac);
        return milliseconds;
    };
    for (int i = -2; i < runs; ++i) { // two rounds warm the page cache
        const double hushmark = start(false);
        const double plain = firstFrame(bin / "bare_window", {});
        const double enlarged = start(true);
        if (i >= 0) {
            app.push_back(hushmark);
            bare.push_back(plain);
            enlargedApp.push_back(enlarged);
        }
    }
    const double x = bench::median(app), l = bench::median(enlargedApp), y = bench::median(bare);
    std::printf("hushmark app       first frame %.0f ms\n"
                "  on a large Mac   first frame %.0f ms\n"
                "bare Qt window     first frame %.0f ms\n"
                "ratio: %.2f\nratio on the large Mac: %.2f\n",
                x, l, y, x / y, l / y);
    std::printf("goal: at most 1.5x on both\n");
    return 0;
}
