#pragma once

#include "Platform/FilePanels.h"

#include <QDialog>

#include <filesystem>
#include <string>
#include <vector>

class QFileInfo;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QTreeView;

namespace Platform::Simulated {

// Our own open and save panel over the session's root: it shows and answers the session's paths
// ("/Applications/Notes.app"), never the host's; application bundles are units that are chosen,
// never entered; one panel may take files and folders together. Qt's file dialog does neither.
class FilePanelDialog : public QDialog {
    Q_OBJECT

public:
    FilePanelDialog(Platform::FilePanelOptions options, bool save, std::filesystem::path root,
                    std::filesystem::path startFolder, QWidget *parent = nullptr);

    // The session paths chosen; empty until the panel was accepted.
    const std::vector<std::string> &chosen() const { return chosen_; }
    // The folder shown, as a session path.
    std::string folder() const;
    // Shows `sessionFolder` (a folder inside the root; bundles are no folders). False otherwise.
    bool enter(const std::string &sessionFolder);
    // Selects the item at `sessionPath` in the folder shown (for keyboard users and tests).
    bool select(const std::string &sessionPath);
    void setName(const QString &name);

    // Whether `info` may be chosen with these options.
    bool acceptable(const QFileInfo &info) const;
    static bool isBundle(const QFileInfo &info);

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool inside(const QString &hostPath) const;
    std::string sessionPath(const QString &hostPath) const;
    QString hostPath(const std::string &sessionPath) const;
    void showFolder(const QString &hostFolder);
    void refuse(const QString &why);

    Platform::FilePanelOptions options_;
    bool save_;
    QString root_;
    QFileSystemModel *model_;
    QTreeView *view_;
    QLabel *location_;
    QLabel *problem_;
    QLineEdit *name_ = nullptr;
    std::vector<std::string> chosen_;
};

} // namespace Platform::Simulated
