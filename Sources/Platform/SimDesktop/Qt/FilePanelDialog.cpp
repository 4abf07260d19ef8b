#include "Platform/SimDesktop/Qt/FilePanelDialog.h"

#include "Base/Text.h"
#include "Platform/SimDesktop/Qt/FolderListModel.h"
#include "Platform/SimDesktop/Qt/FolderListView.h"
#include "Platform/SimDesktop/Qt/FolderReaders.h"
#include "Platform/SimDesktop/Qt/KeptRows.h"
#include "Platform/SimDesktop/Qt/PanelKeys.h"
#include "Platform/SimDesktop/Qt/PanelNames.h"
#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace Platform::Simulated {

namespace {

using PanelLookups::allows;
using PanelNames::shown;

QLabel *plainLabel(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

FilePanelDialog::FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                                 std::filesystem::path startFolder, std::filesystem::path home,
                                 QWidget *parent)
    : QDialog(parent), options_(std::move(options)), save_(save),
      jsonOnly_(!allows(options_, Platform::FileType::any) && allows(options_, Platform::FileType::json) &&
                !allows(options_, Platform::FileType::applicationBundle)),
      paths_(root, home), inbox_(std::make_shared<Inbox>(this)),
      model_(new FolderListModel(&PanelNames::isBundleName, this)) {
    setWindowTitle(QString::fromStdString(options_.title));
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
    location_ = plainLabel(this);
    top->addWidget(location_, 1);
    // What the panel waits for, shown only while it waits.
    waiting_ = plainLabel(this);
    waiting_->hide();
    top->addWidget(waiting_);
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
    }

