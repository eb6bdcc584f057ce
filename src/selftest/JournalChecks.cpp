#include "core/Engine.hpp"
#include "platform/Files.hpp"
#include "selftest/Families.hpp"

#include <unistd.h>

namespace hushmark::selftest {

namespace fs = std::filesystem;

namespace {

size_t countAside(const fs::path& folder) {
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().string().starts_with("journal-unreadable-")) ++count;
    return error ? 0 : count;
}

void setMode(const fs::path& folder, int mode) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms(mode), fs::perm_options::replace, ignored);
}

} // namespace

void journalChecks(Runner& runner, const JournalSave& save) {
    const JournalSave saveJournal =
        save ? save : [](const Engine::Journal& journal) { Engine::save(journal); };

    // The bad test journals make the core warn, as it must for a real one: the checks keep that quiet.
    runner.checkQuietly(
        [] {
            for (int load = 0; load < 2; ++load) {
                platform::writeFileAtomically(Engine::journalURL(), "garbage");
                Engine::loadJournal();
            }
            return countAside(Engine::folder()) == 2 && !Engine::journalBlocked();
        },
        "unreadable journals are each kept aside under their own name");

    // The superuser can write into a read-only folder, so the case can't be made as root.
    if (::getuid() == 0) return;
    runner.checkQuietly(
        [&] {
            const fs::path folder = Engine::folder();
            platform::writeFileAtomically(Engine::journalURL(), "garbage");
            setMode(folder, 0555);
            Engine::loadJournal();
            // The save meets a writable folder: only the blocked state can keep it from the bad file.
            setMode(folder, 0755);
            saveJournal(Engine::Journal{});
            const auto blocked = Engine::journalBlocked();
            const auto bytes = platform::readFile(Engine::journalURL());
            setMode(folder, 0555);
            const auto problems = blocked && bytes == "garbage"
                                      ? Engine::runLocal(*Engine::JournalLock().held(), Plan{})
                                      : Engine::Problems{};
            setMode(folder, 0755);
            return blocked && bytes == "garbage" && problems.size() == 1 && problems.front() == *blocked;
        },
        "a journal that can't be moved aside is never overwritten and blocks changes");
}

} // namespace hushmark::selftest
