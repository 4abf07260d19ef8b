#pragma once

// Where the Accessibility pane of the System Settings stand-in puts its rows, in points from the
// top-left of its window's content: what a test clicks is where the pane draws it.
namespace SimDesktopApps::PrivacyPaneLayout {

inline constexpr double width = 560;
inline constexpr double height = 300;
inline constexpr double margin = 24;
inline constexpr double firstRowTop = 96;
inline constexpr double rowHeight = 44;
inline constexpr double switchWidth = 38;
inline constexpr double switchHeight = 22;

// The centre of row `index`'s switch; a press anywhere on the row flips it.
inline constexpr double switchCentreX = width - margin - 12 - switchWidth / 2;
inline constexpr double rowCentreY(int index) {
    return firstRowTop + rowHeight * index + rowHeight / 2;
}

} // namespace SimDesktopApps::PrivacyPaneLayout
