#include "Platform/SimDesktop/Qt/InteractiveAlerts.h"

#include <QCoro/QCoroSignal>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Platform::Simulated {

QCoro::Task<int> InteractiveAlerts::run(Platform::AlertOptions options) {
    const QMessageBox::Icon icon = options.style == Platform::AlertStyle::critical ? QMessageBox::Critical
                                   : options.style == Platform::AlertStyle::warning ? QMessageBox::Warning
                                                                                    : QMessageBox::Information;
    QPointer<QMessageBox> box = new QMessageBox(icon, QString(), QString::fromStdString(options.message));
    box->setInformativeText(QString::fromStdString(options.informativeText));
    if (options.buttons.empty())
        options.buttons.push_back("好");
    std::vector<QAbstractButton *> buttons;
    for (const auto &title : options.buttons)
        buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
    box->setDefaultButton(static_cast<QPushButton *>(buttons.front()));
    box->open();
    if (shown_)
        shown_(*box);
    if (box->isVisible())
        co_await qCoro(box.data(), &QDialog::finished);
    if (!box)
        co_return 0;
    int index = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i])
            index = int(i);
    box->deleteLater();
    co_return index;
}

} // namespace Platform::Simulated
