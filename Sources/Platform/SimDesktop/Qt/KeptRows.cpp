/*
 * Carries a list's selection across a model reset by file name, as model indexes do not survive
 * one. Names wait in kept_ until a reset arrives with the model no longer listing, and are then
 * looked up, selected and scrolled to.
 */
#include "Platform/SimDesktop/Qt/KeptRows.h"

#include "Platform/SimDesktop/Qt/FolderListModel.h"
#include "Platform/SimDesktop/Qt/FolderListView.h"

#include <utility>

namespace Platform::Simulated {

KeptRows::KeptRows(FolderListModel *model, FolderListView *view, QObject *parent)
    : QObject(parent), model_(model), view_(view) {
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &KeptRows::keep);
    connect(model_, &QAbstractItemModel::modelReset, this, &KeptRows::select);
}

void KeptRows::add(const QString &name) {
    kept_ << name;
}

void KeptRows::keep() {
    const auto selected = view_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Reached only with a selection: a reset without one leaves the waiting names alone, so those
    // given through add survive it.
    kept_.clear();
    for (const QModelIndex &row : selected)
        kept_ << model_->fileInfo(row).fileName();
}

void KeptRows::select() {
    if (model_->listing() || kept_.isEmpty())
        return;
    // One row in a panel that chooses one: the last asked for.
    if (view_->selectionMode() == QAbstractItemView::SingleSelection)
        kept_ = QStringList{kept_.back()};
    QItemSelection selection;
    // The first name found in kept order, not the topmost row. Names without a row are dropped,
    // since the loop empties kept_ as it starts.
    QModelIndex first;
    for (const QString &name : std::exchange(kept_, {}))
        if (const int row = model_->rowOf(name); row >= 0) {
            const QModelIndex index = model_->index(row, 0);
            selection.select(index, index);
            if (!first.isValid())
                first = index;
        }
    if (!first.isValid())
        return;
    // Moves the current row without touching the selection, which the next call replaces in one
    // step.
    view_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view_->selectionModel()->select(selection,
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(first);
}

} // namespace Platform::Simulated
