#pragma once

#include "LunketCore/Shortcut.h"
#include "Tavrin/Settings/Kit/Binding.h"

#include <QWidget>

namespace Platform {
class LocalMonitors;
}

namespace Tavrin {

class RecorderButton;

// A recorder button bound to a shortcut of its host's model: a recorded shortcut is written
// through the binding, and the button shows the binding's value again at the next `refresh`.
class KeyboardShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    KeyboardShortcutRecorder(Binding<LunketCore::Shortcut> shortcut, const QString &title,
                             Platform::LocalMonitors *monitors, QWidget *parent = nullptr);

    void refresh();
    RecorderButton &button() { return *button_; }

private:
    Binding<LunketCore::Shortcut> shortcut_;
    QString title_;
    RecorderButton *button_;
};

} // namespace Tavrin
