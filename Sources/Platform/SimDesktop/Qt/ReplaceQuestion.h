#pragma once

#include <QMessageBox>

namespace Platform::Simulated {

// The question a save panel asks before a save replaces a file, as the platform's panel asks it:
// "“mine.json”已存在。要替换它吗？", a sheet of the panel with "取消" (the default button, and
// Escape) and "替换". Return presses "取消" wherever the focus stands; Tab and Space reach "替换".
// Only "替换" pressed consents: closed any other way, or never shown, the question answers no. The
// panel's own controls are inert from the question's making until it is answered.
class ReplaceQuestion : public QMessageBox {
    Q_OBJECT

public:
    // `name` is the file's name and `folderName` its folder's, each as one line shows it.
    ReplaceQuestion(const QString &name, const QString &folderName, QWidget *panel);

    // Whether the person chose to replace the file.
    bool replaces() const { return clickedButton() == replace_; }

private:
    QAbstractButton *replace_ = nullptr;
};

} // namespace Platform::Simulated
