/*
 * Builds one entry of a scope list and paints its selected state. The constructor sets icon, name
 * and layout from the scope once; the count stays blank until `present` is called, and later
 * changes of count or selection come through there too. `present` passes the selection to the base
 * class, where `paintEvent` reads it back for the fill. A context-menu event becomes
 * `menuRequested`, which the owner answers.
 */
#include "Tavrin/Settings/Rules/ScopeRow.h"

#include "Platform/Desktop.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Settings/Kit/AppIcon.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace Tavrin {

// The name is read from `scope_`, since `scope` has been moved from by then; this needs `scope_`
// declared before `name_` in the class.
ScopeRow::ScopeRow(Platform::Desktop &desktop, std::optional<LunketCore::AppScope> scope, Look look,
                   QWidget *list)
    : SidebarRow(list, radius), desktop_(desktop), scope_(std::move(scope)), look_(look),
      name_(SettingsStyle::label(
          SettingsStyle::bounded(SettingsStyle::text(scope_ ? scope_->name : AppModel::allApplicationsName)),
          12)),
      countLabel_(SettingsStyle::label(QString(), 10, SettingsStyle::Tone::secondary)) {
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, look_.verticalPadding, 10, look_.verticalPadding);
    line->setSpacing(8);
    // The icon only pictures the name, and the count is read with its meaning as the row's
    // description: neither is read on its own.
    auto *icon = new AppIcon(desktop_, scope_);
    decorative(*icon);
    decorative(*countLabel_);
    line->addWidget(icon);
    // With its width hint ignored, a long name cannot widen the row: it gets what icon and count
    // leave.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name_->setMinimumWidth(0);
    line->addWidget(name_, 1);
    if (!look_.countInRowColour) {
        QFont mono = countLabel_->font();
        mono.setStyleHint(QFont::Monospace);
        mono.setFamily(QStringLiteral("monospace"));
        countLabel_->setFont(mono);
    }
    line->addWidget(countLabel_);
    setMinimumHeight(AppIcon::side + 2 * look_.verticalPadding);
    setAccessibleName(name_->text());
}

std::string ScopeRow::identifier() const {
    return scope_ ? scope_->id : std::string(AppModel::allApplications);
}

void ScopeRow::present(int count, bool selected) {
    // `count_` starts at -1, so a first count of 0 differs and is written as "0" instead of
    // leaving the label blank.
    if (count != count_) {
        count_ = count;
        countLabel_->setText(QString::number(count));
        setAccessibleDescription(SettingsStyle::text("%1 条规则").arg(count));
    }
    setChosen(selected);
    // The ink is read again at each change of the appearance; the accent is the same in both.
    std::optional<QColor> accent;
    if (selected)
        accent = Theme::accent();
    const auto inRowColour = [accent](int pixels) {
        return [accent, pixels] {
            return QStringLiteral("font-size: %1px; color: %2;")
                .arg(pixels)
                .arg(Theme::css(accent.value_or(Theme::ink())));
        };
    };
    Theme::follow(*name_, inRowColour(12));
    // Otherwise the count keeps the secondary tone from the constructor, selected or not.
    if (look_.countInRowColour)
        Theme::follow(*countLabel_, inRowColour(10));
    update();
}

void ScopeRow::contextMenuEvent(QContextMenuEvent *event) {
    // The global row has no scope to act on; the ignored event passes on to the parent widget.
    if (!scope_) {
        event->ignore();
        return;
    }
    emit menuRequested(contextMenuPlace(*this, *event), event->reason() == QContextMenuEvent::Keyboard);
}

// The fill is read afresh at each paint, so a palette change shows at once.
void ScopeRow::paintEvent(QPaintEvent *) {
    // The base class's painting is not called, so an unselected row draws no background or button
    // frame.
    if (!chosen())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::accent();
    fill.setAlphaF(float(selectedFill));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(path, fill);
}

} // namespace Tavrin
