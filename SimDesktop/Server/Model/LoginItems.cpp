/*
 * Keeps the login item status of each bundle in a JSON file and answers processes that query or
 * change their own. Nothing is held in memory: each query loads the file, and each change loads
 * it, edits one key and writes it back. The failure counters and the approval switch, by contrast,
 * are plain members and are lost with the object.
 */
#include "SimDesktop/Server/Model/LoginItems.h"

#include "Base/Json.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/System/FileUtil.h"
#include "SimDesktop/Server/System/SessionPaths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace SimDesktop {

namespace {

// Tells whether this call should fail. A counter of 2 gives true, true, then false; a negative one
// is not counted down and gives true each time.
bool consume(int &counter) {
    if (counter == 0)
        return false;
    if (counter > 0)
        --counter;
    return true;
}

} // namespace

std::filesystem::path LoginItems::file() const {
    return paths_.home() / "Library" / "Application Support" / "com.apple.backgroundtaskmanagement" /
           "login-items.json";
}

nlohmann::json LoginItems::load() const {
    std::ifstream in(file());
    const auto j = Base::Json::parseOrNothing(std::string(std::istreambuf_iterator<char>(in), {}));
    // Anything but a JSON object reads as an empty registry, and the next save replaces it.
    return j && j->is_object() ? *j : nlohmann::json::object();
}

void LoginItems::save(const nlohmann::json &registry) {
    FileUtil::createDirectories(file().parent_path(), 0700);
    FileUtil::writeAtomically(file(), registry.dump(2), 0600);
}

std::string LoginItems::statusOf(const std::string &bundleId) const {
    nlohmann::json registry = load();
    auto it = registry.find(bundleId);
    return it != registry.end() && it->is_string() ? it->get<std::string>() : "notRegistered";
}

void LoginItems::set(const std::string &bundleId, const std::string &status) {
    nlohmann::json registry = load();
    // Not registered is stored as a missing key, which statusOf maps back to the same word.
    if (status == "notRegistered")
        registry.erase(bundleId);
    else
        registry[bundleId] = status;
    save(registry);
    log_.server("login item of " + bundleId + ": " + status);
}

bool LoginItems::handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args) {
    if (op != Op::LoginItem)
        return false;
    const std::string action = args.at("action").get<std::string>();
    // The bundle comes from the connection's process and not from the arguments, so a process can
    // change only its own item.
    const std::string bundleId = apps_.bundleIdOf(c.pid);
    if (bundleId.empty())
        throw std::domain_error("the process has no bundle identity");
    if (action == "register") {
        // The counter is used up before the current status is looked at, so registering an already
        // enabled item can fail too.
        if (consume(failRegister_)) {
            connections_.fail(c, id, ErrorCode::Failed, "The login item could not be registered");
            return true;
        }
        // An enabled item stays enabled even if approval was switched on later. A waiting one
        // becomes enabled by registering again once approval is off.
        if (statusOf(bundleId) != "enabled")
            set(bundleId, needsApproval_ ? "requiresApproval" : "enabled");
    } else if (action == "unregister") {
        if (consume(failUnregister_)) {
            connections_.fail(c, id, ErrorCode::Failed, "The login item could not be unregistered");
            return true;
        }
        set(bundleId, "notRegistered");
    } else if (action != "status") {
        throw std::invalid_argument("action must be status, register or unregister");
    }
    connections_.reply(c, id, {{"status", statusOf(bundleId)}});
    return true;
}

void LoginItems::approve(const std::string &bundleId) {
    if (statusOf(bundleId) != "requiresApproval")
        throw std::out_of_range("no login item of " + bundleId + " waits for approval");
    set(bundleId, "enabled");
}

} // namespace SimDesktop
