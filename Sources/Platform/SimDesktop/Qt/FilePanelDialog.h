#pragma once

#include "Platform/FilePanels.h"
#include "Platform/SimDesktop/Qt/PanelPrompt.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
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

// Our own open and save panel over the session's root: it shows and answers the session's paths
// ("/Applications/Notes.app"), never the host's; application bundles are units that are chosen,
// never entered; one panel may take files and folders together. Qt's file dialog does neither.
// A folder is entered without a pointer too: ⌘↓ on the selected folder, the default button (Return)
// on it where that button would not choose it, and a typed path ("前往文件夹…", ⌘⇧G) that stays
// inside the root. A save panel offers "新建文件夹".
class FilePanelDialog : public QDialog {
    Q_OBJECT

public:
    // `home` is the folder "~" names in a typed path (host paths, inside `root`).
    FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                    std::filesystem::path startFolder, std::filesystem::path home, QWidget *parent = nullptr);

    // The session paths chosen; empty until the panel was accepted.
    const std::vector<std::string> &chosen() const { return chosen_; }
    // The folder shown, as a session path.
    std::string folder() const;
    // Shows `sessionFolder` (a folder inside the root; bundles are no folders). False otherwise.
    bool enter(const std::string &sessionFolder);
    // Selects the item at `sessionPath` in the folder shown (for keyboard users and tests). While the
    // folder is still being read, it is selected once its rows are in (and false is answered).
    bool select(const std::string &sessionPath);
    void setName(const QString &name);
    // A typed path: a session path, "~" for the home folder, or one relative to the folder shown.
    // Shows that folder (a file's folder, with the file selected) when it is inside the root;
    // otherwise says why and keeps the folder shown.
    bool goTo(const QString &typed);
    // A folder of that name made in the folder shown and entered; a bad or taken name is refused
    // with its reason and nothing is made.
    bool makeFolder(const QString &name);

    // Whether `info` may be chosen with these options.
    bool acceptable(const QFileInfo &info) const;

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inside(const QString &hostPath) const;
    // Whether what `info` names, links resolved, lies outside the root (or nowhere: a broken link).
    bool leadsOut(const QFileInfo &info) const;
    // Shows `hostFolder` when it is a folder (no bundle) that is, links resolved, inside the root.
    bool goInto(const QString &hostFolder);
    // The one ordinary folder selected in the list entered (false when the selection is not that).
    bool enterSelected();
    void goUp();
    void answerPrompt(PanelPrompt::Question question, const QString &text);
    std::string sessionPath(const QString &hostPath) const;
    QString hostPath(const std::string &sessionPath) const;
    void showFolder(const QString &hostFolder);
    // Why the folder shown can take nothing any more (it was deleted, renamed, or another folder or a
    // link now stands at its path), or empty while it is the folder that was entered.
    QString folderGone() const;
    // The folder shown's name as the panel's texts name it ("/" for the root).
    QString folderName() const;
    // Why `hostPath`, a name in the folder shown, may not be stored, or empty when it may.
    QString storeRefusal(const QString &hostPath) const;
    // The panel's own controls answer nothing while its sheet is up.
    void setInert(bool inert);
    // The names to select again once the rows are read (anew); the rows selected before.
    void keepSelection();
    void selectKept();
    void refuse(const QString &why);
    // Stores `chosen` once the person said the file it replaces may go.
    void askToReplace(const QFileInfo &file, std::vector<std::string> chosen);
    void finish(std::vector<std::string> chosen);

    Platform::FilePanelOptions options_;
    bool save_;
    // A panel for JSON documents alone: it lists them only and stores a name with their extension.
    bool jsonOnly_;
    QString root_;
    QString canonicalRoot_;
    QString home_;
    FolderListModel *model_;
    FolderListView *view_ = nullptr;
    QStringList kept_;
    // The folder shown as it was when entered: a save goes only where the panel looked.
    dev_t shownDevice_ = 0;
    ino_t shownInode_ = 0;
    QLabel *location_ = nullptr;
    QLabel *problem_ = nullptr;
    QLineEdit *name_ = nullptr;
    PanelPrompt *prompt_ = nullptr;
    QPushButton *newFolder_ = nullptr; // none where folders cannot be made
    QDialog *question_ = nullptr;      // the replace question while it is up
    std::vector<std::string> chosen_;
};

} // namespace Platform::Simulated
