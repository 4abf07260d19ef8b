#include "Platform/SimDesktop/Qt/ReplaceQuestion.h"

#include "Platform/AccessibilityProperties.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

namespace Platform::Simulated {

namespace {

void setInert(QWidget *panel, bool inert) {
    for (QWidget *child : panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            child->setEnabled(!inert);
}

} // namespace

ReplaceQuestion::ReplaceQuestion(const QString &name, const QString &folderName, QWidget *panel)
    : QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("“%1”已存在。要替换它吗？").arg(name),
                  QMessageBox::NoButton, panel) {
    setInformativeText(QStringLiteral("“%1”中已存在同名文件。替换它将覆盖其当前内容。").arg(folderName));
    // As the system's alerts: the names are shown as written, the sheet is titled by its question
    // (a screen reader names a window by its title), and the icon, a label without text, is no
    // element of its own. The informative line, made after the buttons, is put back before them,
    // where it is drawn: a screen reader reads the question whole before the answers.
    setWindowTitle(text());
    for (auto *label : findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        if (label->text().isEmpty())
            label->setProperty(Platform::AccessibilityProperties::ignored, true);
        else if (label->text() == informativeText())
            label->stackUnder(findChild<QDialogButtonBox *>());
    }
    setWindowModality(Qt::WindowModal);
    // Made in the order drawn, "替换" on the left: Tab and the Accessibility tree read left to right.
    replace_ = addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    auto *cancel = addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Return keeps the file even with the focus on "替换": only a press of it replaces.
    static_cast<QPushButton *>(replace_)->setAutoDefault(false);
    setDefaultButton(cancel);
    setEscapeButton(cancel);
    // The panel's own controls answer nothing while the question is up, as under the platform's
    // sheets: they read as disabled, and neither a press nor a key reaches them.
    setInert(panel, true);
    connect(this, &QDialog::finished, panel, [panel] { setInert(panel, false); });
}

} // namespace Platform::Simulated
