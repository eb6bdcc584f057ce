#include "uaf/UAF.hpp"

#include "platform/AssetService.hpp"
#include "platform/Json.hpp"

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

namespace {

using hushmark::platform::Error;
using hushmark::platform::Plist;
namespace assets = hushmark::platform::assets;
using Completion = std::function<void(std::optional<Error>)>;

Error bridgeError(const std::string& text) {
    return Error::described("hushmark", 1, text);
}

// Far deeper than any inventory; an answer nested deeper is refused instead of being converted on
// the stack.
constexpr int deepestJson = 256;

// JSON of an inventory text as a property-list value; nothing when it is nested too deep.
std::optional<Plist> fromJson(const nlohmann::json& value, int depth = 0) {
    if (depth > deepestJson) return std::nullopt;
    if (value.is_boolean()) return Plist(value.get<bool>());
    if (value.is_number_integer())
        if (auto number = hushmark::platform::integral(value)) return Plist(*number);
    if (value.is_number()) return Plist(value.get<double>());
    if (value.is_string()) return Plist(value.get<std::string>());
    if (value.is_array()) {
        Plist::Array items;
        for (const auto& item : value) {
            auto converted = fromJson(item, depth + 1);
            if (!converted) return std::nullopt;
            items.push_back(std::move(*converted));
        }
        return Plist(std::move(items));
    }
    Plist::Dictionary entries;
    if (value.is_object())
        for (const auto& [key, item] : value.items()) {
            auto converted = fromJson(item, depth + 1);
            if (!converted) return std::nullopt;
            entries.emplace(key, std::move(*converted));
        }
    return Plist(std::move(entries));
}

// One attempt's state, shared by the reply and the connection's error handler, so whichever
// arrives later (even after the caller stopped waiting) touches nothing freed.
struct Attempt {
    std::mutex lock; // the lock on the connection
    bool finished = false;
    std::shared_ptr<assets::Connection> connection;
    Completion completion;

    void finish(std::optional<Error> result) {
        {
            std::lock_guard guard(lock);
            if (finished) return;
            finished = true;
        }
        connection->invalidate();
        completion(std::move(result));
    }
};

void reset(const std::string& service, const std::vector<std::string>& sets, Completion completion) {
    auto framework = assets::framework();
    if (!framework || !framework->connect) {
        completion(bridgeError("asset service interface unavailable"));
        return;
    }
    auto attempt = std::make_shared<Attempt>();
    attempt->completion = std::move(completion);
    attempt->connection = framework->connect(service);
    attempt->connection->resume();
    if (!framework->acceptsOperations) {
        attempt->finish(bridgeError("asset service does not accept operations"));
        return;
    }
    Plist::Array names;
    for (const auto& set : sets) names.emplace_back(set);
    const Plist request = Plist::Dictionary{{"Operation", "ResetAssetSets"}, {"AssetSets", std::move(names)}};
    attempt->connection->send(
        request, [attempt](std::optional<Error> error) { attempt->finish(std::move(error)); },
        [attempt](Error error) { attempt->finish(std::move(error)); });
}

} // namespace

extern "C" {

bool UAFLoad() {
    return assets::load();
}

std::optional<std::string> UAFAssetType(const std::string& set) {
    auto framework = assets::framework();
    if (!framework || !framework->autoAssetType) return std::nullopt;
    return framework->autoAssetType(set);
}

std::int64_t UAFDownloadedBytes(const std::string& set, std::optional<Error>* error) {
    auto framework = assets::framework();
    if (!framework || !framework->downloadedBytes) {
        if (error != nullptr) *error = bridgeError("asset status interface unavailable");
        return -1;
    }
    std::optional<Error> ignored;
    return framework->downloadedBytes(set, error != nullptr ? *error : ignored).value_or(-1);
}

std::optional<Plist> UAFInformation(std::optional<Error>* error) {
    auto framework = assets::framework();
    if (!framework || !framework->information) {
        if (error != nullptr) *error = bridgeError("asset inventory interface unavailable");
        return std::nullopt;
    }
    std::optional<Error> local;
    std::optional<Error>& slot = error != nullptr ? *error : local;
    auto result = framework->information(slot);
    if (result && result->text()) {
        auto parsed = nlohmann::json::parse(*result->text(), nullptr, false);
        if (parsed.is_discarded()) {
            slot = Error::described(
                hushmark::platform::cocoaErrorDomain, 3840,
                "The data couldn\xe2\x80\x99t be read because it isn\xe2\x80\x99t in the correct "
                "format.");
            return std::nullopt;
        }
        // Only an object can be an inventory: null, a number or a text is no answer (null would
        // otherwise read as an empty one, every size a known 0).
        result = parsed.is_object() ? fromJson(parsed) : std::nullopt;
    }
    if (result && result->dictionary()) return result;
    if (!slot) slot = bridgeError("asset inventory has an unexpected shape");
    return std::nullopt;
}

bool UAFRefusedConnection(const std::optional<Error>& error) {
    return error && error->domain == hushmark::platform::cocoaErrorDomain &&
           (error->code == 4097 || error->code == 4099);
}

void UAFResetAssetSets(const std::vector<std::string>& sets,
                       std::function<void(std::optional<Error>)> completion) {
    if (sets.empty()) {
        completion(bridgeError("refusing to reset an empty list of asset sets"));
        return;
    }
    // A refused first service gets exactly one more try, on the other service, with the caller's own
    // completion, so there is never a third.
    auto names = std::make_shared<const std::vector<std::string>>(sets);
    reset("com.apple.siri.uaf.subscription.service", *names,
          [names, completion = std::move(completion)](std::optional<Error> result) {
              if (UAFRefusedConnection(result))
                  reset("com.apple.siri.uaf.service", *names, completion);
              else
                  completion(std::move(result));
          });
}
}
