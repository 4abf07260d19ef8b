#pragma once

#include "Tavrin/Settings/Kit/RowFocus.h"

#include <QBoxLayout>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace Tavrin {

// A list's rows brought in line with the model's items in place: a kept row is shown the item it
// now has and moved to the item's place, a new item gets a new row, a row whose item went is
// deleted later (its own button may be what changed the model) and hands the keyboard focus it
// held to its neighbour, else to `fallback` (`handOnRowFocus`). The list keeps its height, so a
// scrolled page stays where it is.
template <typename Row, typename Item, typename Make>
void updateKeyedRows(QBoxLayout &list, std::map<std::string, Row *> &rows, const std::vector<Item> &items,
                     Make make, QWidget *fallback) {
    std::vector<QWidget *> before, after;
    for (int i = 0; i < list.count(); ++i)
        if (QWidget *shown = list.itemAt(i)->widget())
            before.push_back(shown);
    std::map<std::string, Row *> kept;
    int index = 0;
    for (const auto &item : items) {
        const auto id = item.id.string();
        Row *shown = nullptr;
        if (const auto found = rows.find(id); found != rows.end()) {
            shown = found->second;
            rows.erase(found);
            shown->present(item);
        } else {
            shown = make(item);
        }
        list.insertWidget(index++, shown);
        kept[id] = shown;
        after.push_back(shown);
    }
    handOnRowFocus(before, after, fallback);
    for (auto &[id, gone] : rows) {
        list.removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    rows = std::move(kept);
}

} // namespace Tavrin
