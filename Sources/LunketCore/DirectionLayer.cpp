#include "LunketCore/DirectionLayer.h"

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

constexpr std::array<Arrow, 4> arrows{{
    {4, "H", 123, "←"},
    {38, "J", 125, "↓"},
    {40, "K", 126, "↑"},
    {37, "L", 124, "→"},
}};

constexpr std::uint64_t control = 0x40000, shift = 0x20000, option = 0x80000, command = 0x100000;

} // namespace

std::vector<MappingRule> rules() {
    std::vector<MappingRule> result;
    result.reserve(32);
    for (unsigned step = 0; step < 8; ++step) {
        const std::uint64_t extra =
            (step & 1 ? shift : 0) | (step & 2 ? option : 0) | (step & 4 ? command : 0);
        for (const auto &arrow : arrows) {
            result.emplace_back(
                Base::Uuid::random(), "方向键 " + std::string(arrow.targetLabel), std::nullopt,
                Shortcut(arrow.sourceKey, control | extra, std::string(arrow.sourceLabel)),
                Shortcut(arrow.targetKey, extra, std::string(arrow.targetLabel)), true, std::nullopt);
        }
    }
    return result;
}

} // namespace LunketCore::DirectionLayer
