#include "Platform/SimDesktop/Qt/FilePanelDialog.h"

#include "Platform/AccessibilityRoles.h"
#include "Platform/SimDesktop/Qt/AccessibilityAdapter.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace Platform::Simulated {

namespace {

bool allows(const Platform::FilePanelOptions &o, Platform::FileType type) {
    return o.allowedTypes.empty() ||
           std::find(o.allowedTypes.begin(), o.allowedTypes.end(), type) != o.allowedTypes.end();
}

// Bundles look like files: they have no children to show or fetch.
class SessionFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    bool hasChildren(const QModelIndex &parent) const override {
        return !isBundleIndex(parent) && QFileSystemModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex &parent) const override {
        return !isBundleIndex(parent) && QFileSystemModel::canFetchMore(parent);
    }
    // The columns speak the program's language, not the toolkit's.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const QString titles[] = {QStringLiteral("名称"), QStringLiteral("大小"),
                                         QStringLiteral("种类"), QStringLiteral("修改日期")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return titles[section];
        return QFileSystemModel::headerData(section, orientation, role);
    }

private:
    bool isBundleIndex(const QModelIndex &index) const {
        return index.isValid() && FilePanelDialog::isBundle(fileInfo(index));
    }
};

} // namespace

FilePanelDialog::FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                                 std::filesystem::path startFolder, QWidget *parent)
    : QDialog(parent), options_(std::move(options)), save_(save),
      root_(QDir::cleanPath(QString::fromStdString(root.string()))), model_(new SessionFileModel(this)),
      view_(new QTreeView(this)), location_(new QLabel(this)), problem_(new QLabel(this)) {
    setWindowTitle(QString::fromStdString(options_.title));
    // A folder's path and a refusal's reason name files of any name: shown as written.
    location_->setTextFormat(Qt::PlainText);
    problem_->setTextFormat(Qt::PlainText);
    model_->setRootPath(root_);
    model_->setReadOnly(!options_.canCreateFolders);
    if (!allows(options_, Platform::FileType::any) && allows(options_, Platform::FileType::json) &&
        !allows(options_, Platform::FileType::applicationBundle)) {
        model_->setNameFilters({QStringLiteral("*.json")});
        model_->setNameFilterDisables(false);
    }
    view_->setModel(model_);
    // The folder's items read as the rows of a list, titled with their names, as the platform's
    // own panel reads; the list has the keyboard first, so the arrows and Return choose at once.
    AccessibilityAdapter::setRole(view_, QString::fromLatin1(Platform::AccessibilityRoles::list));
    view_->setAccessibleName(QStringLiteral("文件"));
    view_->setFocus();
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->setSelectionMode(options_.multiple && !save ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
    view_->installEventFilter(this);
    connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        const QFileInfo info = model_->fileInfo(index);
        if (info.isDir() && !isBundle(info))
            showFolder(info.absoluteFilePath());
        else
            accept();
    });

    auto *up = new QPushButton(QStringLiteral("上一级"), this);
    connect(up, &QPushButton::clicked, this, [this] {
        const QString here = model_->filePath(view_->rootIndex());
        if (here != root_)
            showFolder(QFileInfo(here).absolutePath());
    });
    auto *top = new QHBoxLayout;
    top->addWidget(up);
    top->addWidget(location_, 1);
    std::vector<QWidget *> tabOrder{up};
    if (options_.canCreateFolders) {
        auto *newFolder = new QPushButton(QStringLiteral("新建文件夹"), this);
        connect(newFolder, &QPushButton::clicked, this, [this] {
            const QString name =
                QInputDialog::getText(this, QStringLiteral("新建文件夹"), QStringLiteral("名称"));
            if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
                model_->mkdir(view_->rootIndex(), name);
        });
        top->addWidget(newFolder);
        tabOrder.push_back(newFolder);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(save ? QStringLiteral("存储") : QStringLiteral("打开"), QDialogButtonBox::AcceptRole)
        ->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &FilePanelDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FilePanelDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    if (save) {
        // Titled as the platform's save panel titles it.
        auto *nameRow = new QHBoxLayout;
        auto *nameLabel = new QLabel(QStringLiteral("存储为："), this);
        name_ = new QLineEdit(QString::fromStdString(options_.proposedName), this);
        name_->setAccessibleName(QStringLiteral("存储为"));
        nameLabel->setBuddy(name_);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(name_, 1);
        layout->addLayout(nameRow);
        tabOrder.push_back(name_);
    }
    layout->addWidget(view_, 1);
    // Shown only with a refusal: an empty line is read out as an empty text.
    problem_->hide();
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    resize(560, 380);
    // Tab goes as the panel is drawn, top to bottom, then to the buttons (the list and the name
    // field were made out of that order).
    tabOrder.push_back(view_);
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);

    const QString start = QDir::cleanPath(QString::fromStdString(startFolder.string()));
    showFolder(QFileInfo(start).isDir() && inside(start) ? start : root_);
}

