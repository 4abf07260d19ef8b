#include "Tavrin/Settings/Rules/ActionPicker.h"

#include "Ombrisk/Widgets/NativeMenuStyle.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace Tavrin {

namespace {

QString text(std::string_view key) {
    return SettingsStyle::text(std::string(key));
}

void addSection(QStandardItemModel &model, Domvel::ActionCategory category) {
    auto *header = new QStandardItem(text(category.title()));
    header->setFlags(Qt::NoItemFlags);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    model.appendRow(header);
    for (const Domvel::Action action : Domvel::Action::allCases()) {
        if (action.category() != category)
            continue;
        auto *item = new QStandardItem(text(action.title()));
        item->setData(QString::fromUtf8(action.rawValue().data(), qsizetype(action.rawValue().size())));
        model.appendRow(item);
    }
}

} // namespace

ActionPicker::ActionPicker(Binding<Domvel::Action> action, QWidget *parent)
    : QComboBox(parent), action_(std::move(action)) {
    setAccessibleName(SettingsStyle::text(title));
    auto *items = new QStandardItemModel(this);
    for (const auto category : Domvel::ActionCategory::allCases())
        addSection(*items, category);
    setModel(items);
    connect(this, &QComboBox::activated, this, [this](int index) {
        const auto raw = itemData(index, Qt::UserRole + 1).toString().toStdString();
        if (const auto chosen = Domvel::Action::fromRawValue(raw))
            action_.write(*chosen);
        refresh();
    });
    refresh();
}

// The list is as wide as its longest title with the room the application's menu rows give a title
// (they draw the list's rows too), however narrow the picker stands in its row: it used to take
// the picker's width and cut "打开网址 / 文件 / 文件夹".
void ActionPicker::showPopup() {
    auto *list = view();
    const QFontMetrics metrics(list->font());
    int longest = 0;
    for (int row = 0; row < count(); ++row)
        longest = std::max(longest, metrics.horizontalAdvance(itemText(row)));
    const int widest =
        std::max(list->sizeHintForColumn(0), longest + Ombrisk::NativeMenuStyle::titleAllowance) +
        2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
    if (auto *container = list->parentWidget())
        container->setMinimumWidth(std::max(widest, width()));
    QComboBox::showPopup();
}

void ActionPicker::refresh() {
    const auto raw = action_.read().rawValue();
    const int index = findData(QString::fromUtf8(raw.data(), qsizetype(raw.size())), Qt::UserRole + 1);
    if (index == currentIndex())
        return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

} // namespace Tavrin
