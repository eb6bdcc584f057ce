// Apple's private asset framework and the asset service behind it, as the bridge reaches them.
//
// A member left empty is a class or method the framework doesn't have. On the simulated Mac the
// framework is there when its library file is, and the service answers from the Mac's model folders
// and from ".macsim/assets.plist":
//   "inventory"  "unavailable" to make the inventory request fail
//   "refuse"     "first" or "both": services that refuse the connection
//   "sets"       name -> { "assetType": text (absent: this macOS doesn't know the set),
//                          "size": integer or "unknown" (what the service reports, whatever the files),
//                          "locked": tries that find the set in use (-1: for good),
//                          "error": { "domain", "code", "description" } for every reset,
//                          "unanswered": true to leave resets without an answer }
// Every request is appended to ".macsim/asset-requests.log", one line each.
#pragma once

#include "platform/Error.hpp"
#include "platform/Plist.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hushmark::platform::assets {

inline const std::string frameworkPath =
    "/System/Library/PrivateFrameworks/UnifiedAssetFramework.framework/UnifiedAssetFramework";
inline const std::string configFile = "/.macsim/assets.plist";
inline const std::string requestLog = "/.macsim/asset-requests.log";

using Reply = std::function<void(std::optional<Error>)>;

/// One connection to a named service.
class Connection {
public:
    virtual ~Connection() = default;
    virtual void resume() = 0;
    virtual void invalidate() = 0;
    /// Sends a request; exactly one of `reply` and `failed` is called later, from another thread, or
    /// neither when the service never answers.
    virtual void send(const Plist& request, Reply reply, std::function<void(Error)> failed) = 0;
};

struct Framework {
    /// The set's auto asset type; nothing when the configuration knows no such set.
    std::function<std::optional<std::string>(const std::string& set)> autoAssetType;
    /// The downloaded bytes in the set's latest status; nothing when there is no status.
    std::function<std::optional<std::int64_t>(const std::string& set, std::optional<Error>& error)>
        downloadedBytes;
    /// The asset inventory: a dictionary, a JSON text, or nothing with an error.
    std::function<std::optional<Plist>(std::optional<Error>& error)> information;
    /// The remote-object interface of the service; empty without one.
    std::function<std::shared_ptr<Connection>(const std::string& service)> connect;
    /// Whether that interface's protocol has the operation request.
    bool acceptsOperations = true;
};

/// Opens the framework's library: whether it is there.
bool load();

/// The framework once loaded, else nothing (its classes can't be found before).
std::shared_ptr<const Framework> framework();

/// Replaces the framework (tests); nothing goes back to the Mac's own.
void replace(std::shared_ptr<const Framework> framework);

} // namespace hushmark::platform::assets
