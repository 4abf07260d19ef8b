#pragma once

// The dynamic properties through which a widget tells the UI toolkit's Accessibility bridge what the
// toolkit has no place for. The kit's drawn controls set them without linking the bridge, and the
// bridge reads them, so both sides spell each name from here.
namespace Platform::AccessibilityProperties {

// The control's "AXIdentifier", which checks search by (a string; a widget or a menu action).
inline constexpr char identifier[] = "accessibilityIdentifier";
// The control's "AXValue" in place of what the toolkit reports: a number reads as a number,
// anything else as text.
inline constexpr char value[] = "accessibilityValue";
// The control's "AXRole" where a drawn control stands for one the toolkit has no class for.
inline constexpr char role[] = "accessibilityRole";
// The control's "AXSubrole" ("AXSwitch"); none when unset.
inline constexpr char subrole[] = "accessibilitySubrole";
// The control's "AXSelected" (a Boolean): the current row of a selectable list, or the row that
// holds the keyboard's highlight in a menu.
inline constexpr char selected[] = "accessibilitySelected";
// A slider's "AXMinValue" and "AXMaxValue" in the units of the value it shows: a value written
// through Accessibility is placed between them, by a slider that shows a value of its own
// (Platform::ShownValueSlider), else at the nearest of the slider's positions.
inline constexpr char minValue[] = "accessibilityMinValue";
inline constexpr char maxValue[] = "accessibilityMaxValue";
// True on a widget that only decorates another (a focus ring laid over a control): it is no
// element, else a screen reader would announce an empty group wherever the focus stands.
inline constexpr char ignored[] = "accessibilityIgnored";

} // namespace Platform::AccessibilityProperties
