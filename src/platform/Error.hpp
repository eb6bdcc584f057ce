// The platform's error value: a domain, a code and user information.
#pragma once

#include "platform/Plist.hpp"

#include <cstdint>
#include <string>

namespace hushmark::platform {

inline const std::string cocoaErrorDomain = "NSCocoaErrorDomain";
inline const std::string urlErrorDomain = "NSURLErrorDomain";
inline const std::string localizedDescriptionKey = "NSLocalizedDescription";

struct Error {
    std::string domain;
    std::int64_t code = 0;
    Plist::Dictionary userInfo;

    /// The text under the localised-description key, else the platform's default sentence.
    std::string localizedDescription() const {
        if (auto found = userInfo.find(localizedDescriptionKey);
            found != userInfo.end() && found->second.text())
            return *found->second.text();
        return "The operation couldn\xe2\x80\x99t be completed. (" + domain + " error " +
               std::to_string(code) + ".)";
    }

    bool operator==(const Error&) const = default;

    static Error described(std::string domain, std::int64_t code, const std::string& description) {
        return Error{std::move(domain), code, {{localizedDescriptionKey, description}}};
    }
};

} // namespace hushmark::platform
