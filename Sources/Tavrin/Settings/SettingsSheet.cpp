#include "Tavrin/Settings/SettingsSheet.h"

#include "Tavrin/Settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Tavrin {

SettingsSheet::SettingsSheet(QWidget *parent, Frame frame) : QDialog(parent, Qt::Sheet) {
    setWindowModality(Qt::WindowModal);
    setFixedWidth(frame.width);
    setAutoFillBackground(true);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(frame.padding, frame.padding, frame.padding, frame.padding);
    body_->setSpacing(frame.spacing);
}

void SettingsSheet::addTitle(const QString &title, int pixels) {
    setWindowTitle(title);
    body_->addWidget(SettingsStyle::label(title, pixels, SettingsStyle::Tone::primary, 700));
}

QWidget *SettingsSheet::buttonRow(std::initializer_list<QWidget *> leading, QAbstractButton *save) {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (auto *control : leading)
        layout->addWidget(control);
    layout->addStretch();
    auto *cancel = new QPushButton(SettingsStyle::text(cancelTitle));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
    layout->addWidget(save);
    return bar;
}

} // namespace Tavrin
