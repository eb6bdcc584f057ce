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

} // namespace

void journalChecks(Runner& runner) {
    for (int load = 0; load < 2; ++load) {
        platform::writeFileAtomically(Engine::journalURL(), "garbage");
        Engine::loadJournal();
    }
    runner.check(countAside(Engine::folder()) == 2 && !Engine::journalBlocked(),
                 "unreadable journals are each kept aside under their own name");

    // The superuser can write into a read-only folder, so the case can't be made as root.
    if (::getuid() == 0) return;
    platform::writeFileAtomically(Engine::journalURL(), "garbage");
    std::error_code ignored;
    fs::permissions(Engine::folder(), fs::perms(0555), fs::perm_options::replace, ignored);
    Engine::loadJournal();
    Engine::save(Engine::Journal{});
    const auto blocked = Engine::journalBlocked();
    const auto bytes = platform::readFile(Engine::journalURL());
    const auto problems = blocked && bytes == "garbage" ? Engine::runLocal(Plan{}) : Engine::Problems{};
    runner.check(blocked && bytes == "garbage" && problems.size() == 1 && problems.front() == *blocked,
                 "a journal that can't be moved aside is never overwritten and blocks changes");
    fs::permissions(Engine::folder(), fs::perms(0755), fs::perm_options::replace, ignored);
}

} // namespace hushmark::selftest
