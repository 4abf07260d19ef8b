#include "Tavrin/Settings/General/InputTestPane.h"

#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/ContextMenus.h"
#include "Tavrin/Settings/Kit/EditingMenus.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace Tavrin {

using namespace SettingsStyle;

namespace {
constexpr const char *rowTitles[] = {"1  真实键盘 IOHID", "2  Tavrin CGEvent", "3  快捷键规则", "4  输出投递",
                                     "5  双击状态"};
// The decorative line after each number of the scrolling area.
constexpr const char *scrollLine = "轻轻滚动，看看每一格是否连贯";

QLabel *wrappedNote(const char *key, int points) {
    auto *l = label(text(key), points, Tone::secondary);
    l->setWordWrap(true);
    return l;
}

QString counted(std::int64_t count) {
    return QString::number(count) + QStringLiteral(" 次");
}
} // namespace

InputTestPane::InputTestPane(InputModel &input, FunctionInputDiagnostics &diagnostics, QColor accent,
                             QWidget *parent)
    : QWidget(parent), input_(input), diagnostics_(diagnostics) {
    QBoxLayout *column = nullptr;
    auto *content = stack(Qt::Vertical, 30, 18, &column);
    column->addWidget(label(text(title), 25, Tone::primary, 700));
    feedback_ = new WrappingText(15, Tone::primary, 400, WrappingText::Selectable::yes);
    GesturePageKit::setIdentifier(feedback_, QStringLiteral("inputTest.feedback"));
    QBoxLayout *padded = nullptr;
    auto *feedbackContent = stack(Qt::Vertical, 20, 0, &padded);
    padded->addWidget(feedback_);
    column->addWidget(card(feedbackContent));
    column->addWidget(wrappedNote(hint, 12));
    column->addWidget(buildEditor());
    column->addWidget(wrappedNote(note, 11));
    column->addWidget(buildDiagnosticsCard(accent));
    column->addWidget(label(text(scrollHeading), 13, Tone::primary, 600));
    column->addWidget(buildScrollArea());
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollPage(content));
    connect(&input_, &InputModel::feedbackChanged, this, &InputTestPane::update);
    connect(&diagnostics_, &FunctionInputDiagnostics::changed, this, &InputTestPane::update);
    update();
}

QWidget *InputTestPane::buildEditor() {
    editor_ = new QPlainTextEdit(text(initialText));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; font-size: 16px;"
                                          " font-family: monospace; }"));
    editor_->setAccessibleName(text(editorLabel));
    GesturePageKit::setIdentifier(editor_, QStringLiteral("inputTest.editor"));
    editor_->installEventFilter(this);
    // The pointer's context menu is asked for on the text, the keyboard's on the editor.
    editor_->viewport()->installEventFilter(this);
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 12, 0, &layout);
    layout->addWidget(editor_);
    content->setFixedHeight(150 + 2 * 12);
    auto *decorated = card(content);
    decorated->setAccessibleName(text(editorLabel));
    return decorated;
}

// The editor's context menu is the settings' own editing menu, not the toolkit's English one, and
// Shift-F10 or the Menu key opens it too.
// Tab stays a character to try keys with, as in the platform's text views, but Shift-Tab types
// nothing a test would need: it leaves backwards, so the keyboard alone gets out either way.
bool InputTestPane::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == editor_ || watched == editor_->viewport()) && event->type() == QEvent::ContextMenu) {
        popUpEditingMenu(*editor_, *static_cast<QContextMenuEvent *>(event));
        return true;
    }
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (askForContextMenu(*editor_, key))
            return true;
        if (key.key() == Qt::Key_Backtab) {
            focusNextPrevChild(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *InputTestPane::buildDiagnosticsCard(QColor accent) {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 18, 12, &layout);
    QBoxLayout *texts = nullptr;
    auto *heading = stack(Qt::Vertical, 0, 3, &texts);
    texts->addWidget(label(text(diagnosticsTitle), 13, Tone::primary, 600));
    texts->addWidget(label(text(diagnosticsDetail), 11, Tone::secondary));
    auto *button = new Ombrisk::NativeSoftButton(text(start), accent);
    connect(button, &QAbstractButton::clicked, this, [this] { diagnostics_.resetAndStart(); });
    start_ = button;
    GesturePageKit::setIdentifier(button, QStringLiteral("fn.start"));
    layout->addWidget(SettingsStyle::row(heading, button));
    // Rows are found as "fn.<layer>.count" and "fn.<layer>.detail", layers counted from 1.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        layout->addWidget(diagnosticRow(rowTitles[i], lines_[i]));
        const QString layer = QStringLiteral("fn.%1.").arg(i + 1);
        GesturePageKit::setIdentifier(lines_[i].count, layer + QStringLiteral("count"));
        GesturePageKit::setIdentifier(lines_[i].detail, layer + QStringLiteral("detail"));
    }
    layout->addWidget(wrappedNote(instruction, 11));
    return card(content);
}

