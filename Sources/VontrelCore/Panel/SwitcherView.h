#pragma once

#include "VontrelCore/Panel/SwitcherNames.h"
#include "VontrelCore/Panel/SwitcherTile.h"
#include "VontrelCore/PanelModel.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VontrelCore {

// The content of the switcher panel: a rounded translucent strip with one tile per application of
// the session, in session order: icon, initial badge, name; the selection tinted with the accent,
// a failed one marked in orange. A strip wider than the panel scrolls so the selection stays in
// view. It only reads the model, and calls its `onSelect` for a clicked tile.
class SwitcherView : public QWidget {
public:
    static constexpr int tileWidth = 112;
    static constexpr int sidePadding = 16;
    static constexpr int topPadding = 18;
    static constexpr int iconSize = 80;
    static constexpr const char *failureHelp = "暂时无法切换，请重试";

    using Accent = std::function<QColor()>;
    using Localize = std::function<std::string(const std::string &)>;

    SwitcherView(PanelModel &model, Accent accent, bool badgeUsesAccent, Localize localize,
                 QWidget *parent = nullptr);

    // Starts drawing these applications' names off the main thread, for tiles to come.
    void prepareNames(const std::vector<std::string> &names);
    // Whether a tile would show this name now.
    bool hasDrawn(const std::string &name) const;
    // The tile under a point of the view, if any.
    std::optional<std::int32_t> tileAt(QPoint point) const;
    // A tile's accessibility label: name, badge, and the selection suffix for the selected one.
    std::string tileLabel(const AppEntry &entry) const;
    // The tiles' Accessibility elements, in session order.
    const std::vector<SwitcherTile *> &tiles() const { return tiles_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void modelChanged(PanelModel::Property property);
    void scrollToSelection();
    void syncTiles();
    QRect tileRect(std::size_t index) const;
    void paintTile(QPainter &painter, const AppEntry &entry, QRect rect, const QColor &accent);
    void paintBadge(QPainter &painter, const QString &badge, const QFont &badgeFont, QRect icon,
                    const QColor &accent) const;
    QImage iconFor(std::int32_t pid) const;

    PanelModel &model_;
    Accent accent_;
    bool badgeUsesAccent_;
    Localize localize_;
    int scrollOffset_ = 0;
    std::vector<SwitcherTile *> tiles_;
    SwitcherNames names_;
};

} // namespace VontrelCore
