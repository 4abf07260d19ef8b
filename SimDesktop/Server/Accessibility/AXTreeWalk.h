#pragma once

#include "SimDesktop/Protocol/AXAnswerSize.h"
#include "SimDesktop/Server/Accessibility/Accessibility.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace SimDesktop {

// Reads an application's whole control tree the way another process would: one several-attributes
// call per element, the children of each asked as soon as it answers. Nodes are
// {element, role, subrole?, identifier?, title?, description?, value?, selected?, enabled?, frame?,
// children}
// where `element` is the handle "window:node" the `ax` commands take and `frame` is
// {x, y, width, height} in screen points; an attribute the element does not answer is left out.
class AXTreeWalk : public std::enable_shared_from_this<AXTreeWalk> {
public:
    // error 0 and the tree, or the error of the first element.
    using Done = std::function<void(int error, nlohmann::json tree)>;

    // At most this many elements are read; the rest of a larger tree is left out.
    static constexpr std::size_t Limit = 5000;

    static void start(Accessibility &accessibility, pid_t caller, pid_t pid, std::uint32_t window, Done done);

    // The handle of an element value ("window:node") and back; false for a malformed handle.
    static std::string handle(std::uint32_t window, std::uint64_t node);
    static bool parseHandle(const std::string &text, std::uint32_t &window, std::uint64_t &node);
    // A typed wire value as plain JSON: a Boolean, number or string as it is, a point or size as
    // [a, b], a text range as {location, length}, an element as its handle, a list of elements as a
    // list of handles.
    static nlohmann::json plain(const nlohmann::json &typed);
    // `tree` with its largest texts left out until its wire form fits `room`, so the whole tree is
    // one answer whatever its controls hold.
    static nlohmann::json fit(nlohmann::json tree, std::size_t room = AXAnswerSize::Room);

private:
    struct Element {
        std::uint32_t window = 0;
        std::uint64_t node = 0;
        nlohmann::json fields = nlohmann::json::object();
        std::vector<std::size_t> children;
    };

    AXTreeWalk(Accessibility &accessibility, pid_t caller, pid_t pid, Done done)
        : accessibility_(accessibility), caller_(caller), pid_(pid), done_(std::move(done)) {}
    bool isApplication(std::size_t index) const;
    void visit(std::size_t index);
    void read(std::size_t index, const nlohmann::json &reply);
    nlohmann::json assemble(std::size_t index) const;

    Accessibility &accessibility_;
    pid_t caller_;
    pid_t pid_;
    Done done_;
    std::vector<Element> elements_;
    std::size_t outstanding_ = 0;
    int error_ = 0;
};

} // namespace SimDesktop
