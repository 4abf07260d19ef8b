#pragma once

class QKeyEvent;

// The platform's keys of a file panel, which reach it wherever its focus is: ⌘↓ opens the selected
// folder, ⌘↑ the folder above, ⌘⇧G asks for a path and ⌘⇧N for a new folder's name.
namespace Platform::Simulated::PanelKeys {

enum class Command { none, enterSelected, goUp, goTo, newFolder };

// The command `key` gives, if any.
Command of(const QKeyEvent &key);

} // namespace Platform::Simulated::PanelKeys
