#include "Platform/SimDesktop/Qt/FilePanelDialog.h"

#include "Base/Text.h"
#include "Platform/SimDesktop/Qt/FolderListModel.h"
#include "Platform/SimDesktop/Qt/FolderListView.h"
#include "Platform/SimDesktop/Qt/PanelNames.h"
#include "Platform/SimDesktop/Qt/PanelPrompt.h"
#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace Platform::Simulated {

namespace {

using PanelNames::shown;

bool allows(const Platform::FilePanelOptions &o, Platform::FileType type) {
    return o.allowedTypes.empty() ||
           std::find(o.allowedTypes.begin(), o.allowedTypes.end(), type) != o.allowedTypes.end();
}

} // namespace

FilePanelDialog::FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                                 std::filesystem::path startFolder, std::filesystem::path home,
                                 QWidget *parent)
    : QDialog(parent), options_(std::move(options)), save_(save),
      jsonOnly_(!allows(options_, Platform::FileType::any) && allows(options_, Platform::FileType::json) &&
                !allows(options_, Platform::FileType::applicationBundle)),
      root_(QDir::cleanPath(QString::fromStdString(root.string()))),
      home_(QDir::cleanPath(QString::fromStdString(home.string()))),
      model_(new FolderListModel(&PanelNames::isBundle, this)) {
    setWindowTitle(QString::fromStdString(options_.title));
    canonicalRoot_ = QFileInfo(root_).canonicalFilePath();
    model_->setJsonOnly(jsonOnly_);

    // The widgets are made in the order they are drawn, top to bottom and left to right: Tab and
    // the Accessibility tree both follow the order of making.
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    auto *up = new QPushButton(QStringLiteral("上一级"), this);
    connect(up, &QPushButton::clicked, this, &FilePanelDialog::goUp);
    top->addWidget(up);
    // A folder's path and a refusal's reason name files of any name: shown as written, on one line.
    location_ = new QLabel(this);
    location_->setTextFormat(Qt::PlainText);
    top->addWidget(location_, 1);
    auto *goToButton = new QPushButton(QStringLiteral("前往文件夹…"), this);
    connect(goToButton, &QPushButton::clicked, this, [this] { prompt_->ask(PanelPrompt::Question::goTo); });
    top->addWidget(goToButton);

    if (save) {
        // Titled as the platform's save panel titles it.
        auto *nameRow = new QHBoxLayout;
        layout->addLayout(nameRow);
        auto *nameLabel = new QLabel(QStringLiteral("存储为："), this);
        name_ = new QLineEdit(QString::fromStdString(options_.proposedName), this);
        name_->setAccessibleName(QStringLiteral("存储为"));
        nameLabel->setBuddy(name_);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(name_, 1);
        // A name typed after a folder was selected is what the next Return stores.
        connect(name_, &QLineEdit::textEdited, this, [this] { view_->clearSelection(); });
    }

    prompt_ = new PanelPrompt(this);
    connect(prompt_, &PanelPrompt::answered, this, &FilePanelDialog::answerPrompt);
    connect(prompt_, &PanelPrompt::dismissed, this, [this] { view_->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(prompt_);

    view_ = new FolderListView(model_, options_.multiple && !save, this);
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &FilePanelDialog::keepSelection);
    connect(model_, &QAbstractItemModel::modelReset, this, &FilePanelDialog::selectKept);
    // A folder read again because it went away says so at once, before anything is stored into it.
    connect(model_, &FolderListModel::listed, this, [this] {
        if (const QString gone = folderGone(); !model_->listing() && !gone.isEmpty())
            refuse(gone);
    });
    // A file a person chose in a save panel names the file stored, as the platform's panel copies its
    // name into the name field; the rows the program moves on its own leave the name as it was.
    if (name_)
        connect(view_, &FolderListView::chosen, this, [this] {
            const auto selected = view_->selectionModel()->selectedRows();
            if (const auto *item = selected.size() == 1 ? model_->item(selected.front().row()) : nullptr;
                item && !item->folder)
                name_->setText(item->name);
        });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!goInto(model_->fileInfo(index).absoluteFilePath()))
            accept();
    });
    layout->addWidget(view_, 1);

    problem_ = new QLabel(this);
    problem_->setTextFormat(Qt::PlainText);
    // Shown only with a refusal: an empty line is read out as an empty text.
    problem_->hide();
    layout->addWidget(problem_);

    auto *bottom = new QHBoxLayout;
    layout->addLayout(bottom);
    if (save || options_.canCreateFolders) {
        newFolder_ = new QPushButton(QStringLiteral("新建文件夹"), this);
        newFolder_->setAutoDefault(false);
        connect(newFolder_, &QPushButton::clicked, this,
                [this] { prompt_->ask(PanelPrompt::Question::newFolder); });
        bottom->addWidget(newFolder_);
    }
    bottom->addStretch(1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(save ? QStringLiteral("存储") : QStringLiteral("打开"), QDialogButtonBox::AcceptRole)
        ->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &FilePanelDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FilePanelDialog::reject);
    bottom->addWidget(buttons);
    resize(560, 380);

    // The panel's keys reach it wherever the focus is.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    const QString start = QDir::cleanPath(QString::fromStdString(startFolder.string()));
    if (!goInto(start))
        showFolder(root_);
    // A save panel starts in its name, the name without its extension selected, ready to be typed
    // over; an open panel starts in its list, so the arrows and Return choose at once.
    if (name_) {
        name_->setFocus();
        const QString proposed = name_->text();
        const qsizetype dot = proposed.lastIndexOf(QLatin1Char('.'));
        name_->setSelection(0, dot > 0 ? dot : proposed.size());
    } else {
        view_->setFocus();
    }
}

