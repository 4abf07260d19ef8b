#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <initializer_list>

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace Tavrin {

// A sheet of the settings window: a window-modal dialog attached to its parent window, of a fixed
// width, laid out as one padded column, tinted with the user's accent. Its foot is the row every
// editor ends with: the editor's own controls, then "取消" (Escape), which closes it with nothing
// saved, then its save button. Return presses the save button wherever the focus stands exactly when
// the editor made it the default button (`setDefault`); no other button of the sheet becomes one
// (a recorder that is recording takes Return and Escape as keys before the sheet sees them).
// The sheet is as tall as its content, but never taller than the part of its window that stands
// on the screen's visible frame (menu bar and Dock excluded): a longer body scrolls, while the foot
// (with the editor's message line above the buttons) always stays in view. A text field the sheet
// opens on has its text selected.
class SettingsSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr const char *cancelTitle = "取消";

    // The height the sheet may take below the top of `window` (the whole screen's visible height
    // without one).
    static int room(const QWidget *window);

protected:
    struct Frame {
        int width;
        int padding;
        int spacing;
    };

    SettingsSheet(QWidget *parent, Frame frame, const QColor &accent);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // The scrolling column of the editor's blocks.
    QVBoxLayout &body() { return *body_; }
    // The fixed part under the body: lines added here stand above the button row.
    QVBoxLayout &foot() { return *foot_; }
    // Names the window and shows the name as the sheet's bold heading.
    void addTitle(const QString &title, int pixels);
    // Puts the button row at the end of the foot and answers it.
    QWidget *buttonRow(std::initializer_list<QWidget *> leading, QAbstractButton *save);

private:
    // A focused push button would take Return for itself (a recorder would start again), and the
    // dialog would make the first one it finds its default on show.
    void keepReturnForSave();
    void fit();
    // The sheet opens on its first control; a text field there has its text selected, as the
    // platform's field a window opens on, so typing replaces it ("新手势").
    void selectTheOpeningField();

    QWidget *content_;
    QWidget *footing_;
    QScrollArea *scroll_;
    QVBoxLayout *body_;
    QVBoxLayout *foot_;
    QPointer<QWidget> window_;
    QPointer<QAbstractButton> save_;
    bool opened_ = false;
    // The text field the sheet opened on, until the user touches it.
    QPointer<QLineEdit> opening_;
};

} // namespace Tavrin
