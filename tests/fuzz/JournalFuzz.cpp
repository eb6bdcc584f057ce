// The journal file, whatever it holds: it is refused as a whole or read, and what is read is written
// back and reads again to the same file, so a save never loses what undo recorded.
#include "Target.hpp"
#include "core/EngineJournal.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using hushmark::Engine::Journal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto journal = Journal::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!journal) return 0;
    for (const auto& [key, entry] : journal->entries) (void)Journal::recordable(key, entry);
    const std::string first = journal->encode();
    const auto again = Journal::decode(first);
    if (!again) {
        std::fprintf(stderr, "the journal's own file doesn't read back:\n%s\n", first.c_str());
        std::abort();
    }
    if (again->encode() != first) {
        std::fprintf(stderr, "the journal changes when saved again:\n%s\n", first.c_str());
        std::abort();
    }
    return 0;
}