bool FilePanelDialog::inside(const QString &hostPath) const {
    return hostPath == root_ || hostPath.startsWith(root_ + QLatin1Char('/'));
}

bool FilePanelDialog::leadsOut(const QFileInfo &info) const {
    const QString real = info.canonicalFilePath();
    return real.isEmpty() || (real != canonicalRoot_ && !real.startsWith(canonicalRoot_ + QLatin1Char('/')));
}

bool FilePanelDialog::acceptable(const QFileInfo &info) const {
    if (PanelNames::isBundle(info))
        return allows(options_, Platform::FileType::applicationBundle) ||
               (options_.folders && allows(options_, Platform::FileType::any));
    if (info.isDir())
        return options_.folders;
    if (!options_.files)
        return false;
    return allows(options_, Platform::FileType::any) ||
           (allows(options_, Platform::FileType::json) && PanelNames::isJsonName(info.fileName()));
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
    return sessionPath(model_->folder());
}

void FilePanelDialog::showFolder(const QString &hostFolder) {
    // The first Down chooses the new folder's first row, whatever was current in the last one.
    model_->show(hostFolder);
    struct stat entered {};
    ::stat(QFile::encodeName(hostFolder).constData(), &entered);
    shownDevice_ = entered.st_dev;
    shownInode_ = entered.st_ino;
    kept_.clear();
    location_->setText(QString::fromStdString(Base::Text::shownLineKeepingEnds(sessionPath(hostFolder))));
    problem_->clear();
    problem_->hide();
}

QString FilePanelDialog::folderName() const {
    const std::string here = folder();
    return here == "/" ? QStringLiteral("/") : QFileInfo(QString::fromStdString(here)).fileName();
}

QString FilePanelDialog::folderGone() const {
    const QString here = model_->folder();
    struct stat now {};
    if (::stat(QFile::encodeName(here).constData(), &now) == 0 && S_ISDIR(now.st_mode) &&
        now.st_dev == shownDevice_ && now.st_ino == shownInode_ && !leadsOut(QFileInfo(here)))
        return {};
    return QStringLiteral("文件夹“%1”已被移动、重命名或删除。").arg(shown(folderName()));
}

QString FilePanelDialog::storeRefusal(const QString &hostPath) const {
    if (const QString gone = folderGone(); !gone.isEmpty())
        return gone;
    const QFileInfo file(hostPath);
    return file.isSymLink() && leadsOut(file) ? PanelNames::notFound(file) : QString();
}

bool FilePanelDialog::enter(const std::string &sessionFolder) {
    return goInto(hostPath(sessionFolder));
}

