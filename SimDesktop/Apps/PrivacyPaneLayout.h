#pragma once

// Where the Accessibility pane of the System Settings stand-in puts its rows, in points from the
// top-left of its window's content: what a test clicks is where the pane draws it.
namespace SimDesktopApps::PrivacyPaneLayout {

inline constexpr double width = 560;
inline constexpr double height = 300;
inline constexpr double margin = 24;
inline constexpr double headingTop = 20;
inline constexpr double explanationTop = 54;
inline constexpr double textHeight = 30;
inline constexpr double firstRowTop = 96;
inline constexpr double rowHeight = 44;
inline constexpr double switchWidth = 38;
inline constexpr double switchHeight = 22;

// The centre of row `index`'s switch; a press anywhere on the row flips it.
inline constexpr double switchCentreX = width - margin - 12 - switchWidth / 2;
inline constexpr double rowCentreY(int index) {
    return firstRowTop + rowHeight * index + rowHeight / 2;
}

inline constexpr double switchLeft = switchCentreX - switchWidth / 2;
inline constexpr double switchTop(int index) {
    return rowCentreY(index) - switchHeight / 2;
}
inline constexpr double rowTop(int index) {
    return firstRowTop + rowHeight * index;
}
inline constexpr double innerWidth = width - 2 * margin;
// The list is one row high when empty (its message takes the row); the footer follows it.
inline constexpr double listHeight(int rows) {
    return rowHeight * (rows > 0 ? rows : 1);
}
inline constexpr double footerTop(int rows) {
    return firstRowTop + listHeight(rows) + 16;
}
inline constexpr double footerHeight = 60;

} // namespace SimDesktopApps::PrivacyPaneLayout