// Title, count and detail on one line: the first two keep their widths, the detail elides its middle.
QWidget *InputTestPane::diagnosticRow(const char *rowTitle, Line &line) {
    QBoxLayout *layout = nullptr;
    auto *widget = stack(Qt::Horizontal, 0, 12, &layout);
    line.title = label(text(rowTitle), 12, Tone::primary, 600);
    line.title->setFixedWidth(130);
    line.count = label(QString(), 12, Tone::primary, 700);
    SettingsStyle::style(*line.count, 12, Tone::primary, 700, QStringLiteral(" font-family: monospace;"));
    line.count->setFixedWidth(48);
    line.count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line.detail = new ElidedLabel;
    SettingsStyle::style(*line.detail, 11, Tone::secondary, 400, QStringLiteral(" font-family: monospace;"));
    layout->addWidget(line.title, 0, Qt::AlignBaseline);
    layout->addWidget(line.count, 0, Qt::AlignBaseline);
    layout->addWidget(line.detail, 1, Qt::AlignBaseline);
    return widget;
}

QWidget *InputTestPane::buildScrollArea() {
    QBoxLayout *layout = nullptr;
    auto *rows = stack(Qt::Vertical, 20, 18, &layout);
    for (int n = 1; n <= scrollRows; ++n)
        layout->addWidget(label(QString::number(n) + QStringLiteral("   ") + text(scrollLine), 13));
    scrollArea_ = new QScrollArea;
    scrollArea_->setWidgetResizable(true);
    GesturePageKit::setIdentifier(scrollArea_, QStringLiteral("inputTest.scrollArea"));
    // A Tab stop (the arrows scroll it), named by its heading: a screen reader announced a nameless
    // scroll area.
    scrollArea_->setAccessibleName(text(scrollHeading));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    scrollArea_->setWidget(rows);
    scrollArea_->setFixedHeight(220);
    return card(scrollArea_);
}

void InputTestPane::update() {
    // The name of a rule or an application, or the error of an action, as the lookup returns it.
    feedback_->setShownText(ShownText::message(input_.feedback()));
    const auto &c = diagnostics_.counts();
    start_->setText(text(c.active ? restart : start));
    start_->setAccessibleName(start_->text());
    start_->updateGeometry();
    const std::array<std::pair<std::int64_t, std::string>, 5> values{{
        {c.hidPresses, c.hidStatus + " · " + c.lastHID},
        {c.cgPresses, c.lastCG},
        {c.routedPresses, c.lastRoute},
        {c.outputObserved, "请求 " + std::to_string(c.outputRequests) + " 次 · " + c.lastOutput},
        {c.stateEvents, c.lastState},
    }};
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        lines_[i].count->setText(counted(values[i].first));
        lines_[i].detail->setFullText(ShownText::line(text(values[i].second), Base::Text::shownMessageLimit));
    }
}

InputTestPane::Row InputTestPane::row(int index) const {
    const auto &line = lines_.at(std::size_t(index));
    return {line.title->text(), line.count->text(), line.detail->fullText()};
}

} // namespace Tavrin
