#pragma once

#include <QAbstractButton>

#include <cstdint>

namespace VontrelCore {

// One tile of the switcher strip as Accessibility sees it: a button named with the tile's label
// that selects its application when pressed. The strip draws the tiles and takes the mouse itself,
// so a tile paints nothing and lets the mouse through.
class SwitcherTile : public QAbstractButton {
public:
    explicit SwitcherTile(QWidget *parent);

    std::int32_t pid() const { return pid_; }
    void setPid(std::int32_t pid) { pid_ = pid; }

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    std::int32_t pid_ = 0;
};

} // namespace VontrelCore
