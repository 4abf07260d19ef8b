#pragma once

#include "Tavrin/Shell/InputModel.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace Tavrin {

class BoundSwitch;

// The strip above every page: which page this is, and the master switch of all input processing,
// so every engine can be paused from any page. Follows the model in place.
class SettingsHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 55;
    static constexpr const char *titleFormat = "Tavrin  /  %1";
    static constexpr const char *switchTitle = "总开关";

    explicit SettingsHeader(InputModel &input, QWidget *parent = nullptr);

    QString title() const;
    QAbstractButton &masterSwitch();

private:
    void update();

    InputModel &input_;
    QLabel *title_;
    BoundSwitch *switch_;
};

} // namespace Tavrin