    prompt_ = new PanelPrompt(this);
    connect(prompt_, &PanelPrompt::answered, this, &FilePanelDialog::answerPrompt);
    connect(prompt_, &PanelPrompt::dismissed, this, [this] { view_->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(prompt_);

    view_ = new FolderListView(model_, options_.multiple && !save, this);
    kept_ = new KeptRows(model_, view_, this);
    // A folder read again because it went away says so at once, before anything is stored into it.
    connect(model_, &FolderListModel::listed, this, [this] {
        showWaiting();
        const QString here = model_->folder();
        ask(
            Line::folder, here, false,
            [here, root = paths_.root()] { return PanelLookups::folder(here, root); },
            [this](const PanelLookups::Folder &now) {
                if (const QString gone = folderGone(now); identified_ && !gone.isEmpty())
                    refuse(gone);
            });
    });
    // A name typed is what the next 存储 stores: after a folder was selected, and instead of the name
    // of a 存储 that waits for its folder.
    if (name_)
        connect(name_, &QLineEdit::textEdited, this, [this] {
            view_->clearSelection();
            onArrival_ = false;
            if (act_ != Act::storing)
                return;
            act_ = Act::other;
            ++acts_;
            waitingFor_.clear();
            showWaiting();
        });
    // A file a person chose in a save panel names the file stored, as the platform's panel copies its
    // name into the name field; the rows the program moves on its own leave the name as it was.
    if (name_)
        connect(view_, &FolderListView::chosen, this, [this] {
            const auto selected = view_->selectionModel()->selectedRows();
            if (const auto *item = selected.size() == 1 ? model_->itemAt(selected.front()) : nullptr;
                item && !item->folder)
                name_->setText(item->name);
        });
    connect(view_, &QTableView::doubleClicked, this, [this] {
        if (!enterSelected())
            accept();
    });
    layout->addWidget(view_, 1);

    problem_ = plainLabel(this);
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

    // A start that is no folder inside the root gives way to the root. Until the start is looked up
    // the panel shows no folder, and takes no 存储 or 打开.
    const QString start = QDir::cleanPath(QString::fromStdString(startFolder.string()));
    if (!goInto(start, [this] { showFolder(paths_.root()); }))
        showFolder(paths_.root());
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

FilePanelDialog::~FilePanelDialog() {
    inbox_->cut();
}

template <class Lookup, class Answer>
void FilePanelDialog::ask(Line line, const QString &place, bool act, Lookup lookup, Answer answer) {
    const quint64 visit = visits_, asked = act ? ++acts_ : 0;
    if (act) {
        waitingFor_ = place;
        act_ = Act::other;
        onArrival_ = false;
        showWaiting();
    }
    // A folder's own line is its readings': what is asked about the folder shown is answered after
    // the reading under way, so it weighs the folder as listed. A lookup on the way to a folder
    // stands in a line of its own beside it: it never waits behind a reading that does not answer
    // (a folder visited again while it is read is shown at once and joins that reading).
    FolderReaders::run(
        line == Line::folder ? place : QStringLiteral("lookup ") + place,
        [inbox = inbox_, lookup = std::move(lookup), answer = std::move(answer), visit, asked]() mutable {
            inbox->post(
                [found = lookup(), answer = std::move(answer), visit, asked](FilePanelDialog &panel) mutable {
                    if (panel.visits_ != visit || (asked && panel.acts_ != asked))
                        return;
                    if (asked) {
                        panel.waitingFor_.clear();
                        panel.showWaiting();
                    }
                    answer(std::move(found));
                });
        });
}

void FilePanelDialog::showWaiting() {
    const QString text =
        !waitingFor_.isEmpty() ? QStringLiteral("正在等待“%1”…").arg(paths_.named(waitingFor_))
        : model_->listing()    ? QStringLiteral("正在读取“%1”…").arg(paths_.named(model_->folder()))
                               : QString();
    waiting_->setText(text);
    waiting_->setVisible(!text.isEmpty());
}

bool FilePanelDialog::acceptable(const QFileInfo &info) const {
    return PanelLookups::acceptable(options_, info);
}

std::string FilePanelDialog::folder() const {
    return paths_.session(model_->folder());
}

void FilePanelDialog::showFolder(const QString &hostFolder) {
    // A person's next folder goes ahead of what the last one waited for.
    ++visits_;
    ++acts_;
    waitingFor_.clear();
    act_ = Act::other;
    onArrival_ = false;
    identified_ = false;
    // Which folder this is, asked before its reading on the same thread: what is stored or chosen
    // here is weighed against it.
    ask(
        Line::folder, hostFolder, false,
        [hostFolder, root = paths_.root()] { return PanelLookups::folder(hostFolder, root); },
        [this](const PanelLookups::Folder &entered) {
            identified_ = true;
            shownDevice_ = entered.enterable ? entered.device : 0;
            shownInode_ = entered.enterable ? entered.inode : 0;
            // Gone before it was known: said at once, as when it goes later.
            if (!entered.enterable)
                refuse(folderGone(entered));
        });
    // The first Down chooses the new folder's first row, whatever was current in the last one.
    model_->show(hostFolder);
    kept_->clear();
    location_->setText(QString::fromStdString(Base::Text::shownLineKeepingEnds(paths_.session(hostFolder))));
    problem_->clear();
    problem_->hide();
    showWaiting();
}

QString FilePanelDialog::folderGone(const PanelLookups::Folder &now) const {
    if (now.enterable && shownInode_ != 0 && now.device == shownDevice_ && now.inode == shownInode_)
        return {};
    return QStringLiteral("文件夹“%1”已被移动、重命名或删除。").arg(paths_.named(model_->folder()));
}

bool FilePanelDialog::enter(const std::string &sessionFolder) {
    return goInto(paths_.host(sessionFolder));
}

bool FilePanelDialog::goInto(const QString &hostFolder, std::function<void()> refused) {
    const QString clean = QDir::cleanPath(hostFolder);
    if (!paths_.inside(clean))
        return false;
    ask(
        Line::lookups, clean, true,
        [clean, root = paths_.root()] { return PanelLookups::folder(clean, root).enterable; },
        [this, clean, refused = std::move(refused)](bool enterable) {
            const bool then = std::exchange(onArrival_, false);
            if (!enterable) {
                if (refused)
                    refused();
                return;
            }
            showFolder(clean);
            if (then)
                accept();
        });
    act_ = Act::entering;
    return true;
}

bool FilePanelDialog::enterSelected() {
    const auto selected = view_->selectionModel()->selectedRows();
    const auto *item = selected.size() == 1 ? model_->itemAt(selected.front()) : nullptr;
    if (!item || !item->folder || item->bundle)
        return false;
    // A folder that cannot be entered (it leads out of the root) is refused as a typed path to it is;
    // nothing is stored beside it.
    const QString path = model_->filePath(selected.front());
    return goInto(path, [this, path] {
        ask(
            Line::lookups, path, false, [path] { return PanelLookups::notEntered(path); },
            [this](const QString &why) { refuse(why); });
    });
}

void FilePanelDialog::goUp() {
    const QFileInfo here(model_->folder());
    if (here.filePath() == paths_.root())
        return;
    showFolder(here.absolutePath());
    // The folder just left is selected, as the platform does: ⌘↓ goes back into it.
    kept_->add(here.fileName());
}

void FilePanelDialog::answerPrompt(PanelPrompt::Question question, const QString &text) {
    question == PanelPrompt::Question::goTo ? goTo(text) : makeFolder(text);
}

void FilePanelDialog::goTo(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("请输入要前往的文件夹路径。"));
    const QString host = paths_.typed(text, model_->folder());
    ask(
        Line::lookups, host, true,
        [host, root = paths_.root()] { return PanelLookups::destination(host, root); },
        [this, text](const std::optional<PanelLookups::Destination> &found) {
            const bool then = std::exchange(onArrival_, false);
            if (!found)
                return refuse(QStringLiteral("找不到文件夹“%1”。").arg(shown(text)));
            showFolder(found->folder);
            // A file: its folder, with the file selected.
            if (!found->item.isEmpty())
                kept_->add(found->item);
            prompt_->dismiss();
            view_->setFocus(Qt::OtherFocusReason);
            if (then)
                accept();
        });
    act_ = Act::entering;
}

void FilePanelDialog::makeFolder(const QString &name) {
    const QString here = model_->folder();
    ask(
        Line::folder, here, true, [here, name] { return PanelNames::makeFolder(here, name); },
        [this, made = here + QLatin1Char('/') + name](const QString &why) {
            const bool then = std::exchange(onArrival_, false);
            if (!why.isEmpty())
                return refuse(why);
            goInto(made);
            onArrival_ = then;
            prompt_->dismiss();
            view_->setFocus(Qt::OtherFocusReason);
        });
    act_ = Act::entering;
}

bool FilePanelDialog::select(const std::string &sessionPath) {
    const QFileInfo item(paths_.host(sessionPath));
    if (item.absolutePath() != model_->folder())
        return false;
    if (model_->listing()) {
        kept_->add(item.fileName());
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
    switch (PanelKeys::of(*static_cast<QKeyEvent *>(event))) {
    case PanelKeys::Command::enterSelected:
        enterSelected();
        return true;
    case PanelKeys::Command::goUp:
        goUp();
        return true;
    case PanelKeys::Command::goTo:
        prompt_->ask(PanelPrompt::Question::goTo);
        return true;
    case PanelKeys::Command::newFolder:
        if (newFolder_)
            prompt_->ask(PanelPrompt::Question::newFolder);
        return newFolder_ != nullptr;
    case PanelKeys::Command::none:
        break;
    }
    return false;
}

void FilePanelDialog::accept() {
    // The replace question is up: it answers first; no folder is shown yet.
    if (question_ || model_->folder().isEmpty())
        return;
    // On the way to another folder (前往, a folder entered or made), the default button acts there
    // once it is shown, never in the folder being left, however long its file system takes.
    if (waiting() && act_ == Act::entering) {
        onArrival_ = true;
        return;
    }
    if (save_) {
        // The default button on a selected folder opens it, as the platform's save panel does; the
        // name is stored once the folder it belongs in is shown.
        if (enterSelected())
            return;
        // A name that cannot be stored is refused as typed, and kept for the person to mend.
        const QString name = PanelNames::storedName(name_->text().trimmed(), jsonOnly_);
        if (const QString why = PanelNames::fileNameProblem(name); !why.isEmpty())
            return refuse(why);
        // Never a plain path call on the name: one led by ":" would be read as a resource.
        const QString path = model_->folder() + QLatin1Char('/') + name;
        return store(path, {paths_.session(path)}, false);
    }
    // "打开" on one ordinary folder, in a panel that does not choose folders, goes into it.
    if (!options_.folders && enterSelected())
        return;
    QStringList paths;
    for (const QModelIndex &index : view_->selectionModel()->selectedRows())
        paths << model_->filePath(index);
    const QString here = model_->folder();
    ask(
        Line::folder, here, true,
        [here, paths, root = paths_.root(), options = options_] {
            return PanelLookups::choosing(here, paths, root, options);
        },
        [this, paths](const PanelLookups::Choosing &found) {
            if (const QString gone = folderGone(found.folder); !gone.isEmpty())
                return refuse(gone);
            if (!found.refusal.isEmpty())
                return refuse(found.refusal);
            // Nothing selected in a panel that takes folders chooses the folder shown.
            if (paths.isEmpty() && !options_.folders)
                return refuse(QStringLiteral("请选择一项。"));
            std::vector<std::string> chosen;
            for (const QString &path : paths)
                chosen.push_back(paths_.session(path));
            if (chosen.empty())
                chosen.push_back(folder());
            finish(std::move(chosen));
        });
}

void FilePanelDialog::store(const QString &hostPath, std::vector<std::string> chosen, bool asked) {
    const QString here = model_->folder();
    ask(
        Line::folder, here, true,
        [here, hostPath, root = paths_.root()] { return PanelLookups::storing(here, hostPath, root); },
        [this, hostPath, chosen = std::move(chosen), asked](PanelLookups::Storing found) mutable {
            if (const QString gone = folderGone(found.folder); !gone.isEmpty())
                return refuse(gone);
            if (!found.stored.refusal.isEmpty())
                return refuse(found.stored.refusal);
            // The name stored is the one shown, its extension included.
            name_->setText(QFileInfo(hostPath).fileName());
            if (found.stored.taken && !asked)
                return askToReplace(hostPath, std::move(chosen));
            // The program writes through the folder checked, whatever stands at its path by then.
            held_ = std::move(found.held);
            finish(std::move(chosen));
        });
    act_ = Act::storing;
}

void FilePanelDialog::askToReplace(const QString &hostPath, std::vector<std::string> chosen) {
    auto *question =
        new ReplaceQuestion(shown(QFileInfo(hostPath).fileName()), paths_.named(model_->folder()), this);
    question_ = question;
    connect(question, &QDialog::finished, this, [this, question, hostPath, chosen = std::move(chosen)] {
        question_ = nullptr;
        question->deleteLater();
        // What changed while the question was up is weighed again: the folder may be gone and the
        // name may now be a link out of the root.
        // Back in the panel, the name ready to be changed if nothing is written.
        name_->setFocus(Qt::OtherFocusReason);
        if (question->replaces())
            store(hostPath, chosen, true);
    });
    question->open();
}

void FilePanelDialog::finish(std::vector<std::string> chosen) {
    chosen_ = std::move(chosen);
    QDialog::accept();
}

} // namespace Platform::Simulated
