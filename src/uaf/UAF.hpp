// The bridge to Apple's private asset framework: six plain functions under fixed names. A missing
// framework, class or method is never fatal; each function reports it its own way.
#pragma once

#include "platform/Error.hpp"
#include "platform/Plist.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {

/// Whether the framework's library is loaded.
bool UAFLoad();

/// The set's auto asset type, or nothing.
std::optional<std::string> UAFAssetType(const std::string& set);

/// The set's downloaded bytes, -1 when unknown.
std::int64_t UAFDownloadedBytes(const std::string& set, std::optional<hushmark::platform::Error>* error);

/// The asset inventory as a dictionary, or nothing.
std::optional<hushmark::platform::Plist> UAFInformation(std::optional<hushmark::platform::Error>* error);

/// Whether the error is a refused or broken connection.
bool UAFRefusedConnection(const std::optional<hushmark::platform::Error>& error);

/// Asks the asset service to reset the sets; the outcome arrives through the completion, at most once.
void UAFResetAssetSets(const std::vector<std::string>& sets,
                       std::function<void(std::optional<hushmark::platform::Error>)> completion);
}
