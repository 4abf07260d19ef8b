#pragma once

#include "ProgramSession.h"

#include <QImage>
#include <QPoint>

#include <string>

// The program running in a private session with its settings window, driven as a person would:
// clicks and drags of the session's mouse at places of the window, read back through the saved
// document, the session's tools and the screen.
class SettingsWindow : public ProgramSession {
protected:
    Json sessionConfiguration() const override;

    // Starts the program and waits until the wheel tap listens and the window shows.
    pid_t startProgram();
    // A point of the window's content in screen points.
    QPoint onScreen(QPoint inWindow);
    void clickAt(QPoint inWindow);
    // The window's content as the viewer draws it (1140 × 820); kept in
    // $TAVRIN_SETTINGS_CAPTURES as `name`.png when that folder is given.
    QImage capture(const std::string &name);
    void setDark(bool dark);
    Json toolRuns() { return control({"tool", "journal"}); }

    pid_t program = 0;
};
