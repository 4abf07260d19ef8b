#pragma once

#include "Tavrin/Settings/Kit/Binding.h"

#include <QAbstractButton>

namespace Tavrin {

// A switch-style toggle bound to a Boolean of a model. Its title is its accessible name whether or
// not the title is shown beside it (pages put the title in a label of their own when they show it).
class BoundSwitch : public QAbstractButton {
public:
    static constexpr QSize trackSize{38, 22};

    BoundSwitch(const QString &title, Binding<bool> binding, QWidget *parent = nullptr);

    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Binding<bool> binding_;
};

// The switch of `page` whose accessible name is `title`; throws std::out_of_range when there is none.
BoundSwitch &switchNamed(const QWidget &page, const QString &title);

} // namespace Tavrin