bool FilePanelDialog::goInto(const QString &hostFolder) {
    const QString clean = QDir::cleanPath(hostFolder);
    const QFileInfo info(clean);
    // A link may point anywhere: only what it leads to decides, out of the root or into a bundle.
    if (!inside(clean) || !info.isDir() || leadsOut(info) || PanelNames::withinBundle(clean, root_) ||
        PanelNames::withinBundle(info.canonicalFilePath(), canonicalRoot_))
        return false;
    showFolder(clean);
    return true;
}

bool FilePanelDialog::enterSelected() {
    const auto selected = view_->selectionModel()->selectedRows();
    return selected.size() == 1 && goInto(model_->fileInfo(selected.front()).absoluteFilePath());
}

void FilePanelDialog::goUp() {
    const QFileInfo here(model_->folder());
    if (here.filePath() == root_)
        return;
    showFolder(here.absolutePath());
    // The folder just left is selected, as the platform does: ⌘↓ goes back into it.
    kept_ = QStringList{here.fileName()};
}

void FilePanelDialog::keepSelection() {
    const auto selected = view_->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    kept_.clear();
    for (const QModelIndex &row : selected)
        kept_ << model_->fileInfo(row).fileName();
}

void FilePanelDialog::selectKept() {
    if (model_->listing() || kept_.isEmpty())
        return;
    // One row in a panel that chooses one: the last asked for.
    if (view_->selectionMode() == QAbstractItemView::SingleSelection)
        kept_ = QStringList{kept_.back()};
    QItemSelection selection;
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
    view_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view_->selectionModel()->select(selection,
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(first);
}

void FilePanelDialog::answerPrompt(PanelPrompt::Question question, const QString &text) {
    if (!(question == PanelPrompt::Question::goTo ? goTo(text) : makeFolder(text)))
        return;
    prompt_->dismiss();
    view_->setFocus(Qt::OtherFocusReason);
}

bool FilePanelDialog::goTo(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        refuse(QStringLiteral("请输入要前往的文件夹路径。"));
        return false;
    }
    QString session;
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        session = QString::fromStdString(sessionPath(home_)) + text.mid(1);
    else if (text.startsWith(QLatin1Char('/')))
        session = text;
    else
        session = QString::fromStdString(folder()) + QLatin1Char('/') + text;
    // Cleaned as a session path first: ".." above the session's "/" stays there, as above a disk's.
    session = QDir::cleanPath(session);
    while (session == QLatin1String("/..") || session.startsWith(QLatin1String("/../")))
        session = session.mid(3);
    const QString host = hostPath(session.isEmpty() ? "/" : session.toStdString());
    const QFileInfo info(host);
    if (info.exists() && (!info.isDir() || PanelNames::isBundle(info))) {
        // A file: its folder, with the file selected.
        if (goInto(info.absolutePath())) {
            select(sessionPath(host));
            return true;
        }
    } else if (goInto(host)) {
        return true;
    }
    refuse(QStringLiteral("找不到文件夹“%1”。").arg(shown(text)));
    return false;
}

bool FilePanelDialog::makeFolder(const QString &name) {
    const QString here = model_->folder();
    if (const QString why = PanelNames::makeFolder(here, name); !why.isEmpty()) {
        refuse(why);
        return false;
    }
    return goInto(here + QLatin1Char('/') + name);
}

bool FilePanelDialog::select(const std::string &sessionPath) {
    const QFileInfo item(hostPath(sessionPath));
    if (item.absolutePath() != model_->folder())
        return false;
    if (model_->listing()) {
        kept_ << item.fileName();
        return false;
    }
    const int row = model_->rowOf(item.fileName());
    if (row < 0)
        return false;
    view_->selectionModel()->select(model_->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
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

bool FilePanelDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // The arrows come with the keypad flag, as the platform sends them.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // ⌘↓ opens the selected folder, ⌘↑ the folder above, ⌘⇧G asks for a path and ⌘⇧N for a new
    // folder's name: the platform's keys.
    if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Down) {
        enterSelected();
        return true;
    }
    if (modifiers == Qt::ControlModifier && key->key() == Qt::Key_Up) {
        goUp();
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_G) {
        prompt_->ask(PanelPrompt::Question::goTo);
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key->key() == Qt::Key_N && newFolder_) {
        prompt_->ask(PanelPrompt::Question::newFolder);
        return true;
    }
    return false;
}

