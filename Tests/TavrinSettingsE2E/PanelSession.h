#pragma once

#include "SettingsWindow.h"

#include <map>
#include <optional>
#include <string>

// The program on its configuration page, with the file panels interactive and a rule that turns ⌃H
// into ←: a panel test types ⌃H at the Finder to see that the program's keyboard tap, whose callback
// runs on the main thread, still answers.
class PanelSession : public SettingsWindow {
protected:
    // Starts the program (with `environment` added to its own) and waits for its window, its tap
    // and the configuration page.
    void startWithTheArrowRule(const std::map<std::string, std::string> &environment = {});
    void bringTheProgram();
    std::optional<Json> titled(const std::string &role, const std::string &title);
    // Whether a text of the program reads `text` now.
    bool says(const std::string &text);
    // The control pressed through Accessibility, once it is there.
    bool pressIn(const std::string &role, const std::string &title);
    // Whether the desktop switched a tap off because its callback did not answer in time.
    bool tapWasDisabled();
    // The program's threads that do the panels' file work, by the name the system shows for them.
    int readers();
    // ⌃H typed at the Finder arrives as ← (expected; `what` names the step in a failure).
    void expectTheKeyRemapped(const std::string &what);

    TestSupport::SessionProcess *running_ = nullptr;
};
