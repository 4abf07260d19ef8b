#pragma once

#include "LunketCore/AppScope.h"
#include "Platform/Desktop.h"

#include <QWidget>

#include <optional>

namespace Tavrin {

// An application's icon in the scope lists: 23 × 23 points whatever the image (`AppIconCache`'s,
// a faint tile while it is read), or a grid symbol in the accent colour for "all applications".
class AppIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 23;

    AppIcon(Platform::Desktop &desktop, std::optional<LunketCore::AppScope> app, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Platform::Desktop &desktop_;
    std::optional<LunketCore::AppScope> app_;
};

} // namespace Tavrin
