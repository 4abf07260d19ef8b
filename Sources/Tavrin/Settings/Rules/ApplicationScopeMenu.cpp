/*
 * Offers two ways to add an application, each ending in a call of add_ with a list of URLs:
 * Finder's at once, others after the open panel has been awaited. The two static helpers make and
 * update the waiting line for a scope list; they use no state of the button, so the host owns the
 * line and passes in the current reading.
 */
#include "Tavrin/Settings/Rules/ApplicationScopeMenu.h"

#include "Tavrin/Scopes/ApplicationScopeSource.h"
#include "Tavrin/Scopes/ScopeReading.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/ShownText.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace Tavrin {

ApplicationScopeMenu::ApplicationScopeMenu(Platform::Desktop &desktop, Add add, bool compact, QWidget *parent)
    : QToolButton(parent), desktop_(desktop), add_(std::move(add)) {
    // The conditional binds more loosely than +, so the label is joined only to the second text.
    // The compact button shows a bare plus, which is why the accessible name is set to the label
    // in both forms.
    setText(compact ? QStringLiteral("+") : QStringLiteral("+  ") + SettingsStyle::text(label));
    setAccessibleName(SettingsStyle::text(label));
    setToolTip(SettingsStyle::text(help));
    setAutoRaise(true);
    // The button has no action of its own: a press opens the menu straight away.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QToolButton { font-size: 11px; padding: %1px; border: none; }"
                                 "QToolButton::menu-indicator { image: none; }")
                      .arg(compact ? 0 : 10));
    GesturePageKit::setIdentifier(this, compact ? QStringLiteral("scopes.addCompact")
                                                : QStringLiteral("scopes.add"));
    auto *menu = new QMenu(this);
    auto *finder = menu->addAction(SettingsStyle::text(finderItem), this,
                                   [this] { add_({ApplicationScopeSource::finderURL(desktop_)}); });
    GesturePageKit::setIdentifier(finder, QStringLiteral("scopes.add.finder"));
    menu->addSeparator();
    auto *other = menu->addAction(SettingsStyle::text(otherItem), this, [this] { chooseOther(); });
    GesturePageKit::setIdentifier(other, QStringLiteral("scopes.add.other"));
    setMenu(menu);
}

QLabel *ApplicationScopeMenu::readingLine(const QString &identifier) {
    auto *line = SettingsStyle::label(QString(), 10, SettingsStyle::Tone::secondary);
    GesturePageKit::setIdentifier(line, identifier);
    // Its room is kept while it is hidden, so the list above neither jumps nor loses the row it
    // scrolls into view when an add begins and ends.
    auto policy = line->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    line->setSizePolicy(policy);
    // The label starts without text, so the room kept for it is set to the height of one line in
    // its own font.
    line->setMinimumHeight(line->fontMetrics().height());
    line->hide();
    return line;
}

// An empty optional hides the line and clears its text; otherwise the name being read is placed
// into the waiting text.
void ApplicationScopeMenu::showReading(QLabel &line, const std::optional<std::string> &reading) {
    line.setVisible(reading.has_value());
    line.setText(
        reading ? ShownText::around(SettingsStyle::text(ScopeReading::waitingText), ShownText::line(*reading))
                      .text()
                : QString());
}

QCoro::Task<void> ApplicationScopeMenu::chooseOther() {
    QPointer<ApplicationScopeMenu> self(this);
    auto urls = co_await ApplicationScopeSource::choose(desktop_, panelTitle, true);
    // The button may be destroyed while the panel is open, and add_ with it. A cancelled panel
    // gives no URLs, and add_ is then not called.
    if (!self || urls.empty())
        co_return;
    add_(std::move(urls));
}

} // namespace Tavrin
