#pragma once

#include "Platform/ReadSelection.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/ShownText.h"

#include <QLabel>

#include <string_view>
#include <vector>

namespace Tavrin {

// A text of a row, a page's feedback or an error line: it wraps within the width its column gives
// it, so no text moves the controls beside it out of the window. A run too long for any column
// (a link, a path) is given break opportunities (U+200B after every `longestRun` characters), and
// so is a character too long for one (after each of its joiners); only the drawing sees them.
// Accessibility reads, and copying gives, what the text was made from: a note as the document
// stores it (its line breaks as written, its controls and bidirectional formatting included).
//
// A selectable one is selected by the pointer or, once Tab reaches it, whole; ⌘C, 编辑 › 复制 and
// its context menu copy the selection (`copy` and `selectAll` are the slots the Edit menu sends).
class WrappingText : public QLabel, public Platform::ReadSelection {
    Q_OBJECT
public:
    enum class Selectable { no, yes };
    static constexpr std::size_t longestRun = 24;

    WrappingText(int points, SettingsStyle::Tone tone, int weight = 400,
                 Selectable selectable = Selectable::no, QWidget *parent = nullptr);
    // A note's label: secondary, selectable (`setNote`).
    static WrappingText *note(int points);
    // The caption line of an error: red, 11 points, selectable so that it can be copied; hidden.
    static WrappingText *errorLine();

    // Shows `shown`, made from `source` (a note as stored), which is what is read and copied.
    void setShownText(const ShownText &shown, const QString &source);
    // A text shown as it was made (a message, a summary).
    void setShownText(const ShownText &shown);
    // A user's note (`ShownText::note`), of which only the start that can be shown is read.
    void setNote(std::string_view note);
    // What Accessibility reads and a whole selection copies.
    const QString &source() const { return source_; }
    // What the drawn text from `from` to `to` (indices of `text()`) reads as.
    QString sourceOf(int from, int to) const;
    QString readText() const override { return source_; }
    // The selection in places of `source()`.
    std::pair<qsizetype, qsizetype> readSelection() const override;

    // A column gives it the width it has; it needs only its widest unbreakable piece.
    QSize minimumSizeHint() const override;

public slots:
    void copy();
    void selectAll();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    std::pair<qsizetype, qsizetype> sourceRange(int from, int to) const;
    void map(const QString &drawn, const QString &shown, const QString &source);

    QString source_;
    // For each index of the drawn text (and one past its end), where its piece starts in `source_`.
    std::vector<qsizetype> sourceAt_;
};

} // namespace Tavrin
