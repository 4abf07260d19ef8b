#pragma once

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/GuiInbox.h"
#include "Platform/SimDesktop/Qt/PanelLookups.h"
#include "Platform/SimDesktop/Qt/PanelPaths.h"
#include "Platform/SimDesktop/Qt/PanelPrompt.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class QFileInfo;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Platform::Simulated {

class FolderListModel;
class FolderListView;
class KeptRows;

// Our own open and save panel over the session's root: it shows and answers the session's paths
// ("/Applications/Notes.app"), never the host's; application bundles are units that are chosen,
// never entered; one panel may take files and folders together. Qt's file dialog does neither.
// A folder is entered without a pointer too: ⌘↓ on the selected folder, the default button (Return)
// on it where that button would not choose it, and a typed path ("前往文件夹…", ⌘⇧G) that stays
// inside the root. A save panel offers "新建文件夹".
// The GUI thread, where the keyboard tap's callback runs, never waits for a folder or a file: every
// lookup is asked of a reading thread (`FolderReaders`, `PanelLookups`) and answered back here, the
// panel saying meanwhile what it waits for. A person's next act goes ahead at once; what an act
// asked before it is then dropped unseen.
class FilePanelDialog : public QDialog {
    Q_OBJECT

public:
    // `home` is the folder "~" names in a typed path (host paths, inside `root`).
    FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                    std::filesystem::path startFolder, std::filesystem::path home, QWidget *parent = nullptr);
    ~FilePanelDialog() override;

    // The session paths chosen; empty until the panel was accepted.
    const std::vector<std::string> &chosen() const { return chosen_; }
    // The folder a save panel stored in, held open from its check at 存储; nothing before.
    Base::HeldFolder takeFolder() { return std::move(held_); }
    // The folder shown, as a session path.
    std::string folder() const;
    // Whether an act (entering a folder, 前往, 存储, 打开 …) waits for the file system's answer.
    bool waiting() const { return !waitingFor_.isEmpty(); }
    // Shows `sessionFolder` once it is found to be a folder inside the root (bundles are no
    // folders); false at once for a path that names nothing inside the root.
    bool enter(const std::string &sessionFolder);
    // Selects the item at `sessionPath` in the folder shown (for keyboard users and tests). While the
    // folder is still being read, it is selected once its rows are in (and false is answered).
    bool select(const std::string &sessionPath);
    void setName(const QString &name);
    // A typed path: a session path, "~" for the home folder, or one relative to the folder shown.
    // Shows that folder (a file's folder, with the file selected) once it is found inside the root,
    // and the prompt closes; otherwise says why and keeps the folder shown.
    void goTo(const QString &typed);
    // A folder of that name made in the folder shown and entered; a bad or taken name is refused
    // with its reason and nothing is made.
    void makeFolder(const QString &name);

    // Whether `info` may be chosen with these options.
    bool acceptable(const QFileInfo &info) const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Inbox = GuiInbox<FilePanelDialog>;

    // Where a lookup waits: in the line of the folder's readings (about the folder shown), or in
    // the line of lookups on the way to a folder.
    enum class Line { folder, lookups };
    // Asks `lookup` of a reading thread, in `line` for `place` (the path it is about); `answer`
    // takes what it found on this thread, unless another folder was shown since or, for a person's
    // `act`, another act was asked since. The panel says what an act waits for until it is answered.
    template <class Lookup, class Answer>
    void ask(Line line, const QString &place, bool act, Lookup lookup, Answer answer);
    // The line that says what the panel waits for: an act's answer, or the folder's first listing.
    void showWaiting();
    // Shows `hostFolder` once it is found to be a folder (no bundle) that is, links resolved, inside
    // the root; `refused` runs otherwise. False at once when the path is outside the root.
    bool goInto(const QString &hostFolder, std::function<void()> refused = {});
    // The one ordinary folder selected in the list entered, by what its row was read as (false
    // when the selection is not that); one that cannot be entered is refused by name.
    bool enterSelected();
    void goUp();
    void answerPrompt(PanelPrompt::Question question, const QString &text);
    void showFolder(const QString &hostFolder);
    // Why the folder shown, as it stands `now`, can take nothing any more (it was deleted, renamed,
    // or another folder or a link stands at its path), or empty while it is the folder entered.
    QString folderGone(const PanelLookups::Folder &now) const;
    // Stores `chosen`, the name `hostPath` in the folder shown, once the folder is found to be the
    // one entered and the name may be stored there; `asked` once the person said it may replace.
    void store(const QString &hostPath, std::vector<std::string> chosen, bool asked);
    void refuse(const QString &why);
    // Stores `chosen` once the person said the file it replaces may go.
    void askToReplace(const QString &hostPath, std::vector<std::string> chosen);
    void finish(std::vector<std::string> chosen);

    Platform::FilePanelOptions options_;
    bool save_;
    // A panel for JSON documents alone: it lists them only and stores a name with their extension.
    bool jsonOnly_;
    PanelPaths paths_;
    std::shared_ptr<Inbox> inbox_;
    // Bumped by each folder shown, and by each act that waits for an answer.
    quint64 visits_ = 0;
    quint64 acts_ = 0;
    QString waitingFor_; // the place the act under way waits for
    // What the act under way is: on the way to another folder, or storing the name typed.
    enum class Act { other, entering, storing };
    Act act_ = Act::other;
    // The default button was pressed on the way to another folder: it acts there once it is shown.
    bool onArrival_ = false;
    bool identified_ = false;
    FolderListModel *model_;
    FolderListView *view_ = nullptr;
    KeptRows *kept_ = nullptr; // the rows to select once they are read
    // The folder shown as it was when entered, once looked up (`identified_`; none when it was gone
    // already): a save goes only where the panel looked.
    dev_t shownDevice_ = 0;
    ino_t shownInode_ = 0;
    QLabel *location_ = nullptr;
    QLabel *waiting_ = nullptr;
    QLabel *problem_ = nullptr;
    QLineEdit *name_ = nullptr;
    PanelPrompt *prompt_ = nullptr;
    QPushButton *newFolder_ = nullptr; // none where folders cannot be made
    QDialog *question_ = nullptr;      // the replace question while it is up
    std::vector<std::string> chosen_;
    Base::HeldFolder held_;
};

} // namespace Platform::Simulated
