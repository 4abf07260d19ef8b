#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace Platform {
class Desktop;
}

namespace Tavrin {

// Lets the user drop application bundles from Finder anywhere on a list: the dropped URLs go to
// `add` in one call, in their order, and it decides what is acceptable. While a drag with file URLs hovers,
// the list is outlined in the accent colour. It is an overlay over the list that takes no clicks.
class ApplicationDropTarget : public QWidget {
    Q_OBJECT

public:
    static constexpr double radius = 10;
    static constexpr double lineWidth = 2;

    ApplicationDropTarget(Platform::Desktop &desktop, QWidget *content,
                          std::function<void(std::vector<std::string>)> add);

    bool targeted() const { return targeted_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setTargeted(bool targeted);

    Platform::Desktop &desktop_;
    QWidget *content_;
    std::function<void(std::vector<std::string>)> add_;
    bool targeted_ = false;
};

} // namespace Tavrin
