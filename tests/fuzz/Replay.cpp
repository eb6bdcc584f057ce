// Runs a fuzz target over saved inputs without libFuzzer, so every build replays the seed and crash
// corpora: each argument is a file or a folder of files (names starting with "." are skipped).
#include "Target.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The inputs an argument names, in name order so a failure is easy to find again.
bool collect(const fs::path& place, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(place, error)) {
        inputs.push_back(place);
        return true;
    }
    if (!fs::is_directory(place, error)) {
        std::fprintf(stderr, "%s: no such file or folder\n", place.c_str());
        return false;
    }
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(place))
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int at = 1; at < argc; ++at)
        if (!collect(argv[at], inputs)) return 2;
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    for (const auto& input : inputs) {
        std::ifstream stream(input, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        if (!stream.good() && !stream.eof()) {
            std::fprintf(stderr, "%s: can't be read\n", input.c_str());
            return 2;
        }
        // Printed first, so the input that crashes is the last one named.
        std::fprintf(stderr, "%s\n", input.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
