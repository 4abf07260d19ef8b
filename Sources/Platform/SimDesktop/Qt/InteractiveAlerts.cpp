#include "Platform/SimDesktop/Qt/InteractiveAlerts.h"

#include "Platform/AccessibilityProperties.h"
#include "Platform/ModalQuestion.h"

#include <QCoro/QCoroSignal>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>

namespace Platform::Simulated {

namespace {

constexpr int accessoryWidth = 420;
constexpr int accessoryMaximumHeight = 220;
constexpr int accessoryInset = 8;

// The styled accessory text in a read-only, selectable view as tall as its text up to 220
// points, then scrolling; it takes the row above the buttons, where an accessory view sits.
void addAccessory(QMessageBox &box, const std::string &richText, Platform::Workspace *links) {
    auto *view = new QTextBrowser(&box);
    view->setObjectName(QStringLiteral("accessory"));
    view->setReadOnly(true);
    view->setOpenLinks(false);
    // Only web addresses leave the alert, and through the workspace as any other opened address.
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [links](const QUrl &url) {
        const auto scheme = url.scheme().toLower();
        if (links && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            links->openURL(url.toString(QUrl::FullyEncoded).toStdString());
    });
    view->setFrameShape(QFrame::NoFrame);
    view->viewport()->setAutoFillBackground(false);
    view->document()->setDocumentMargin(accessoryInset);
    view->setHtml(QString::fromStdString(richText));
    view->document()->setTextWidth(accessoryWidth);
    const int height = int(std::ceil(view->document()->size().height()));
    view->setFixedSize(accessoryWidth, std::min(height, accessoryMaximumHeight));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *buttons = box.findChild<QDialogButtonBox *>();
    if (!grid || !buttons)
        return;
    const int row = grid->rowCount();
    grid->removeWidget(buttons);
    grid->addWidget(view, row - 1, 0, 1, grid->columnCount());
    grid->addWidget(buttons, row, 0, 1, grid->columnCount());
}

} // namespace

QCoro::Task<int> InteractiveAlerts::run(Platform::AlertOptions options,
                                        std::shared_ptr<Platform::CancelToken> dismissal) {
    const QMessageBox::Icon icon = options.style == Platform::AlertStyle::critical ? QMessageBox::Critical
                                   : options.style == Platform::AlertStyle::warning
                                       ? QMessageBox::Warning
                                       : QMessageBox::Information;
    QPointer<QMessageBox> box = new QMessageBox(icon, QString(), QString::fromStdString(options.message));
    box->setInformativeText(QString::fromStdString(options.informativeText));
    // The texts may name a file, an application or repeat the network's words: shown as written,
    // as the system's alerts show every text but the accessory's.
    for (auto *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // A screen reader names a window by its title as it opens: the alert is titled by what it says.
    // Its icon is a picture in a label without text, which would read as an empty text before the
    // message.
    box->setWindowTitle(QString::fromStdString(options.message));
    for (auto *label : box->findChildren<QLabel *>())
        if (label->text().isEmpty())
            label->setProperty(Platform::AccessibilityProperties::ignored, true);
    if (options.buttons.empty())
        options.buttons.push_back("好");
    std::vector<QAbstractButton *> buttons;
    for (const auto &title : options.buttons) {
        buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole));
        // As the system's alerts do, Escape presses the button named Cancel.
        if (title == "取消" || title == "Cancel")
            box->setEscapeButton(buttons.back());
    }
    box->setDefaultButton(static_cast<QPushButton *>(buttons.front()));
    if (!options.accessoryRichText.empty())
        addAccessory(*box, options.accessoryRichText, links_);
    // A screen reader reads the question whole before its answers, in the order it is drawn: the
    // informative line and the accessory, made after the buttons, are put back before them.
    if (auto *answers = box->findChild<QDialogButtonBox *>()) {
        for (auto *label : box->findChildren<QLabel *>())
            if (!label->text().isEmpty() && label->text() == box->informativeText())
                label->stackUnder(answers);
        if (auto *accessory = box->findChild<QTextBrowser *>(QStringLiteral("accessory")))
            accessory->stackUnder(answers);
    }
    // The question holds the whole program until it is answered: a press behind it acted (a second
    // panel opened over it, the switch behind it flipped).
    Platform::ModalQuestion::ask(*box);
    Platform::Subscription dismissed;
    if (dismissal)
        dismissed = dismissal->onCancel([box] {
            if (box)
                box->reject();
        });
    if (shown_)
        shown_(*box);
    if (box->isVisible())
        co_await qCoro(box.data(), &QDialog::finished);
    if (!box)
        co_return notShown;
    int index = notShown; // closed without a button
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i])
            index = int(i);
    box->deleteLater();
    co_return index;
}

} // namespace Platform::Simulated
