#pragma once

// The Accessibility roles our controls answer, spelled once: the bridge reads them, and a drawn
// control that stands for one the toolkit has no class for sets one of them as its role property
// (AccessibilityProperties.h).
namespace Platform::AccessibilityRoles {

inline constexpr char application[] = "AXApplication";
inline constexpr char window[] = "AXWindow";
inline constexpr char sheet[] = "AXSheet";
inline constexpr char group[] = "AXGroup";
inline constexpr char button[] = "AXButton";
inline constexpr char checkBox[] = "AXCheckBox";
inline constexpr char disclosureTriangle[] = "AXDisclosureTriangle";
inline constexpr char radioButton[] = "AXRadioButton";
inline constexpr char radioGroup[] = "AXRadioGroup";
inline constexpr char staticText[] = "AXStaticText";
inline constexpr char textField[] = "AXTextField";
inline constexpr char textArea[] = "AXTextArea";
inline constexpr char scrollArea[] = "AXScrollArea";
inline constexpr char scrollBar[] = "AXScrollBar";
inline constexpr char slider[] = "AXSlider";
inline constexpr char popUpButton[] = "AXPopUpButton";
inline constexpr char progressIndicator[] = "AXProgressIndicator";
inline constexpr char list[] = "AXList";
inline constexpr char row[] = "AXRow";
inline constexpr char table[] = "AXTable";
inline constexpr char outline[] = "AXOutline";
inline constexpr char tabGroup[] = "AXTabGroup";
inline constexpr char menu[] = "AXMenu";
inline constexpr char menuItem[] = "AXMenuItem";
inline constexpr char heading[] = "AXHeading";

} // namespace Platform::AccessibilityRoles
