#pragma once

#include <QElapsedTimer>
#include <QTableView>

namespace Platform::Simulated {

// The list of a file panel's folder: rows of one height that read, to Accessibility, as the rows of a
// list titled "文件", as the platform's panel reads. It tells the rows a person chose (`chosen`) from
// those the program moved on its own.
class FolderListView : public QTableView {
    Q_OBJECT

public:
    // `many`: whether several rows may be chosen together.
    FolderListView(QAbstractItemModel *model, bool many, QWidget *parent);

    // Letters typed within the platform's interval make one search ("la" finds "Library"; the same
    // letter again goes on to the next name it starts); another folder shown starts the next afresh.
    void keyboardSearch(const QString &search) override;

signals:
    // The selection changed by a person's act on the rows: a click, keys or Accessibility. What the
    // program does on its own (another folder shown, the folder read again) never sends it.
    void chosen();

protected:
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    QString typed_;
    QElapsedTimer lastTyped_;
};

} // namespace Platform::Simulated
