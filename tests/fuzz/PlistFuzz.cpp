// The property-list reader on any bytes: XML or binary, whatever their content. What it reads is
// written back in both formats and read again, as the program does with preference files it changes;
// a dictionary with one key set, written as the preference store writes it, must give every other
// value back bit for bit.
#include "Exact.hpp"
#include "Target.hpp"
#include "core/Prefs.hpp"
#include "platform/Plist.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using hushmark::platform::Plist;

namespace {

void expectEveryOtherValueKept(const Plist& read) {
    Plist changed = read;
    (*changed.dictionary())["example.hushmark.fuzz"] = true;
    // Whatever the reader takes in, the store must be able to write back.
    const auto bytes = changed.serialize(Plist::Format::binary);
    if (!bytes) std::abort();
    const auto back = Plist::parse(*bytes);
    if (!back || !testing_support::identical(*back, changed)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = Plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    (void)hushmark::PlistValue::from(value);
    for (const auto format : {Plist::Format::xml, Plist::Format::binary})
        if (const auto bytes = value->serialize(format)) (void)Plist::parse(*bytes);
    if (value->dictionary() != nullptr) expectEveryOtherValueKept(*value);
    return 0;
}
