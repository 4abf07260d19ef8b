/*
 * Holds the table of simulated multitouch devices and passes changes on to two kinds of listeners.
 * Feeds, registered by subscribe(), get device changes, contact frames and the list state;
 * watchers, registered by watch(), get only the arrival or removal notices they asked for. plug()
 * and unplug() change the table first and then tell the feeds, then the watchers. Listeners are
 * kept as connection tokens and looked up at each send, which is also when closed ones are
 * dropped. Armed failure counts make openPort() and watch() fail a set number of times.
 */
#include "SimDesktop/Server/Input/Multitouch.h"

#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/System/SessionPaths.h"
#include "SimDesktop/Server/System/ToolInstall.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace SimDesktop {

namespace {

// The record layout of the framework (SimDesktop/Frameworks/MultitouchSupport.h); the server
// builds the bytes so that NaN coordinates and odd states travel exactly as typed.
constexpr std::size_t RecordStride = 96;
// Byte positions within one record of RecordStride bytes; they have to agree with the framework's
// structure, which reads the same bytes.
constexpr std::size_t StateOffset = 20, IdentifierOffset = 24, XOffset = 32, YOffset = 36;
constexpr std::size_t MaximumSentRecords = 1024;

constexpr std::uint64_t IOReturnError = 0xE00002BC;

const char *const FrameworkPath =
    "System/Library/PrivateFrameworks/MultitouchSupport.framework/MultitouchSupport";
// The same library without one entry point, kept beside the session's own state.
const char *const IncompleteFrameworkPath = "private/var/db/simdesk/MultitouchSupportIncomplete";

// Monotonic, so setting the wall clock does not make frame times jump.
double uptimeSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Copies bytes instead of converting, which keeps the exact bits of a NaN and needs no alignment
// of `record`. The bytes between the fields stay zero, as frame() cleared them.
void packContact(const Multitouch::Contact &contact, unsigned char *record) {
    std::memcpy(record + StateOffset, &contact.state, sizeof contact.state);
    std::memcpy(record + IdentifierOffset, &contact.identifier, sizeof contact.identifier);
    std::memcpy(record + XOffset, &contact.x, sizeof contact.x);
    std::memcpy(record + YOffset, &contact.y, sizeof contact.y);
}

} // namespace

// plug() and subscribe() share this notice, so a late subscriber learns of a device in the same
// form as an early one.
nlohmann::json Multitouch::plugged(const Device &d) {
    return {{"name", "multitouchDevice"}, {"event", "plugged"}, {"device", d.id},
            {"first", d.first},           {"second", d.second}, {"dimensionsFail", d.dimensionsFail}};
}

nlohmann::json Multitouch::list() const {
    nlohmann::json devices = nlohmann::json::array();
    for (const Device &d : devices_)
        devices.push_back(
            {{"device", d.id}, {"dimensions", {d.first, d.second}}, {"dimensionsFail", d.dimensionsFail}});
    return {{"devices", devices}, {"listUnavailable", listUnavailable_}};
}

// The pointer goes into devices_ and is good only until the next plug() or unplug().
const Multitouch::Device *Multitouch::find(std::uint64_t id) const {
    for (const Device &d : devices_)
        if (d.id == id)
            return &d;
    return nullptr;
}

std::uint64_t Multitouch::plug(std::int32_t first, std::int32_t second, bool dimensionsFail) {
    const Device d{nextId_++, first, second, dimensionsFail};
    // Stored before anyone is told, so a listener that reacts to the notice by asking for the list
    // finds the device there.
    devices_.push_back(d);
    toFeeds(plugged(d));
    toWatchers(Matched, d.id);
    return d.id;
}

bool Multitouch::unplug(std::uint64_t id) {
    if (!find(id))
        return false;
    // The id is not used again: nextId_ only counts up, so a late frame for this device cannot
    // reach a newer one.
    std::erase_if(devices_, [&](const Device &d) { return d.id == id; });
    toFeeds({{"name", "multitouchDevice"}, {"event", "unplugged"}, {"device", id}});
    toWatchers(Terminated, id);
    return true;
}

bool Multitouch::frame(std::uint64_t id, std::optional<double> timestamp,
                       const std::vector<Contact> &contacts) {
    if (!find(id))
        return false;
    if (contacts.size() > MaximumSentRecords)
        throw std::invalid_argument("at most 1024 contacts in one frame");
    // One zeroed block for all records. The third contact (index 2) starts at byte 192, so its x
    // lies at 192 + 32 = 224.
    std::vector<std::uint8_t> records(contacts.size() * RecordStride, 0);
    for (std::size_t i = 0; i < contacts.size(); ++i)
        packContact(contacts[i], records.data() + i * RecordStride);
    // The records travel as a binary value, since JSON numbers have no form for NaN or infinity. A
    // frame without contacts still goes out, with count 0 and an empty block.
    toFeeds({{"name", "multitouchFrame"},
             {"device", id},
             {"timestamp", timestamp.value_or(uptimeSeconds())},
             {"count", contacts.size()},
             {"records", nlohmann::json::binary(std::move(records))}});
    return true;
}

