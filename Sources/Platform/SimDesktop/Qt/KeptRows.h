#pragma once

#include <QObject>
#include <QStringList>

namespace Platform::Simulated {

class FolderListModel;
class FolderListView;

// The rows a panel's list selects once its folder's rows are in: those selected when the folder is
// read again, or those asked for in a folder just shown (the folder left by ⌘↑, a file a typed
// path named), by name, since the rows come later.
class KeptRows : public QObject {
    Q_OBJECT

public:
    KeptRows(FolderListModel *model, FolderListView *view, QObject *parent);

    // `name` selected once the rows are in.
    void add(const QString &name);
    // Nothing asked for: another folder is shown.
    void clear() { kept_.clear(); }

private:
    void keep();
    void select();

    FolderListModel *model_;
    FolderListView *view_;
    QStringList kept_;
};

} // namespace Platform::Simulated
