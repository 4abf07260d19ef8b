#pragma once

#include <QTableView>

namespace Platform::Simulated {

// The list of a file panel's folder: rows of one height that read, to Accessibility, as the rows of a
// list titled "文件", as the platform's panel reads.
class FolderListView : public QTableView {
    Q_OBJECT

public:
    // `many`: whether several rows may be chosen together.
    FolderListView(QAbstractItemModel *model, bool many, QWidget *parent);
};

} // namespace Platform::Simulated
