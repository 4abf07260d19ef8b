/*
 * Creates status items on the desktop server and routes the server's menu-bar notices back to
 * them. Creation registers each item under the server's number; a later notice carries that
 * number, and the item is looked up and told to move or report a click. Clicks on main-menu titles
 * go to the bar's own observers instead. The item table is guarded by a mutex, because notices
 * arrive on another thread than the one creating items.
 */
#include "Platform/SimDesktop/ClientStatusBar.h"

#include "Platform/SimDesktop/ClientStatusItem.h"

#include "SimDesktop/Client/MenuBarClient.h"
#include "SimDesktop/Protocol/StatusBarMessages.h"

namespace Platform::Simulated {

namespace Wire = SimDesktop::StatusBarWire;

namespace {

// Accepts an array of exactly four numbers, in the order the rectangle's fields are declared: [10,
// 0, 24, 22] gives a rectangle, while [10, 0, 24] or an entry that is a string gives none.
std::optional<SystemValues::TopLeftRect> rectFrom(const nlohmann::json &j) {
    if (!j.is_array() || j.size() != 4)
        return std::nullopt;
    for (const auto &v : j)
        if (!v.is_number())
            return std::nullopt;
    return SystemValues::TopLeftRect{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(),
                                     j[3].get<double>()};
}

} // namespace

std::shared_ptr<StatusItem> ClientStatusBar::createItem(double length) {
    nlohmann::json answer;
    try {
        answer = menuBar_.createStatusItem(length);
    } catch (const SimDesktop::ClientError &) {
        return nullptr;
    }
    const auto frame = answer.is_object() ? rectFrom(answer.value("frame", nlohmann::json())) : std::nullopt;
    if (!frame || !answer["itemId"].is_number_unsigned())
        return nullptr;
    // The pointer passed on shares ownership with this bar but points at the menu-bar client, so
    // the item's weak copy expires together with the bar. This needs the bar itself to be held by
    // a shared_ptr; otherwise shared_from_this throws.
    auto created = std::make_shared<ClientStatusItem>(
        std::shared_ptr<SimDesktop::MenuBarClient>(shared_from_this(), &menuBar_),
        answer["itemId"].get<std::uint32_t>(), *frame);
    std::lock_guard lock(mutex_);
    // Destroyed items leave expired entries behind, and they are swept here, at the next creation.
    std::erase_if(items_, [](const auto &entry) { return entry.second.expired(); });
    items_[created->id()] = created;
    return created;
}

void ClientStatusBar::setMainMenuTitles(const std::vector<std::string> &titles) {
    try {
        menuBar_.setMainMenuTitles(titles);
    } catch (const SimDesktop::ClientError &) {
    }
}

Subscription ClientStatusBar::observeMainMenuClicks(std::function<void(int, SystemValues::Point)> callback) {
    return observers_.add(std::move(callback));
}

std::shared_ptr<ClientStatusItem> ClientStatusBar::item(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.lock();
}

bool ClientStatusBar::received(const std::string &name, const nlohmann::json &body) {
    if (!body.is_object())
        return false;
    if (name == Wire::ItemFrame) {
        const auto frame = rectFrom(body.value("frame", nlohmann::json()));
        if (frame && body.value("itemId", nlohmann::json()).is_number_unsigned())
            if (auto target = item(body["itemId"].get<std::uint32_t>()))
                target->moved(*frame);
        // True means the name was recognised, not that the notice was used: a malformed frame or
        // an unknown item is dropped and still counts as handled.
        return true;
    }
    if (name == Wire::ItemClicked) {
        if (!body.value("itemId", nlohmann::json()).is_number_unsigned())
            return true;
        const std::string button = body.value("button", std::string());
        const std::string phase = body.value("phase", std::string());
        // A button or phase outside these words drops the click, so the two-way choices below
        // cannot mistake an unknown word for right or up.
        if ((button != "left" && button != "right") || (phase != "down" && phase != "up"))
            return true;
        if (auto target = item(body["itemId"].get<std::uint32_t>()))
            target->clicked(button == "left" ? StatusItemButton::left : StatusItemButton::right,
                            phase == "down" ? StatusItemPhase::down : StatusItemPhase::up);
        return true;
    }
    if (name == Wire::TitleClicked) {
        const auto &index = body.value("index", nlohmann::json());
        const auto &location = body.value("location", nlohmann::json());
        if (!index.is_number_integer() || !location.is_array() || location.size() != 2 ||
            !location[0].is_number() || !location[1].is_number())
            return true;
        observers_.notify(index.get<int>(),
                          SystemValues::Point{location[0].get<double>(), location[1].get<double>()});
        return true;
    }
    return false;
}

} // namespace Platform::Simulated
