#include "core/Engine.hpp"
#include "platform/Files.hpp"
#include "selftest/Families.hpp"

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
}

} // namespace hushmark::selftest
