// The journal's lock for one step of a test, as every step that changes the journal takes it.
#pragma once

#include "core/EngineJournal.hpp"

namespace testing_support {

/// What a step that changes the journal takes, held until the end of the statement that passes it on:
/// `Engine::runLocal(heldJournal(), plan)`.
inline const hushmark::Engine::HeldJournal&
heldJournal(const hushmark::Engine::JournalLock& lock = hushmark::Engine::JournalLock()) {
    return *lock.held();
}

} // namespace testing_support
