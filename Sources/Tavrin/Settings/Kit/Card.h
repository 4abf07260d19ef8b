#pragma once

#include <QWidget>

namespace Tavrin {

// The rounded, softly filled panel of every settings page. It wraps its content at the content's
// own size (no padding, no shadow, no clipping) and picks its fill from the appearance at each
// paint, so switching between light and dark recolours every card at once.
class Card : public QWidget {
public:
    static constexpr double radius = 16;
    static constexpr double lightFill = 0.8;
    static constexpr double darkFill = 0.045;
    static constexpr double borderOpacity = 0.06;

    explicit Card(QWidget *content, QWidget *parent = nullptr);

    QWidget &content() { return *content_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *content_;
};

// `content` drawn as a section card; the caller pads the content first.
Card *card(QWidget *content);
// Paints `widget`'s whole rectangle as a section card: for a widget that is a card by itself.
void paintCard(QWidget &widget);

} // namespace Tavrin
