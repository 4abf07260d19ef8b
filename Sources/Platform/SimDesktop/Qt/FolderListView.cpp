#include "Platform/SimDesktop/Qt/FolderListView.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"
#include "Platform/SimDesktop/Qt/PersonsAct.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace Platform::Simulated {

FolderListView::FolderListView(QAbstractItemModel *model, bool many, QWidget *parent) : QTableView(parent) {
    setModel(model);
    AccessibilityAdapter::setRole(this, QString::fromLatin1(Platform::AccessibilityRoles::list));
    setAccessibleName(QStringLiteral("文件"));
    // Rows of one height, laid out without asking any row: what a folder of any size costs the view
    // is the rows it draws.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(many ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Letters typed in another folder are no search in this one: "l", Return, "a" looked for "la".
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        typed_.clear();
        lastTyped_.invalidate();
    });
}

void FolderListView::keyboardSearch(const QString &search) {
    const int rows = model()->rowCount(rootIndex());
    const bool goesOn = lastTyped_.isValid() && lastTyped_.elapsed() <= QApplication::keyboardInputInterval();
    lastTyped_.start();
    typed_ = goesOn ? typed_ + search : search;
    if (typed_.isEmpty() || rows == 0)
        return;
    const bool again = typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size();
    const QString sought = again ? QString(typed_.back()) : typed_;
    // A new search, and the same letter again, look from the row after the current one.
    const QModelIndex current = currentIndex();
    const int from = current.isValid() ? current.row() + (again || !goesOn ? 1 : 0) : 0;
    for (int step = 0; step < rows; ++step) {
        const QModelIndex row = model()->index((from + step) % rows, 0, rootIndex());
        if (row.data().toString().startsWith(sought, Qt::CaseInsensitive)) {
            setCurrentIndex(row);
            return;
        }
    }
}

bool FolderListView::viewportEvent(QEvent *event) {
    if (!event->isInputEvent())
        return QTableView::viewportEvent(event);
    const PersonsAct act;
    return QTableView::viewportEvent(event);
}

void FolderListView::keyPressEvent(QKeyEvent *event) {
    const PersonsAct act;
    // With nothing selected, the first arrow selects the first row, as the platform's lists do: the
    // toolkit would move from the row it keeps current without selecting it, or from none.
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    const QModelIndex first = model()->index(0, 0, rootIndex());
    if (arrow && !(event->modifiers() & ~Qt::KeypadModifier) && !selectionModel()->hasSelection() &&
        first.isValid()) {
        selectionModel()->setCurrentIndex(first,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    QTableView::keyPressEvent(event);
}

void FolderListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (PersonsAct::underWay())
        emit chosen();
}

} // namespace Platform::Simulated
