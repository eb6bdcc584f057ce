/*
 * Builds one simulated Mac per process and writes input files into it. The first scratchMac() call
 * makes a uniquely named folder, points the platform layer at it and only then asks platform::path
 * and platform::home where to write; later calls return the same folder.
 */
#include "ScratchMac.hpp"

#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace hushmark::fuzz {

namespace fs = std::filesystem;

namespace {

fs::path made;

void removeMade() {
    std::error_code ignored;
    fs::remove_all(made, ignored);
}

} // namespace

const fs::path& scratchMac() {
    if (!made.empty()) return made;
    const fs::path base = platform::temporaryFolder().value_or(fs::temp_directory_path());
    std::string pattern = (base / "hushmark-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    made = fs::canonical(pattern);
    // Registered once `made` is constructed, so at exit the handler runs before the destructor of
    // `made` and still finds the path.
    std::atexit(removeMade);
    platform::useMac(made);

    const platform::Plist version(platform::Plist::Dictionary{{"ProductVersion", "26.2"}});
    const auto bytes = version.serialize(platform::Plist::Format::xml).value_or("");
    put(platform::path("/System/Library/CoreServices/SystemVersion.plist"),
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    fs::create_directories(platform::home() / "Library" / "Preferences");
    return made;
}

void put(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    // A folder that can't be made isn't reported here: the open below then fails, the stream turns
    // bad and the process aborts.
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream) {
        std::fprintf(stderr, "%s: can't be written\n", file.c_str());
        std::abort();
    }
}

} // namespace hushmark::fuzz
