#include "Tavrin/Settings/Kit/WrappingText.h"

#include "Platform/AccessibilityProperties.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace Tavrin {

namespace {

// A column narrower than this cuts what does not fit rather than widening the page.
constexpr int narrowest = 120;

bool isLineBreak(char16_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The line breaks of `source` in order, each as written (CR LF as one).
std::vector<QString> lineBreaks(const QString &source) {
    std::vector<QString> breaks;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char16_t c = source[i].unicode();
        if (!isLineBreak(c))
            continue;
        if (c == u'\r' && i + 1 < source.size() && source[i + 1] == u'\n')
            breaks.push_back(source.mid(i++, 2));
        else
            breaks.push_back(QString(QChar(c)));
    }
    return breaks;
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
        QString::fromStdString(Base::Text::wrappable(shown.text().toStdString(), longestRun));
    map(drawn, shown.text(), source);
    setText(drawn);
    setAccessibleName(source_);
    setProperty(Platform::AccessibilityProperties::value, source_);
}

void WrappingText::setShownText(const ShownText &shown) {
    setShownText(shown, shown.text());
}

void WrappingText::setNote(std::string_view note) {
    // A character takes at most four bytes: this start holds every character the note shows.
    const auto read = std::min(note.size(), 4 * Base::Text::shownNoteLimit + 4);
    setShownText(ShownText::note(note), QString::fromUtf8(note.data(), qsizetype(read)));
}

void WrappingText::map(const QString &drawn, const QString &shown, const QString &source) {
    // A note shows each of its line breaks as "\n", in order: the read text puts them back as
    // written, and is the shown text everywhere else.
    const auto breaks = lineBreaks(source);
    std::vector<qsizetype> inRead(std::size_t(shown.size()) + 1);
    source_.clear();
    std::size_t k = 0;
    for (qsizetype j = 0; j < shown.size(); ++j) {
        inRead[std::size_t(j)] = source_.size();
        if (shown[j] == u'\n' && k < breaks.size())
            source_ += breaks[k++];
        else
            source_ += shown[j];
    }
    inRead.back() = source_.size();
    // The drawn text is the shown one with breaks added, which stand for nothing.
    sourceAt_.assign(std::size_t(drawn.size()) + 1, source_.size());
    qsizetype j = 0;
    for (qsizetype d = 0; d < drawn.size(); ++d) {
        sourceAt_[std::size_t(d)] = inRead[std::size_t(j)];
        if (j < shown.size() && drawn[d] == shown[j])
            ++j;
    }
}

QString WrappingText::sourceOf(int from, int to) const {
    const auto last = qsizetype(sourceAt_.size()) - 1;
    const auto start = sourceAt_[std::size_t(std::clamp<qsizetype>(from, 0, last))];
    const auto end = sourceAt_[std::size_t(std::clamp<qsizetype>(to, 0, last))];
    return end > start ? source_.mid(start, end - start) : QString();
}

QSize WrappingText::minimumSizeHint() const {
    const QSize least = QLabel::minimumSizeHint();
    return {std::min(least.width(), narrowest), least.height()};
}

void WrappingText::copy() {
    if (!hasSelectedText())
        return;
    const int from = selectionStart();
    QGuiApplication::clipboard()->setText(sourceOf(from, from + int(selectedText().size())));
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
