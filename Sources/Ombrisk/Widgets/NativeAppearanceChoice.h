#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QAbstractButton>
#include <QIcon>

namespace Ombrisk {

// One palette in the appearance picker: its application icon, its name and a check mark when it
// is the current choice, on a rounded card tinted with the palette's colour. The whole card takes
// the click.
class NativeAppearanceChoice : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int cardHeight = 56;
    static constexpr double cornerRadius = 11;
    static constexpr int sidePadding = 11;
    static constexpr int iconSide = 38;
    static constexpr int spacing = 10;

    NativeAppearanceChoice(NativeAccentPalette palette, QIcon icon, QWidget *parent = nullptr);

    NativeAccentPalette accentPalette() const { return palette_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The title in the language of the picker; the accessibility texts follow.
    void setTexts(const QString &title, const QString &accessibleName, const QString &accessibleValue);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {10, cardHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintCheckMark(QPainter &painter, const QRectF &box) const;

    NativeAccentPalette palette_;
    QIcon icon_;
    bool selected_ = false;
};

} // namespace Ombrisk
