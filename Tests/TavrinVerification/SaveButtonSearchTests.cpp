#include "Tavrin/Verification/SettingsWindow/DoublePressUIVerification.h"

#include <gtest/gtest.h>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace SaveButtonSearchTests {

namespace {

using Platform::AXError;
using Platform::AXValue;
using Tavrin::DoublePressUIVerification;

// An element of a scripted tree: an identifier, and children given as whatever value the test
// chooses (a list of elements, or something else).
class TreeElement : public Platform::AXElement {
public:
    std::optional<std::string> identifier;
    AXValue children = std::vector<Platform::AXElementRef>{};

    pid_t processIdentifier() const override { return 1; }
    AXError copyAttribute(const std::string &name, AXValue &value) override {
        if (name == "AXIdentifier" && identifier) {
            value = *identifier;
            return AXError::success;
        }
        if (name == "AXChildren") {
            value = children;
            return AXError::success;
        }
        return AXError::noValue;
    }
    AXError setAttribute(const std::string &, const AXValue &) override {
        return AXError::attributeUnsupported;
    }
    AXError performAction(const std::string &) override { return AXError::actionUnsupported; }
    AXError setMessagingTimeout(float) override { return AXError::success; }
    bool isEqual(const Platform::AXElement &other) const override { return &other == this; }
};

std::shared_ptr<TreeElement> element(std::optional<std::string> identifier = std::nullopt) {
    auto made = std::make_shared<TreeElement>();
    made->identifier = std::move(identifier);
    return made;
}

// A chain from the application element down to an element `depth` levels below it.
std::pair<std::shared_ptr<TreeElement>, std::shared_ptr<TreeElement>> chain(int depth) {
    auto root = element();
    auto last = root;
    for (int i = 0; i < depth; ++i) {
        auto next = element();
        last->children = std::vector<Platform::AXElementRef>{next};
        last = next;
    }
    return {root, last};
}

} // namespace

// The search goes as deep as 23 levels below the application element and no deeper.
TEST(SaveButtonSearch, FindsTheButtonDownToTheDeepestLevelOnly) {
    for (const auto &[depth, found] : std::vector<std::pair<int, bool>>{{0, true}, {23, true}, {24, false}}) {
        SCOPED_TRACE(depth);
        auto [root, deepest] = chain(depth);
        deepest->identifier = "keyboard-rule-save";
        const auto result = DoublePressUIVerification::findElement(root, "keyboard-rule-save", 0);
        EXPECT_EQ(result.get(), found ? deepest.get() : nullptr);
    }
}

// Depth first in child order: a match inside an earlier child wins over a later sibling, and
// children that are not a list of elements count as none.
TEST(SaveButtonSearch, TheFirstMatchDepthFirstWinsAndOddChildrenAreNone) {
    auto root = element();
    auto first = element();
    auto inner = element("keyboard-rule-save");
    auto later = element("keyboard-rule-save");
    auto odd = element();
    odd->children = std::string("not a list");
    first->children = std::vector<Platform::AXElementRef>{inner};
    root->children = std::vector<Platform::AXElementRef>{odd, first, later};
    EXPECT_EQ(DoublePressUIVerification::findElement(root, "keyboard-rule-save", 0).get(), inner.get());
    EXPECT_EQ(DoublePressUIVerification::findElement(odd, "keyboard-rule-save", 0), nullptr);
    EXPECT_EQ(DoublePressUIVerification::findElement(root, "other", 0), nullptr);
}

} // namespace SaveButtonSearchTests
