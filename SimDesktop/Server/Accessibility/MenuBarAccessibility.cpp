/*
 * Answers Accessibility calls on the menu bar from the status item and application records, read
 * afresh on each call, so nothing is cached here. The static test and the attribute test at the
 * top tell a caller which element numbers and application attributes belong here. An application
 * attribute leads to a bar element; a bar's children lead on to titles and status items. An
 * element number is split into a kind and an index, and the kind picks the function that answers.
 * The highlighted item is worked out in one place, which feeds both the focus and the selected
 * state.
 */
#include "SimDesktop/Server/Accessibility/MenuBarAccessibility.h"

#include "SimDesktop/Protocol/WindowMessages.h"
#include "SimDesktop/Server/Model/Apps.h"
#include "SimDesktop/Server/Model/StatusItems.h"

namespace SimDesktop {

namespace AX = WindowWire::AXResult;
namespace Element = WindowWire::MenuBarElement;

namespace {

const char *const MenuBarAttribute = "AXMenuBar";
const char *const ExtrasMenuBarAttribute = "AXExtrasMenuBar";

// The frame is read as x, y, width, height: {10, 0, 40, 24} gives the point (10, 0) for AXPosition
// and the size 40 by 24 for AXSize. Any other name would also get the size, so callers test for
// these two names first.
MenuBarAccessibility::Outcome frameAttribute(const std::string &name, const StatusItems::Frame &f) {
    if (name == "AXPosition")
        return {AX::Success, WindowWire::pointValue(f[0], f[1])};
    return {AX::Success, WindowWire::sizeValue(f[2], f[3])};
}

// An action is refused with a different error from an attribute, so the call has to be passed in.
MenuBarAccessibility::Outcome unsupported(const std::string &call) {
    return {call == "action" ? AX::ActionUnsupported : AX::AttributeUnsupported, nullptr};
}

} // namespace

// Looks at the kind alone, not at whether the item exists. A number whose title or status item is
// gone is still owned here, and element() then answers InvalidElement.
bool MenuBarAccessibility::owns(std::uint32_t window) {
    const std::uint32_t kind = Element::kind(window);
    return kind == Element::MenuBar || kind == Element::Title || kind == Element::ExtrasMenuBar ||
           kind == Element::StatusItem;
}

// The two bars are claimed even for an application that has none, and application() then answers
// NoValue. The focus is claimed only while the highlight is on an item of this process, which
// leaves it to the caller at other times.
bool MenuBarAccessibility::answersForApplication(pid_t pid, const std::string &name) const {
    return name == MenuBarAttribute || name == ExtrasMenuBarAttribute ||
           (name == "AXFocusedUIElement" && highlighted(pid));
}

// A title is the front application's (only its menus are on the strip), a status item its owner's.
std::optional<std::uint32_t> MenuBarAccessibility::highlighted(pid_t pid) const {
    // `which` has two meanings: the position among the titles when a title is highlighted, the
    // item's id when a status item is.
    const auto &highlight = items_.highlight();
    if (!highlight)
        return std::nullopt;
    // The bound check covers a title list shorter than the highlight expects: with two titles and
    // `which` 2 there is no highlighted title, instead of an element number that leads nowhere.
    if (!highlight->statusItem)
        return apps_.front() == pid && highlight->which < items_.titlesOf(pid).size()
                   ? std::optional(Element::Title | highlight->which)
                   : std::nullopt;
    // Only this process's items are searched, so a highlighted status item of another application
    // gives nothing here.
    for (const auto &item : items_.itemsLeftToRight(pid))
        if (item.id == highlight->which)
            return Element::StatusItem | item.id;
    return std::nullopt;
}

MenuBarAccessibility::Outcome MenuBarAccessibility::application(pid_t pid, const std::string &name) const {
    // The highlight is worked out again, so a highlight that is not on this application's item
    // reads as NoValue.
    if (name == "AXFocusedUIElement") {
        const auto focus = highlighted(pid);
        return focus ? Outcome{AX::Success, WindowWire::elementValue(pid, *focus)}
                     : Outcome{AX::NoValue, nullptr};
    }
    // Any name but the extras bar is taken for the main menu bar, so answersForApplication() has
    // to accept the name first.
    const bool extras = name == ExtrasMenuBarAttribute;
    const bool any = extras ? !items_.itemsLeftToRight(pid).empty() : !items_.titlesOf(pid).empty();
    // A bar without items is reported as missing, not as an element with no children.
    if (!any)
        return {AX::NoValue, nullptr};
    return {AX::Success, WindowWire::elementValue(pid, extras ? Element::ExtrasMenuBar : Element::MenuBar)};
}

MenuBarAccessibility::Outcome MenuBarAccessibility::element(pid_t pid, std::uint32_t window,
                                                            const std::string &call,
                                                            const std::string &name) {
    // Calls such as "set" stop here, so the functions below can treat whatever is not "action" as
    // a copy.
    if (call != "copy" && call != "action")
        return {AX::AttributeUnsupported, nullptr};
    const std::uint32_t kind = Element::kind(window);
    // For a title the index is its position in the main menu; for a status item it is the item's
    // id.
    const std::uint32_t index = window & Element::IndexMask;
    if (kind == Element::Title)
        return title(pid, index, call, name);
    if (kind == Element::StatusItem)
        return statusItem(pid, index, call, name);
    // Titles and status items have left by now, so an action can only be aimed at a bar, which has
    // none. A bar's number is its kind with nothing added; one with index bits set is refused too.
    if (call == "action" || window != kind)
        return unsupported(call);
    return menuBar(pid, kind == Element::ExtrasMenuBar, name);
}

// Both bars share role, parent and frame, which is the whole strip; `extras` changes only the
// children.
MenuBarAccessibility::Outcome MenuBarAccessibility::menuBar(pid_t pid, bool extras,
                                                            const std::string &name) const {
    if (name == "AXRole")
        return {AX::Success, WindowWire::stringValue("AXMenuBar")};
    if (name == "AXParent")
        return {AX::Success, WindowWire::elementValue(pid, 0)};
    if (name == "AXEnabled")
        return {AX::Success, WindowWire::boolValue(true)};
    if (name == "AXPosition" || name == "AXSize")
        return frameAttribute(name, items_.strip());
    if (name != "AXChildren")
        return {AX::AttributeUnsupported, nullptr};
    // Titles are numbered by position, so three titles give Title|0, Title|1 and Title|2. Status
    // items are listed from left to right but numbered by id, which is what statusItem() looks up.
    nlohmann::json children = nlohmann::json::array();
    if (extras)
        for (const auto &item : items_.itemsLeftToRight(pid))
            children.push_back(WindowWire::elementRef(pid, Element::StatusItem | item.id));
    else
        for (std::uint32_t i = 0; i < items_.titlesOf(pid).size(); ++i)
            children.push_back(WindowWire::elementRef(pid, Element::Title | i));
    return {AX::Success, {{"elements", children}}};
}

MenuBarAccessibility::Outcome MenuBarAccessibility::title(pid_t pid, std::uint32_t index,
                                                          const std::string &call, const std::string &name) {
    const auto titles = items_.titlesOf(pid);
    // The index comes from the caller and the titles may have changed since it was handed out, so
    // it is checked before titles[index] is read below.
    if (index >= titles.size())
        return {AX::InvalidElement, nullptr};
    // openTitle() takes an index and no process, so the test for the front application has to come
    // before it. Otherwise a press on a background application's title would go through as a bare
    // index.
    if (call == "action") {
        if (name != "AXPress")
            return unsupported(call);
        // Only the front application's menus are on the strip.
        if (apps_.front() != pid || !items_.openTitle(index))
            return {AX::CannotComplete, nullptr};
        return {AX::Success, nullptr};
    }
    if (name == "AXRole")
        return {AX::Success, WindowWire::stringValue("AXMenuBarItem")};
    // An empty optional equals no number, so this is false when nothing is highlighted.
    if (name == "AXSelected")
        return {AX::Success, WindowWire::boolValue(highlighted(pid) == (Element::Title | index))};
    if (name == "AXTitle") {
        // The strip shows the application's name in place of its first title.
        const AppEntry *app = apps_.byPid(pid);
        // With the name "Notes" and the titles "Main" and "File", index 0 reads "Notes" and index
        // 1 reads "File". Without an application record or a name, index 0 falls back to its own
        // title.
        const bool named = index == 0 && app && !app->localizedName.empty();
        return {AX::Success, WindowWire::stringValue(named ? app->localizedName : titles[index])};
    }
    if (name == "AXEnabled")
        return {AX::Success, WindowWire::boolValue(true)};
    if (name == "AXParent")
        return {AX::Success, WindowWire::elementValue(pid, Element::MenuBar)};
    // The menu behind a title is not listed: the answer is an empty list, not an error.
    if (name == "AXChildren")
        return {AX::Success, {{"elements", nlohmann::json::array()}}};
    // AXPosition and AXSize end here as well, since no frame is looked up for a single title.
    return {AX::AttributeUnsupported, nullptr};
}

MenuBarAccessibility::Outcome MenuBarAccessibility::statusItem(pid_t pid, std::uint32_t itemId,
                                                               const std::string &call,
                                                               const std::string &name) {
    const auto items = items_.itemsLeftToRight(pid);
    // The search covers only this process's items, so another application's item id is an invalid
    // element under this pid.
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const StatusItems::ItemView &i) { return i.id == itemId; });
    if (it == items.end())
        return {AX::InvalidElement, nullptr};
    if (call == "action") {
        if (name != "AXPress")
            return unsupported(call);
        // No front application is needed, unlike for a title. Nothing is read back from the press,
        // so Success says only that it was passed on.
        items_.press(itemId);
        return {AX::Success, nullptr};
    }
    if (name == "AXRole")
        return {AX::Success, WindowWire::stringValue("AXMenuBarItem")};
    if (name == "AXSubrole")
        return {AX::Success, WindowWire::stringValue("AXMenuExtra")};
    if (name == "AXSelected")
        return {AX::Success, WindowWire::boolValue(highlighted(pid) == (Element::StatusItem | itemId))};
    // Both names read the one label, and an empty label counts as no value.
    if (name == "AXTitle" || name == "AXDescription")
        return it->label.empty() ? Outcome{AX::NoValue, nullptr}
                                 : Outcome{AX::Success, WindowWire::stringValue(it->label)};
    if (name == "AXEnabled")
        return {AX::Success, WindowWire::boolValue(true)};
    if (name == "AXPosition" || name == "AXSize")
        return frameAttribute(name, it->frame);
    if (name == "AXParent")
        return {AX::Success, WindowWire::elementValue(pid, Element::ExtrasMenuBar)};
    if (name == "AXChildren")
        return {AX::Success, {{"elements", nlohmann::json::array()}}};
    return {AX::AttributeUnsupported, nullptr};
}

} // namespace SimDesktop
