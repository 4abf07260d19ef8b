#include "Platform/SimDesktop/Qt/FolderListView.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"

#include <QHeaderView>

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
}

} // namespace Platform::Simulated
