#pragma once

#include <QLabel>

namespace Tavrin {

// One line of text that keeps to the width it is given by eliding its middle; the whole text is
// its tooltip and accessible name.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString full_;
};

} // namespace Tavrin
