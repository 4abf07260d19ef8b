/*
 * Shows whether access is granted and whether keyboard and mouse listening are ready, and passes
 * button clicks on to the two models. The card keeps no copy of these states: the models' change
 * signals all lead to `update`, which reads them afresh and rewrites both labels. Clicks change
 * nothing on the card directly, so a new state shows only once a model signals it.
 */
#include "Tavrin/Settings/Kit/PermissionCard.h"

#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/DisclosureButton.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Shell/Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

namespace {
QString text(const char *key) {
    return QString::fromStdString(localized(key));
}
QString ready(bool on) {
    return text(on ? "已就绪" : "未就绪");
}
} // namespace

// The widgets start without a parent and get one when their layouts are installed on the card,
// which then deletes them. Both models are held by reference and must outlive the card.
PermissionCard::PermissionCard(AppModel &model, InputModel &input, QWidget *parent)
    : QFrame(parent), model_(model), input_(input), trust_(new QLabel),
      systemSettings_(new QPushButton(QStringLiteral("系统设置"))), diagnostics_(new QWidget),
      status_(new QLabel), reconnect_(new QPushButton(QStringLiteral("重新连接"))),
      restart_(new QPushButton(QStringLiteral("重启 Tavrin"))) {
    setObjectName(QStringLiteral("permissionCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto *row = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("辅助功能"));
    Theme::text(*title, QStringLiteral("font-size: 13px;"), Theme::Tone::ink);
    Theme::text(*trust_, QStringLiteral("font-size: 12px;"), Theme::Tone::muted);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(trust_);
    row->addWidget(systemSettings_);
    layout->addLayout(row);

    // Made here and not in the initializer list, as it takes the `diagnostics_` widget it
    // discloses.
    disclosure_ = new DisclosureButton(QStringLiteral("连接诊断"), *diagnostics_);
    layout->addWidget(disclosure_);
    auto *details = new QVBoxLayout(diagnostics_);
    details->setContentsMargins(0, 8, 0, 0);
    details->setSpacing(10);
    const QString caption = QStringLiteral("font-size: 11px;");
    Theme::text(*status_, caption, Theme::Tone::muted);
    auto *hintLabel = new QLabel(text(hint));
    Theme::text(*hintLabel, caption, Theme::Tone::muted);
    details->addWidget(status_);
    details->addWidget(hintLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(reconnect_);
    buttons->addWidget(restart_);
    buttons->addStretch();
    details->addLayout(buttons);
    layout->addWidget(diagnostics_);

    // Must come after `disclosure_` is made, which is null until then.
    identify();
    connect(systemSettings_, &QPushButton::clicked, this, [this] { model_.openPermissions(); });
    connect(reconnect_, &QPushButton::clicked, this, [this] { input_.retryListening(); });
    connect(restart_, &QPushButton::clicked, this, [this] { input_.restart(); });
    // One loop can connect both signals only while they share a signature, as the list needs a
    // single type.
    for (auto signal : {&AppModel::trustedChanged, &AppModel::listeningChanged})
        connect(&model_, signal, this, &PermissionCard::update);
    connect(&input_, &InputModel::mouseListeningChanged, this, &PermissionCard::update);
    // The signals tell only of changes, so the labels are filled once here.
    update();
}

void PermissionCard::identify() {
    using GesturePageKit::setIdentifier;
    setIdentifier(this, QStringLiteral("permissionCard"));
    setIdentifier(trust_, QStringLiteral("permissionCard.trust"));
    setIdentifier(systemSettings_, QStringLiteral("permissionCard.systemSettings"));
    setIdentifier(disclosure_, QStringLiteral("permissionCard.diagnostics"));
    setIdentifier(status_, QStringLiteral("permissionCard.status"));
    setIdentifier(reconnect_, QStringLiteral("permissionCard.reconnect"));
    setIdentifier(restart_, QStringLiteral("permissionCard.restart"));
}

QString PermissionCard::trustText() const {
    return trust_->text();
}
QString PermissionCard::statusText() const {
    return status_->text();
}
bool PermissionCard::diagnosticsExpanded() const {
    return disclosure_->isChecked();
}

// Hides `QWidget::update`: called on the card, this rewrites the labels and asks for no repaint of
// the card itself.
void PermissionCard::update() {
    trust_->setText(text(model_.trusted() ? "已授权" : "未授权"));
    // The format is localized before it is filled, so a translation must keep %1 (keyboard) and %2
    // (mouse). With the keyboard listening and the mouse not, the untranslated line reads
    // "键盘监听：已就绪 · 鼠标监听：未就绪".
    status_->setText(text(statusFormat).arg(ready(model_.listening()), ready(input_.mouseListening())));
}

// Drawn as every other section card of the settings pages.
void PermissionCard::paintEvent(QPaintEvent *) {
    paintCard(*this);
}

} // namespace Tavrin