bool FilePanelDialog::inside(const QString &hostPath) const {
    return hostPath == root_ || hostPath.startsWith(root_ + QLatin1Char('/'));
}

bool FilePanelDialog::isBundle(const QFileInfo &info) {
    return info.isDir() && info.suffix() == QLatin1String("app");
}

bool FilePanelDialog::acceptable(const QFileInfo &info) const {
    if (isBundle(info))
        return allows(options_, Platform::FileType::applicationBundle) ||
               (options_.folders && allows(options_, Platform::FileType::any));
    if (info.isDir())
        return options_.folders;
    if (!options_.files)
        return false;
    return allows(options_, Platform::FileType::any) ||
           (allows(options_, Platform::FileType::json) && info.suffix() == QLatin1String("json"));
}

std::string FilePanelDialog::sessionPath(const QString &hostPath) const {
    const QString clean = QDir::cleanPath(hostPath);
    if (clean == root_)
        return "/";
    return clean.mid(root_.size()).toStdString();
}

QString FilePanelDialog::hostPath(const std::string &sessionPath) const {
    return QDir::cleanPath(root_ + QLatin1Char('/') + QString::fromStdString(sessionPath));
}

std::string FilePanelDialog::folder() const {
    return sessionPath(model_->filePath(view_->rootIndex()));
}

void FilePanelDialog::showFolder(const QString &hostFolder) {
    view_->setRootIndex(model_->index(hostFolder));
    view_->clearSelection();
    // The first Down chooses the new folder's first row, whatever was current in the last one.
    view_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    location_->setText(QString::fromStdString(sessionPath(hostFolder)));
    problem_->clear();
    problem_->hide();
}

bool FilePanelDialog::enter(const std::string &sessionFolder) {
    const QString host = hostPath(sessionFolder);
    const QFileInfo info(host);
    if (!inside(host) || !info.isDir() || isBundle(info))
        return false;
    showFolder(host);
    return true;
}

bool FilePanelDialog::select(const std::string &sessionPath) {
    const QModelIndex index = model_->index(hostPath(sessionPath));
    if (!index.isValid() || index.parent() != view_->rootIndex())
        return false;
    view_->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

void FilePanelDialog::setName(const QString &name) {
    if (name_)
        name_->setText(name);
}

void FilePanelDialog::refuse(const QString &why) {
    problem_->setText(why);
    problem_->show();
}

// With nothing selected, the list's first arrow selects its first row, as the platform's lists do:
// the toolkit would move from the row it keeps current without selecting it, or from none.
bool FilePanelDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool arrow = key->key() == Qt::Key_Down || key->key() == Qt::Key_Up;
    if (!arrow || (key->modifiers() & ~Qt::KeypadModifier) || view_->selectionModel()->hasSelection())
        return false;
    const QModelIndex first = model_->index(0, 0, view_->rootIndex());
    if (!first.isValid())
        return false;
    view_->selectionModel()->setCurrentIndex(first,
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void FilePanelDialog::accept() {
    std::vector<std::string> chosen;
    if (save_) {
        const QString name = name_->text().trimmed();
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") ||
            name == QLatin1String("."))
            return refuse(QStringLiteral("请输入有效的文件名。"));
        const std::string here = folder();
        chosen.push_back((here == "/" ? "" : here) + "/" + name.toStdString());
    } else {
        // "打开" on one ordinary folder, in a panel that does not choose folders, goes into it.
        const auto selected = view_->selectionModel()->selectedRows();
        if (selected.size() == 1 && !options_.folders) {
            const QFileInfo info = model_->fileInfo(selected.front());
            if (info.isDir() && !isBundle(info))
                return showFolder(info.absoluteFilePath());
        }
        for (const QModelIndex &index : selected) {
            const QFileInfo info = model_->fileInfo(index);
            if (!acceptable(info))
                return refuse(QStringLiteral("无法选择“%1”。").arg(info.fileName()));
            chosen.push_back(sessionPath(info.absoluteFilePath()));
        }
        // Nothing selected in a panel that takes folders chooses the folder shown.
        if (chosen.empty() && options_.folders)
            chosen.push_back(folder());
        if (chosen.empty())
            return refuse(QStringLiteral("请选择一项。"));
    }
    chosen_ = std::move(chosen);
    QDialog::accept();
}

} // namespace Platform::Simulated
