/*
 * Turns preference reads and writes into requests on the shared connection, values travelling in
 * the JSON form of `PlistValue`. A missing `value` member means no value, in a reply as in a
 * write.
 */
#include "SimDesktop/Client/PreferencesClient.h"

namespace SimDesktop {

std::optional<PlistValue> PreferencesClient::readPreference(const std::string &domain,
                                                            const std::string &key) {
    nlohmann::json r = connection_.request(Op::PrefRead, {{"domain", domain}, {"key", key}});
    if (!r.contains("value"))
        return std::nullopt;
    return PlistValue::fromJson(r["value"]);
}

PlistValue PreferencesClient::readDomain(const std::string &domain) {
    // The same operation as for a single key; leaving out `key` asks for the whole domain.
    nlohmann::json r = connection_.request(Op::PrefRead, {{"domain", domain}});
    return r.contains("value") ? PlistValue::fromJson(r["value"]) : PlistValue(PlistValue::Dictionary{});
}

void PreferencesClient::writePreference(const std::string &domain, const std::string &key,
                                        const std::optional<PlistValue> &value) {
    nlohmann::json args = {{"domain", domain}, {"key", key}};
    // With none, the member is left out rather than sent as null.
    if (value)
        args["value"] = value->toJson();
    connection_.request(Op::PrefWrite, args);
}

void PreferencesClient::synchronizePreferences(const std::string &domain) {
    connection_.request(Op::PrefSynchronize, {{"domain", domain}});
}

} // namespace SimDesktop
