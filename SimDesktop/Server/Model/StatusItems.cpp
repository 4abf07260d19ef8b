/*
 * Holds the menu bar as plain data: `handle` lets applications create, change and remove items and
 * publish titles, and `layout` computes item frames afresh from the primary display, the
 * configured height and creation order. Each item's `announced` is the frame its owner last heard;
 * replies set it, and `refreshFrames` sends a notice where the computed frame has since come to
 * differ. Ownership goes by connection token, so a closing connection takes its items and menu
 * along. Clicks on items and titles alter nothing here: they turn into notices to the owning or
 * front application. Bad requests are refused by throwing.
 */
#include "SimDesktop/Server/Model/StatusItems.h"

#include "SimDesktop/Protocol/StatusBarMessages.h"
#include "SimDesktop/Server/Loop/Connections.h"
#include "SimDesktop/Server/Loop/Logger.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/Displays.h"
#include "SimDesktop/Server/System/SessionConfig.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace SimDesktop {

namespace {

namespace Wire = StatusBarWire;

// The strip keeps this much room right of the rightmost item, as the system does for its own
// indicators.
constexpr double RightMargin = 8;
// An estimate of where the strip's titles lie: from the left edge, each so many points a
// character (most titles are a few CJK characters), with a gap between them.
constexpr double TitlesStart = 12;
constexpr double TitleAdvance = 13;
constexpr double TitleGap = 18;

// A stable content hash, so a test (or the viewer's cache) can tell images apart without the bytes.
std::string imageHash(const std::string &bytes) {
    // FNV-1a in 64 bits: xor the byte, then multiply, where unsigned wraparound is part of the
    // hash. The loop variable is unsigned because a signed byte above 0x7F would sign-extend and
    // disturb the upper bits too.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    // Sixteen hex digits and the terminator; the zero padding keeps the text the same length for
    // small hashes.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Width and height from the PNG header (IHDR follows the signature).
nlohmann::json pixelSize(const std::string &png) {
    // Big-endian read with no bounds check, so the string must hold at least 24 bytes; images
    // reach an item through `update`, after `looksLikePng`. Bytes 00 00 01 00 give 256.
    auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    // Eight bytes of signature, then four of chunk length and four of chunk type, put the width at
    // offset 16 and the height at 20.
    return {be32(16), be32(20)};
}

// Reads a peer's string or throws. A value that is not a string fails in `get` with the JSON
// library's own type error; the two checks below throw std::invalid_argument naming `what`.
std::string text(const nlohmann::json &value, const char *what) {
    std::string s = value.get<std::string>();
    // The limit counts bytes, not characters: a CJK character usually takes three.
    if (s.size() > Wire::MaxTextBytes)
        throw std::invalid_argument(std::string(what) + " is longer than 1024 bytes");
    // Labels and titles reach JSON answers and the viewer; the JSON writer is the UTF-8 check.
    try {
        (void)nlohmann::json(s).dump();
    } catch (const nlohmann::json::type_error &) {
        throw std::invalid_argument(std::string(what) + " is not UTF-8 text");
    }
    return s;
}

// UTF-8 code points: every byte that does not continue a character starts one.
std::size_t characters(const std::string &text) {
    // Continuation bytes have the form 10xxxxxx, so two CJK characters in six bytes count as 2.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

// The first display entry serves as the primary, and the height comes from the configuration, not
// the display. Without displays the frame is four zeros, and `layout` still yields a frame for
// each item, so lookups by id hold.
StatusItems::Frame StatusItems::strip() const {
    const auto &displays = displays_.entries();
    if (displays.empty())
        return {};
    const auto &f = displays[0].at("frame");
    return {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(),
            config_.json()["menuBarHeight"].get<double>()};
}

// Packs items leftwards from the right margin without gaps. On a strip 1440 wide and 24 high, two
// square items start from 1432 and get x 1408 and 1384. Nothing stops a long row from running past
// the left edge.
std::map<std::uint32_t, StatusItems::Frame> StatusItems::layout() const {
    const Frame bar = strip();
    std::map<std::uint32_t, Frame> frames;
    double right = bar[0] + bar[2] - RightMargin;
    for (const Item &item : items_) {
        // A square item is as wide as the strip is high, so a new menu bar height moves it and the
        // items left of it.
        const double width = item.length == Wire::SquareLength ? bar[3] : item.length;
        right -= width;
        frames[item.id] = {right, bar[1], width, bar[3]};
    }
    return frames;
}

nlohmann::json StatusItems::record(const Item &item, const Frame &frame, std::size_t index) const {
    nlohmann::json r = {{"index", index},
                        {"itemId", item.id},
                        {"ownerPid", item.owner},
                        {"ownerBundleId", apps_.bundleIdOf(item.owner)},
                        {"frame", frame},
                        {"label", item.label},
                        {"hasImage", !item.image.empty()},
                        {"template", item.isTemplate},
                        {"actionMask", item.actionMask}};
    // The hash and pixel size appear only with an image, since `pixelSize` would read past the end
    // of an empty string.
    if (!item.image.empty()) {
        r["imageHash"] = imageHash(item.image);
        r["imagePixels"] = pixelSize(item.image);
    }
    return r;
}

nlohmann::json StatusItems::list() const {
    const auto frames = layout();
    nlohmann::json out = nlohmann::json::array();
    // The index is the position in creation order, the same one `click` and `image` take. A
    // removal shifts later indexes down, while item ids stay as they are.
    for (std::size_t i = 0; i < items_.size(); ++i)
        out.push_back(record(items_[i], frames.at(items_[i].id), i));
    return out;
}

// ---- requests ----

StatusItems::Item &StatusItems::ownItem(const Connection &c, const nlohmann::json &args) {
    // The returned reference points into `items_`, so it must not be used after an item is added
    // or erased. An unknown id and another connection's item throw different exception types.
    const auto id = args.at("itemId").get<std::uint32_t>();
    for (Item &item : items_) {
        if (item.id != id)
            continue;
        if (item.connection != c.token)
            throw std::domain_error("the status item belongs to another connection");
        return item;
    }
    throw std::out_of_range("no status item " + std::to_string(id));
}

// A key that is absent leaves its field alone, which is how one function serves both creation and
// later changes.
void StatusItems::update(Item &item, const nlohmann::json &args) {
    // Everything is checked before anything changes, so a bad request leaves the item as it was.
    std::optional<std::string> image;
    if (args.contains("image")) {
        const auto &value = args["image"];
        if (value.is_null()) {
            // A set but empty string means "clear the image"; an unset optional means "keep it".
            image = std::string();
        } else {
            const auto &bytes = value.get_binary();
            image = std::string(bytes.begin(), bytes.end());
            if (!Wire::looksLikePng(*image))
                throw std::invalid_argument("the status item image is not a PNG file of at most 256 KiB");
        }
    }
    std::optional<bool> isTemplate;
    if (args.contains("template"))
        isTemplate = args["template"].get<bool>();
    std::optional<std::string> label;
    if (args.contains("label"))
        label = text(args["label"], "the accessibility label");
    std::optional<std::uint64_t> mask;
    if (args.contains("actionMask"))
        mask = args["actionMask"].get<std::uint64_t>();

    // From here on there are only moves and plain assignments, which cannot throw, so the change
    // is applied whole.
    if (image)
        item.image = std::move(*image);
    if (isTemplate)
        item.isTemplate = *isTemplate;
    if (label)
        item.label = std::move(*label);
    if (mask)
        item.actionMask = *mask;
}

// False means the request was not touched and no reply was sent. A request handled here is either
// answered once or refused by an exception before any reply.
bool StatusItems::handle(Connection &c, Op op, std::uint32_t id, const nlohmann::json &args) {
    if (op == Op::MainMenu) {
        if (c.role != Connection::Role::App)
            throw std::domain_error("only an application publishes a main menu");
        const auto &titles = args.at("titles");
        if (!titles.is_array() || titles.size() > Wire::MaxMenuTitles)
            throw std::invalid_argument("titles must be a list of at most 64 texts");
        // Built aside, so a refused title leaves the connection's earlier menu in place; a good
        // list replaces that menu as a whole.
        MainMenu menu{c.pid, {}};
        for (const auto &t : titles)
            menu.titles.push_back(text(t, "a menu title"));
        menus_[c.token] = std::move(menu);
        connections_.reply(c, id, nlohmann::json::object());
        return true;
    }
    if (op != Op::StatusItem)
        return false;
    if (c.role != Connection::Role::App)
        throw std::domain_error("status items belong to application connections");
    const std::string action = args.at("action").get<std::string>();
    if (action == "create") {
        Item item;
        // The length is read at creation alone; `update` ignores it.
        item.length = args.value("length", Wire::SquareLength);
        // The negated range also refuses NaN, for which both comparisons are false.
        if (item.length != Wire::SquareLength && !(item.length > 0 && item.length <= Wire::MaxLength))
            throw std::invalid_argument("a status item is square or 1 to 1000 points wide");
        item.owner = c.pid;
        item.connection = c.token;
        // The default goes in before `update`, so an `actionMask` in the request overrides it.
        item.actionMask = Wire::DefaultActionMask;
        update(item, args);
        // Numbered after `update` has accepted the arguments, so a refused creation uses up no id
        // and leaves no item behind. Ids are not handed out again after a removal.
        item.id = nextId_++;
        items_.push_back(std::move(item));
        log_.server("status item " + std::to_string(items_.back().id) + " created by pid " +
                    std::to_string(c.pid));
    } else if (action == "update") {
        update(ownItem(c, args), args);
    } else if (action == "remove") {
        const Item &item = ownItem(c, args);
        // Copied first because `item` refers into the vector that the erase shifts.
        const auto removed = item.id;
        std::erase_if(items_, [&](const Item &i) { return i.id == removed; });
        connections_.reply(c, id, nlohmann::json::object());
        return true;
    } else {
        throw std::invalid_argument("unknown status item action \"" + action + "\"");
    }
    Item &item = action == "create" ? items_.back() : ownItem(c, args);
    // Recording the frame that goes into the reply keeps `refreshFrames` from repeating it as a
    // notice.
    item.announced = layout().at(item.id);
    connections_.reply(c, id, {{"itemId", item.id}, {"frame", item.announced}});
    return true;
}

void StatusItems::connectionClosed(const Connection &c) {
    // Items that stay may slide right; their owners hear of it at the next `refreshFrames`.
    std::erase_if(items_, [&](const Item &i) { return i.connection == c.token; });
    menus_.erase(c.token);
}

void StatusItems::refreshFrames() {
    if (items_.empty())
        return;
    const auto frames = layout();
    // With three square items on a strip 24 high, removing the first moves the other two right by
    // 24, which gives two notices.
    for (Item &item : items_) {
        const Frame &now = frames.at(item.id);
        if (now == item.announced)
            continue;
        // Stored before the owner is looked up, so an item without a live connection is not tried
        // again for the same frame.
        item.announced = now;
        if (Connection *owner = connections_.connection(item.connection))
            connections_.sendValue(*owner, Op::Notice, 0,
                                   {{"name", Wire::ItemFrame}, {"itemId", item.id}, {"frame", now}});
    }
}

// ---- control ----

nlohmann::json StatusItems::click(std::size_t index, bool right, const std::optional<std::string> &phase) {
    // An index out of range throws std::out_of_range.
    const Item &item = items_.at(index);
    const std::string button = right ? "right" : "left";
    const std::vector<std::string> phases =
        phase ? std::vector{*phase} : std::vector<std::string>{"down", "up"};
    Connection *owner = connections_.connection(item.connection);
    nlohmann::json sent = nlohmann::json::array();
    for (const auto &p : phases) {
        // With a mask holding just the left-up bit, a full left click sends "up" alone and `sent`
        // is ["up"]. Without a live owner `sent` stays empty.
        if (!(item.actionMask & Wire::maskBit(right, p == "up")) || !owner)
            continue;
        connections_.sendValue(
            *owner, Op::Notice, 0,
            {{"name", Wire::ItemClicked}, {"itemId", item.id}, {"button", button}, {"phase", p}});
        sent.push_back(p);
    }
    return {{"itemId", item.id}, {"sent", sent}};
}

nlohmann::json StatusItems::image(std::size_t index) const {
    const Item &item = items_.at(index);
    if (item.image.empty())
        return nlohmann::json(nullptr);
    // PNG bytes are not UTF-8 text, so they travel as a JSON binary value; as a string they would
    // make `dump` throw.
    return nlohmann::json{{"png", nlohmann::json::binary({item.image.begin(), item.image.end()})},
                          {"template", item.isTemplate},
                          {"imageHash", imageHash(item.image)}};
}

nlohmann::json StatusItems::menuBar() const {
    const pid_t front = apps_.front();
    nlohmann::json frontApp = nullptr;
    nlohmann::json titles = nlohmann::json::array();
    // A front pid that is no registered application gives a null `front` and no titles, even if a
    // menu was published under it.
    if (const AppEntry *a = apps_.byPidConst(front)) {
        frontApp = {{"pid", a->pid}, {"name", a->localizedName}, {"bundleId", a->bundleId}};
        titles = titlesOf(front);
    }
    nlohmann::json highlighted = nullptr;
    // The key tells the viewer how to read the number: {"itemId": 3} is a status item, {"title":
    // 3} a position among the titles.
    if (highlight_)
        highlighted = {{highlight_->statusItem ? "itemId" : "title", highlight_->which}};
    return {{"frame", strip()},
            {"front", frontApp},
            {"titles", titles},
            {"items", list()},
            {"highlighted", highlighted}};
}

std::vector<StatusItems::ItemView> StatusItems::itemsLeftToRight(std::optional<pid_t> owner) const {
    const auto frames = layout();
    std::vector<ItemView> out;
    // `items_` runs from the right, so walking it backwards gives left to right. Frames come from
    // the whole layout, so a filtered list keeps the positions the items have among the others.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (!owner || it->owner == *owner)
            out.push_back({it->id, it->owner, it->label, frames.at(it->id)});
    return out;
}

bool StatusItems::press(std::uint32_t itemId) {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item &i) { return i.id == itemId; });
    if (it == items_.end())
        return false;
    // `click` wants a position, hence the conversion from the id. The result says that the item
    // exists, not that its owner asked for either phase.
    click(static_cast<std::size_t>(it - items_.begin()), false, std::nullopt);
    return true;
}

std::vector<std::string> StatusItems::titlesOf(pid_t pid) const {
    // Menus are keyed by connection, so this is a search; if several connections of one process
    // published menus, the lowest token wins.
    for (const auto &[token, menu] : menus_)
        if (menu.pid == pid)
            return menu.titles;
    return {};
}

// The desktop does not lay the titles out (the viewer measures them), so a menu opened from the
// keyboard or Accessibility opens at the strip's bottom, about where its title starts.
bool StatusItems::openTitle(std::size_t index) {
    const Frame bar = strip();
    double x = bar[0] + TitlesStart;
    const auto titles = titlesOf(apps_.front());
    // The connection is checked here because `clickTitle` would throw without one, while this
    // method answers false.
    if (index >= titles.size() || !apps_.connectionOf(apps_.front()))
        return false;
    // Adds up the titles left of the wanted one. With the strip at x 0 and titles of 2 and 3
    // characters before it, index 2 starts at 12 + (18 + 26) + (18 + 39) = 113.
    for (std::size_t i = 0; i < index && i < titles.size(); ++i)
        x += TitleGap + TitleAdvance * static_cast<double>(characters(titles[i]));
    return clickTitle(index, {x, bar[1] + bar[3]});
}

// The index is judged before the connection: a title that does not exist gives false, and an
// existing one without a connection to tell throws.
bool StatusItems::clickTitle(std::size_t index, const nlohmann::json &location) {
    const nlohmann::json bar = menuBar();
    if (index >= bar["titles"].size())
        return false;
    Connection *front = apps_.connectionOf(apps_.front());
    if (!front)
        throw std::out_of_range("no front application to show the menu");
    connections_.sendValue(*front, Op::Notice, 0,
                           {{"name", Wire::TitleClicked},
                            {"index", index},
                            {"title", bar["titles"][index]},
                            {"location", location}});
    return true;
}

} // namespace SimDesktop
