#pragma once

#include "Tavrin/Settings/Kit/ShownText.h"

#include <QLabel>

namespace Tavrin {

// One line of text that keeps to the width it is given by eliding it (its middle by default, so a
// path keeps both ends); the whole text is its tooltip and accessible name. It asks for no width of
// its own, so a long text never widens the column it stands in.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget *parent = nullptr);

    void setFullText(const ShownText &text);
    const QString &fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int shortest = 40;

    void elide();
    // The whole text's width, rounded up.
    int wholeWidth() const;

    Qt::TextElideMode mode_;
    QString full_;
};

} // namespace Tavrin
