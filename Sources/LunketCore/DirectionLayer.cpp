/*
 * Crosses a fixed table of four key pairs with the eight subsets of three extra modifiers, giving
 * 8 × 4 = 32 rules.
 */
#include "LunketCore/DirectionLayer.h"

#include "SystemValues/EventConstants.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace LunketCore::DirectionLayer {

namespace {

struct Arrow {
    std::uint16_t sourceKey;
    std::string_view sourceLabel;
    std::uint16_t targetKey;
    std::string_view targetLabel;
};

namespace Key = SystemValues::KeyCode;
namespace Flag = SystemValues::EventFlag;

constexpr std::array<Arrow, 4> arrows{{
    {Key::H, "H", Key::LeftArrow, "←"},
    {Key::J, "J", Key::DownArrow, "↓"},
    {Key::K, "K", Key::UpArrow, "↑"},
    {Key::L, "L", Key::RightArrow, "→"},
}};

} // namespace

std::vector<MappingRule> rules() {
    std::vector<MappingRule> result;
    result.reserve(32);
    for (unsigned step = 0; step < 8; ++step) {
        // The bits of `step` choose the extra modifiers: step 3 (binary 011) gives Shift and
        // Option, so Control+Shift+Option+H becomes Shift+Option+Left. Control is added to the
        // source alone, so the target never carries it.
        const std::uint64_t extra =
            (step & 1 ? Flag::Shift : 0) | (step & 2 ? Flag::Alternate : 0) | (step & 4 ? Flag::Command : 0);
        for (const auto &arrow : arrows) {
            result.emplace_back(
                Base::Uuid::random(), "方向键 " + std::string(arrow.targetLabel), std::nullopt,
                Shortcut(arrow.sourceKey, Flag::Control | extra, std::string(arrow.sourceLabel)),
                Shortcut(arrow.targetKey, extra, std::string(arrow.targetLabel)), true, std::nullopt);
        }
    }
    return result;
}

} // namespace LunketCore::DirectionLayer
