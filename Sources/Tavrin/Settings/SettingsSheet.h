#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <initializer_list>

class QAbstractButton;
class QVBoxLayout;

namespace Tavrin {

// A sheet of the settings window: a window-modal dialog attached to its parent window, of a fixed
// width, laid out as one padded column, tinted with the user's accent. Its foot is the row every
// editor ends with: the editor's own controls, then "取消" (Escape), which closes it with nothing
// saved, then its save button, the one Return presses while it is enabled (a recorder that is
// recording takes Return and Escape as keys before the sheet sees them).
class SettingsSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr const char *cancelTitle = "取消";

protected:
    struct Frame {
        int width;
        int padding;
        int spacing;
    };

    SettingsSheet(QWidget *parent, Frame frame, const QColor &accent);

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QVBoxLayout &body() { return *body_; }
    // Names the window and shows the name as the sheet's bold heading.
    void addTitle(const QString &title, int pixels);
    QWidget *buttonRow(std::initializer_list<QWidget *> leading, QAbstractButton *save);

private:
    // A focused push button would take Return for itself (a recorder would start again).
    void keepReturnForSave();

    QVBoxLayout *body_;
    QPointer<QAbstractButton> save_;
};

} // namespace Tavrin
