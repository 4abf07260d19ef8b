#pragma once

#include "Ombrisk/Widgets/NativeSoftButtonStyle.h"

#include <QAbstractButton>
#include <QVariantAnimation>

#include <functional>

namespace Ombrisk {

// A push button drawn with `NativeSoftButtonStyle` in the accent colour it is built with (the
// current palette's, read when the page builds the button) until it is given another. Light or dark
// comes from its palette, which follows the desktop's appearance.
class NativeSoftButton : public QAbstractButton {
    Q_OBJECT
public:
    NativeSoftButton(const QString &text, QColor accent, QWidget *parent = nullptr);

    // Where every soft button of the process reads the desktop's reduce-motion setting: at each
    // press, so a change of the setting shows at the next press. Without one (empty), a button keeps
    // what `setReduceMotion` gave it.
    static void setReduceMotionSource(std::function<bool()> source);
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }
    // For a page that lives on while the user picks another palette.
    void setAccent(QColor accent);
    QSize sizeHint() const override;
    NativeSoftButtonStyle::Look currentLook() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pressChanged();
    bool isDark() const;

    NativeSoftButtonStyle style_;
    bool reduceMotion_ = false;
    double pressed_ = 0;
    QVariantAnimation animation_;
};

} // namespace Ombrisk
