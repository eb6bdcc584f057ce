// The property-list reader on any bytes: XML or binary, whatever their content. What it reads is
// written back in both formats and read again, as the program does with preference files it changes.
#include "core/Prefs.hpp"
#include "platform/Plist.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

using hushmark::platform::Plist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto value = Plist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    (void)hushmark::PlistValue::from(value);
    for (const auto format : {Plist::Format::xml, Plist::Format::binary})
        if (const auto bytes = value->serialize(format)) (void)Plist::parse(*bytes);
    return 0;
}
