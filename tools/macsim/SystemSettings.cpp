/*
 * Handles the items in the order given: a profile file is downloaded, and an address of the
 * Profiles pane makes the simulated user act if auto mode is on. That mode is a file in the Mac's
 * records, so it outlasts the process.
 */
#include "SystemSettings.hpp"

#include "Profiles.hpp"
#include "platform/Files.hpp"

#include <iostream>

namespace macsim {

namespace {

bool autoMode(const Mac& mac) {
    // A missing file means off; matching the prefix ignores the newline.
    auto text = hushmark::platform::readFile(mac.records() / "auto");
    return text && text->rfind("on", 0) == 0;
}

bool profilesPane(const std::string& address) {
    return address == "x-apple.systempreferences:com.apple.Profiles-Settings.extension" ||
           address == "x-apple.systempreferences:com.apple.preferences.configurationprofiles";
}

} // namespace

void setAuto(const Mac& mac, bool on) {
    writeText(mac.records() / "auto", on ? "on\n" : "off\n");
}

int systemSettings(const Mac& mac, const std::vector<std::string>& items) {
    for (const auto& item : items) {
        if (item.starts_with("x-apple.systempreferences:")) {
            if (!profilesPane(item) || !autoMode(mac)) continue;
            if (profileWaiting(mac))
                approve(mac);
            else
                removeProfile(mac, "example.hushmark");
        } else if (fs::path(item).extension() == ".mobileconfig") {
            download(mac, item);
        } else {
            // Items before this one have already taken effect.
            std::cerr << "System Settings can't open " << item << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace macsim
