#pragma once

#include <QWidget>

class QLabel;

namespace Tavrin {

// A listening status line: a small filled circle, green while the tap it tells of is installed and
// enabled and orange otherwise, followed by a short text.
class StatusLine : public QWidget {
public:
    static constexpr int dot = 6;
    static QColor ready() { return {52, 199, 89}; }
    static QColor waiting() { return {255, 149, 0}; }

    explicit StatusLine(int points, QWidget *parent = nullptr);

    void setState(bool ready, const QString &text);
    QString text() const;
    QColor colour() const { return colour_; }

private:
    class Dot;
    Dot *dot_;
    QLabel *text_;
    QColor colour_;
};

} // namespace Tavrin
