/*
 * Offers typed access to preferences over a connection that the caller supplies, each read, write
 * or synchronize being one request on it.
 */
#pragma once

#include "SimDesktop/Client/ClientConnection.h"

#include <optional>
#include <string>

namespace SimDesktop {

// The session's preference domains, read and written key by key.
class PreferencesClient {
public:
    explicit PreferencesClient(ClientConnection &connection) : connection_(connection) {}
    PreferencesClient(const PreferencesClient &) = delete;
    PreferencesClient &operator=(const PreferencesClient &) = delete;

    ClientConnection &connection() const { return connection_; }

    // None when the reply carries no value.
    std::optional<PlistValue> readPreference(const std::string &domain, const std::string &key);
    PlistValue readDomain(const std::string &domain); // a dictionary, empty when missing
    // A `value` of none is passed on as a write without a value.
    void writePreference(const std::string &domain, const std::string &key,
                         const std::optional<PlistValue> &value);
    void synchronizePreferences(const std::string &domain);

private:
    // Borrowed, so the connection must outlive this object.
    ClientConnection &connection_;
};

} // namespace SimDesktop