// `count` goes out just as given, negative or beyond the limit of frame() included, and
// `nullRecords` takes the place of the record block.
bool Multitouch::nullFrame(std::uint64_t id, std::optional<double> timestamp, long count) {
    if (!find(id))
        return false;
    toFeeds({{"name", "multitouchFrame"},
             {"device", id},
             {"timestamp", timestamp.value_or(uptimeSeconds())},
             {"count", count},
             {"nullRecords", true}});
    return true;
}

void Multitouch::setListUnavailable(bool unavailable) {
    listUnavailable_ = unavailable;
    // Sent on every call, even when the state stays the same.
    toFeeds({{"name", "multitouchList"}, {"unavailable", listUnavailable_}});
}

void Multitouch::installFramework(Framework state) {
    const std::filesystem::path root = paths_.root();
    switch (state) {
    case Framework::Present:
        ToolInstall::install(root);
        break;
    case Framework::Absent:
        ToolInstall::remove(root, FrameworkPath);
        break;
    case Framework::Incomplete: {
        std::error_code ec;
        // The link is read before the installed framework is removed, so a session without the
        // incomplete copy fails with its framework still in place.
        const auto incomplete = std::filesystem::read_symlink(root / IncompleteFrameworkPath, ec);
        if (ec)
            throw std::runtime_error("this session has no incomplete framework to install");
        ToolInstall::remove(root, FrameworkPath);
        // The new link gets the target that was read, so it leads to the library itself and not
        // through the first link.
        std::filesystem::create_symlink(incomplete, root / FrameworkPath, ec);
        if (ec)
            throw std::runtime_error("cannot install the incomplete framework: " + ec.message());
        break;
    }
    }
}

void Multitouch::subscribe(const Connection &c) {
    // The present devices go out as notices ahead of the reply, in the same stream as every later
    // change, so the subscriber's mirror never sees a change before the device it concerns.
    feeds_.insert(c.token);
    // Subscribing twice keeps one entry in the set but sends the present devices again. A token
    // whose connection is already gone gets nothing here and is dropped by the next toFeeds().
    if (Connection *feed = connections_.connection(c.token)) {
        for (const Device &d : devices_)
            connections_.sendValue(*feed, Op::Notice, 0, plugged(d));
        connections_.sendValue(*feed, Op::Notice, 0,
                               {{"name", "multitouchList"}, {"unavailable", listUnavailable_}});
    }
}

// After failPorts(2) the next two calls throw and the third one succeeds.
void Multitouch::openPort() {
    if (failPorts_ > 0) {
        --failPorts_;
        throw std::runtime_error("the notification port cannot be created");
    }
}

nlohmann::json Multitouch::watch(const Connection &c, const std::string &type,
                                 const std::string &serviceClass) {
    // The reference goes into the map, so counting down is remembered. An armed failure is used up
    // before the class is looked at, and it leaves no watch behind. A type that was never armed
    // starts at 0 and passes.
    if (long &failures = failArms_[type]; failures > 0) {
        --failures;
        return {{"ioReturn", IOReturnError}};
    }
    nlohmann::json entries = nlohmann::json::array();
    // Another class is no error: the caller gets success with no entries and no watch is kept.
    if (serviceClass == ServiceClass) {
        // One notice per change and port: the port hands it to each of its notifications.
        if (std::none_of(watches_.begin(), watches_.end(),
                         [&](const Watch &w) { return w.token == c.token && w.type == type; }))
            watches_.push_back({c.token, type});
        // Devices already present send no later arrival notice, so their ids are returned at once.
        // For the removal type the list starts empty.
        if (type == Matched)
            for (const Device &d : devices_)
                entries.push_back(d.id);
    }
    return {{"ioReturn", 0}, {"entries", entries}};
}

void Multitouch::toFeeds(const nlohmann::json &notice) {
    // Erasing gives back the next position, so closed feeds are dropped during the walk without
    // skipping a live one.
    for (auto it = feeds_.begin(); it != feeds_.end();) {
        if (Connection *feed = connections_.connection(*it)) {
            connections_.sendValue(*feed, Op::Notice, 0, notice);
            ++it;
        } else
            it = feeds_.erase(it);
    }
}

void Multitouch::toWatchers(const std::string &type, std::uint64_t device) {
    // Watches of closed connections go first, in a pass of their own, so the loop below does not
    // change the list it walks.
    std::erase_if(watches_, [&](const Watch &w) { return !connections_.connection(w.token); });
    for (const Watch &w : watches_)
        if (w.type == type)
            if (Connection *port = connections_.connection(w.token))
                connections_.sendValue(*port, Op::Notice, 0,
                                       {{"name", "deviceNotification"},
                                        {"type", type},
                                        {"class", ServiceClass},
                                        {"entry", device}});
}

} // namespace SimDesktop