void FilePanelDialog::accept() {
    // The replace question is up: it answers first.
    if (question_)
        return;
    if (const QString gone = folderGone(); !gone.isEmpty())
        return refuse(gone);
    std::vector<std::string> chosen;
    if (save_) {
        // The default button on a selected folder opens it, as the platform's save panel does; the
        // name is stored once the folder it belongs in is shown.
        if (enterSelected())
            return;
        const auto selected = view_->selectionModel()->selectedRows();
        // A folder that cannot be entered (it leads out of the root) is refused as a typed path to it
        // is; nothing is stored beside it.
        if (const QFileInfo info = selected.size() == 1 ? model_->fileInfo(selected.front()) : QFileInfo();
            selected.size() == 1 && info.isDir() && !PanelNames::isBundle(info))
            return refuse(PanelNames::notFound(info));
        // A panel for one content type stores its extension, as the platform's adds it to a name
        // typed without it or with another one: the file is one the program can open again. A name
        // that cannot be stored so is refused as typed, and kept for the person to mend.
        const QString typed = name_->text().trimmed();
        const QString name = jsonOnly_ && !typed.isEmpty() && !PanelNames::isJsonName(typed)
                                 ? typed + QLatin1String(".json")
                                 : typed;
        if (const QString why = PanelNames::fileNameProblem(name); !why.isEmpty())
            return refuse(why);
        const std::string here = folder();
        chosen.push_back((here == "/" ? "" : here) + "/" + name.toStdString());
        // Never a plain path call on the name: one led by ":" would be read as a resource.
        const QString path = model_->folder() + QLatin1Char('/') + name;
        if (const QString why = storeRefusal(path); !why.isEmpty())
            return refuse(why);
        const QFileInfo file(path);
        if (file.isDir())
            return refuse(QStringLiteral("已有名为“%1”的文件夹，请选取其他名称。").arg(shown(name)));
        name_->setText(name);
        if (file.exists() || file.isSymLink())
            return askToReplace(file, std::move(chosen));
    } else {
        // "打开" on one ordinary folder, in a panel that does not choose folders, goes into it.
        if (!options_.folders && enterSelected())
            return;
        const auto selected = view_->selectionModel()->selectedRows();
        for (const QModelIndex &index : selected) {
            const QFileInfo info = model_->fileInfo(index);
            if (leadsOut(info))
                return refuse(PanelNames::notFound(info));
            if (!acceptable(info))
                return refuse(QStringLiteral("无法选择“%1”。").arg(shown(info.fileName())));
            chosen.push_back(sessionPath(info.absoluteFilePath()));
        }
        // Nothing selected in a panel that takes folders chooses the folder shown.
        if (chosen.empty() && options_.folders)
            chosen.push_back(folder());
        if (chosen.empty())
            return refuse(QStringLiteral("请选择一项。"));
    }
    finish(std::move(chosen));
}

void FilePanelDialog::askToReplace(const QFileInfo &file, std::vector<std::string> chosen) {
    auto *question = new ReplaceQuestion(shown(file.fileName()), shown(folderName()), this);
    question_ = question;
    setInert(true);
    connect(question, &QDialog::finished, this,
            [this, question, path = file.absoluteFilePath(), chosen = std::move(chosen)] {
                question_ = nullptr;
                question->deleteLater();
                setInert(false);
                // What changed while the question was up is weighed again: the folder may be gone and
                // the name may now be a link out of the root.
                const QString why = question->replaces() ? storeRefusal(path) : QString();
                if (question->replaces() && why.isEmpty())
                    return finish(chosen);
                if (!why.isEmpty())
                    refuse(why);
                // Back in the panel, nothing written, the name ready to be changed.
                name_->setFocus(Qt::OtherFocusReason);
            });
    question->open();
}

void FilePanelDialog::setInert(bool inert) {
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->setEnabled(!inert);
}

void FilePanelDialog::finish(std::vector<std::string> chosen) {
    chosen_ = std::move(chosen);
    QDialog::accept();
}

} // namespace Platform::Simulated
