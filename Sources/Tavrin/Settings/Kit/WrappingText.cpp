#include "Tavrin/Settings/Kit/WrappingText.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/KeptText.h"
#include "Tavrin/Settings/Kit/PasteboardRefusals.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <numeric>

namespace Tavrin {

namespace {

// A column narrower than this cuts what does not fit rather than widening the page.
constexpr int narrowest = 120;

constexpr char16_t joiner = 0x200D, breakOpportunity = 0x200B;

// A character longer than a run may be (`longestRun` code points: emoji joined by U+200D far past
// any sequence a font draws as one) is drawn as its parts side by side and offers no place to
// wrap: it is given one after each of its joiners, as the parts would have on their own.
QString withJoinerBreaks(const QString &text, std::size_t longest) {
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QString out;
    qsizetype start = 0;
    for (auto end = characters.toNextBoundary(); end > 0; start = end, end = characters.toNextBoundary()) {
        const QStringView character = QStringView(text).sliced(start, end - start);
        if (std::size_t(character.toUcs4().size()) <= longest) {
            out += character;
            continue;
        }
        for (qsizetype i = 0; i < character.size(); ++i) {
            out += character[i];
            if (character[i] == joiner && i + 1 < character.size())
                out += QChar(breakOpportunity);
        }
    }
    return out;
}

// What a view shows for the stored character at `at` (CR LF as one): `Base::Text::shownNote`'s
// piece for it, and how many units of the source it takes.
std::pair<QString, qsizetype> shownPiece(const QString &source, qsizetype at) {
    qsizetype length = 1;
    if (source[at] == u'\r' && at + 1 < source.size() && source[at + 1] == u'\n')
        length = 2;
    else if (source[at].isHighSurrogate() && at + 1 < source.size() && source[at + 1].isLowSurrogate())
        length = 2;
    const QString character = source.mid(at, length);
    return {keptText(Base::Text::shownNote(character.toStdString())), length};
}

} // namespace

WrappingText::WrappingText(int points, SettingsStyle::Tone tone, int weight, Selectable selectable,
                           QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    SettingsStyle::style(*this, points, tone, weight);
    if (selectable == Selectable::yes) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Reached by Tab, as the platform's selectable text is with full keyboard access on; no
        // caret of its own: the kit's ring shows where the focus is.
        setFocusPolicy(Qt::StrongFocus);
    }
    sourceAt_.assign(1, 0);
}

WrappingText *WrappingText::note(int points) {
    return new WrappingText(points, SettingsStyle::Tone::secondary, 400, Selectable::yes);
}

WrappingText *WrappingText::errorLine() {
    auto *line = new WrappingText(11, SettingsStyle::Tone::error, 400, Selectable::yes);
    line->setVisible(false);
    return line;
}

void WrappingText::setShownText(const ShownText &shown, const QString &source) {
    const QString drawn =
        keptText(Base::Text::wrappable(withJoinerBreaks(shown.text(), longestRun).toStdString(), longestRun));
    map(drawn, shown.text(), source);
    setText(drawn);
    setAccessibleName(source_);
    setProperty(Platform::AccessibilityProperties::value, source_);
}

void WrappingText::setShownText(const ShownText &shown) {
    setShownText(shown, shown.text());
}

void WrappingText::setNote(std::string_view note) {
    setShownText(ShownText::note(note), ShownText::noteShown(note));
}

void WrappingText::map(const QString &drawn, const QString &shown, const QString &source) {
    // Each stored character stands for its piece of the shown text (itself, "\n" for any line break,
    // an escape for a control) or for nothing (bidirectional formatting, a mark past the most kept
    // on one character): those are read and copied with the piece that follows them. What the
    // shown text adds past the source (a cut's "…") is read as shown.
    std::vector<qsizetype> inRead(std::size_t(shown.size()) + 1);
    source_ = source;
    qsizetype j = 0, pending = 0;
    if (source == shown) {
        std::iota(inRead.begin(), inRead.end(), qsizetype(0));
        j = shown.size();
    }
    for (qsizetype at = 0; j < shown.size() && at < source.size();) {
        const auto [piece, length] = shownPiece(source, at);
        if (!piece.isEmpty() && QStringView(shown).sliced(j).startsWith(piece)) {
            inRead[std::size_t(j)] = pending;
            for (qsizetype k = 1; k < piece.size(); ++k)
                inRead[std::size_t(j + k)] = at;
            j += piece.size();
            pending = at + length;
        }
        at += length;
    }
    for (; j < shown.size(); ++j) {
        inRead[std::size_t(j)] = source_.size();
        source_ += shown[j];
    }
    inRead.back() = source_.size();
    // The drawn text is the shown one with breaks added, which stand for nothing.
    sourceAt_.assign(std::size_t(drawn.size()) + 1, source_.size());
    j = 0;
    for (qsizetype d = 0; d < drawn.size(); ++d) {
        sourceAt_[std::size_t(d)] = inRead[std::size_t(j)];
        if (j < shown.size() && drawn[d] == shown[j])
            ++j;
    }
}

std::pair<qsizetype, qsizetype> WrappingText::sourceRange(int from, int to) const {
    const auto last = qsizetype(sourceAt_.size()) - 1;
    const auto start = sourceAt_[std::size_t(std::clamp<qsizetype>(from, 0, last))];
    const auto end = sourceAt_[std::size_t(std::clamp<qsizetype>(to, 0, last))];
    return {start, std::max(start, end)};
}

QString WrappingText::sourceOf(int from, int to) const {
    const auto [start, end] = sourceRange(from, to);
    return source_.mid(start, end - start);
}

std::pair<qsizetype, qsizetype> WrappingText::readSelection() const {
    if (!hasSelectedText())
        return {0, 0};
    const int from = selectionStart();
    return sourceRange(from, from + int(selectedText().size()));
}

QSize WrappingText::minimumSizeHint() const {
    const QSize least = QLabel::minimumSizeHint();
    return {std::min(least.width(), narrowest), least.height()};
}

void WrappingText::copy() {
    if (!hasSelectedText())
        return;
    const int from = selectionStart();
    PasteboardRefusals::shared().copy(sourceOf(from, from + int(selectedText().size())));
}

void WrappingText::selectAll() {
    if (textInteractionFlags().testFlag(Qt::TextSelectableByMouse))
        setSelection(0, int(text().size()));
}

void WrappingText::keyPressEvent(QKeyEvent *event) {
    const bool selectable = textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
    // Qt's Control is the Command key; the Control key (Qt's Meta) copies too.
    const bool controlC = event->key() == Qt::Key_C && event->modifiers() == Qt::MetaModifier;
    if (selectable && (event->matches(QKeySequence::Copy) || controlC)) {
        copy();
        event->accept();
    } else if (selectable && event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else if (!selectable || !askForContextMenu(*this, *event)) {
        QLabel::keyPressEvent(event);
    }
}

void WrappingText::contextMenuEvent(QContextMenuEvent *event) {
    if (!textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) {
        QLabel::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    QAction *copying = menu->addAction(SettingsStyle::text("复制"));
    copying->setEnabled(hasSelectedText());
    connect(copying, &QAction::triggered, this, &WrappingText::copy);
    connect(menu->addAction(SettingsStyle::text("全选")), &QAction::triggered, this,
            &WrappingText::selectAll);
    popUpContextMenu(*menu, contextMenuPlace(*this, *event), event->reason() == QContextMenuEvent::Keyboard);
}

void WrappingText::focusInEvent(QFocusEvent *event) {
    QLabel::focusInEvent(event);
    // As the platform's selectable text does, Tab selects it whole, ready to be copied.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

} // namespace Tavrin
