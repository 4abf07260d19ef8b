/*
 * Builds the keyboard settings page once, then keeps it in step with the models by redrawing the
 * same widgets in place. The constructor runs the card builders, which also fill the widget
 * fields, and then subscribes to the hub, keyboard and switcher models. It ends by calling
 * update() and followEditing() for the first state, so the fields those two read must be set by
 * then. Switches, search and buttons write to a model, whose signals bring the result back through
 * update(). The rule list is handled by updateRules(), while the editor sheet opens and closes on
 * its own signal.
 */
#include "Tavrin/Settings/Keyboard/KeyboardPane.h"

#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Platform/Desktop.h"
#include "Tavrin/Settings/Keyboard/KeyboardRuleRow.h"
#include "Tavrin/Settings/Keyboard/RuleEditor.h"
#include "Tavrin/Settings/Kit/BoundLineEdit.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/KeyedRows.h"
#include "Tavrin/Settings/Kit/PreferenceBinding.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Kit/Symbols.h"
#include "Tavrin/Settings/Kit/Theme.h"
#include "Tavrin/Settings/Kit/WrappingText.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tavrin {

using namespace SettingsStyle;
using Prefs = LunketCore::InputPreferences;

namespace {

// Symbol and title share one label, two spaces apart. readAsTitle() is given the title alone, so
// the symbol glyph stays out of what is read aloud.
QLabel *headline(const char *symbolName, const char *title) {
    auto *shown = label(symbol(symbolName) + QStringLiteral("  ") + text(title), 13, Tone::primary, 600);
    readAsTitle(*shown, text(title));
    return shown;
}

QLabel *keyCap(const QString &caption, int points, int weight, const QString &family, QColor fill,
               int padding) {
    auto *cap = new QLabel(caption);
    cap->setAlignment(Qt::AlignCenter);
    // arg() fills the lowest-numbered place still open, so the calls must keep this order: size,
    // weight, family with background, padding. The arrow caps pass 16, 500, monospace and 13,
    // giving "font-size: 16px; font-weight: 500; font-family: monospace" and "padding: 13px".
    cap->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; font-family: %3; background: %4; "
                                      "border-radius: 9px; padding: %5px;")
                           .arg(points)
                           .arg(weight)
                           .arg(family, Theme::css(fill, fill.alphaF()))
                           .arg(padding));
    return cap;
}

// Word wrap lets a long caption grow in height instead of setting a minimum width for the whole
// page.
QLabel *caption(const char *key) {
    auto *l = label(text(key), 11, Tone::secondary);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The desktop and both models are kept as references, so they must outlive the pane. Widgets are
// created without a parent here and get one when their layout is installed or takes them in.
KeyboardPane::KeyboardPane(Platform::Desktop &desktop, InputModel &input, AppModel &model, QWidget *parent)
    : QWidget(parent), desktop_(desktop), input_(input), model_(model) {
    QBoxLayout *column = nullptr;
    auto *content = stack(Qt::Vertical, 28, 22, &column);
    column->addWidget(buildHeader());
    status_ = new StatusLine(12);
    column->addWidget(status_);
    column->addWidget(buildCapsCard());
    column->addWidget(buildSwitcherCard());
    column->addWidget(buildArrowsCard());
    column->addWidget(buildRulesHeading());
    // The new value is ignored because toggleAll() takes none: the model flips its own state, and
    // the getter reads the outcome back from configuration().enabled.
    customRules_ =
        follow(new BoundSwitch(text("启用自定义规则"), {[this] { return model_.configuration().enabled; },
                                                        [this](const bool &) { model_.toggleAll(); }}),
               &model_, &AppModel::configurationChanged);
    GesturePageKit::setIdentifier(customRules_, QStringLiteral("keyboard.customRules"));
    column->addWidget(row(label(text("启用自定义规则"), 12), customRules_));
    feedback_ = new WrappingText(11, Tone::secondary, 400, WrappingText::Selectable::yes);
    GesturePageKit::setIdentifier(feedback_, QStringLiteral("keyboard.feedback"));
    column->addWidget(feedback_);
    // update() does not touch this field, the switch above or the card switches. The signal handed
    // to follow() is what links each of them to its model.
    search_ = follow(
        new BoundLineEdit(text(searchPlaceholder), {[this] { return model_.search(); },
                                                    [this](const std::string &s) { model_.setSearch(s); }}),
        &model_, &AppModel::searchChanged);
    GesturePageKit::setIdentifier(search_, QStringLiteral("keyboard.search"));
    column->addWidget(search_);
    auto *emptyLabel = label(text(emptyText), 12, Tone::secondary);
    emptyLabel->setWordWrap(true);
    emptyLabel->setContentsMargins(22, 22, 22, 22);
    empty_ = card(emptyLabel);
    GesturePageKit::setIdentifier(emptyLabel, QStringLiteral("keyboard.empty"));
    column->addWidget(empty_);
    column->addWidget(caption(
        "内置文本编辑预设默认关闭，启用后对所有应用生效。可通过左侧添加应用并编辑规则，限定生效范围。"));
    QBoxLayout *list = nullptr;
    column->addWidget(stack(Qt::Vertical, 0, 22, &list));
    // stack() hands back a plain QBoxLayout. The cast is unchecked, so it relies on Qt::Vertical
    // giving a QVBoxLayout.
    list_ = static_cast<QVBoxLayout *>(list);
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("keyboard.error"));
    column->addWidget(error_);
    // The stretch takes up spare height, so a short page stays packed at the top instead of
    // spreading its cards apart.
    column->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollPage(content));

    // The loop works because the listed signals share one type; a signal with other parameters
    // would need its own connect().
    for (auto signal : {&InputModel::preferencesChanged, &InputModel::feedbackChanged})
        connect(&input_, signal, this, &KeyboardPane::update);
    for (auto signal :
         {&AppModel::configurationChanged, &AppModel::selectedScopeChanged, &AppModel::searchChanged,
          &AppModel::errorChanged, &AppModel::listeningChanged, &AppModel::trustedChanged})
        connect(&model_, signal, this, &KeyboardPane::update);
    auto &switcher = input_.appSwitcher();
    for (auto signal :
         {&ApplicationSwitcherModel::conflictNameChanged, &ApplicationSwitcherModel::lastResultChanged,
          &ApplicationSwitcherModel::runtimeEnabledChanged,
          &ApplicationSwitcherModel::secureInputActiveChanged, &ApplicationSwitcherModel::trustedChanged})
        connect(&switcher, signal, this, &KeyboardPane::update);
    // Kept apart from update(), which redraws the page but never opens or closes the sheet.
    connect(&model_, &AppModel::editingChanged, this, &KeyboardPane::followEditing);
    update();
    followEditing();
}

KeyboardPane::~KeyboardPane() {
    // The sheet's parent is the window, not this pane, so it would otherwise stay open after the
    // pane is gone. The QPointer is null when no sheet is open, and deleting null does nothing.
    delete editor_;
}

// The member pointer picks the preference, so one helper serves the keyboard, Caps Lock, switcher
// and arrow switches.
QWidget *KeyboardPane::switchOf(const char *labelText, bool Prefs::*field) {
    return follow(new BoundSwitch(text(labelText), preference(input_, field)), &input_,
                  &InputModel::preferencesChanged);
}

QWidget *KeyboardPane::buildHeader() {
    auto *labelled = row(label(text("启用键盘"), 13), switchOf("启用键盘", &Prefs::keyboardEnabled));
    // A fixed horizontal policy keeps the label and its switch together at their natural width,
    // however wide the header becomes.
    labelled->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return pageHeader(text(title), text(motto), labelled);
}

QWidget *KeyboardPane::buildCapsCard() {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 20, 18, &layout);
    layout->addWidget(headline("keyboard", "按键替换"));
    QBoxLayout *line = nullptr;
    auto *keys = stack(Qt::Horizontal, 0, 8, &line);
    // The label is styled a second time to add the monospace family, so its size, tone and weight
    // are passed again unchanged.
    const auto key = [](const char *caption) {
        auto *l = label(text(caption), 15, Tone::primary, 500);
        SettingsStyle::style(*l, 15, Tone::primary, 500, QStringLiteral(" font-family: monospace;"));
        return l;
    };
    line->addWidget(key("Caps Lock"));
    line->addWidget(label(symbol("arrow.right"), 15, Tone::secondary));
    line->addWidget(key("Control  ⌃"));
    line->addStretch();
    line->addWidget(switchOf("Caps Lock 替换为 Control", &Prefs::capsControl));
    layout->addWidget(keys);
    layout->addWidget(caption("按住 Caps Lock，即可与其他键组合。对所有应用生效。"));
    return card(content);
}

QWidget *KeyboardPane::buildSwitcherCard() {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 20, 15, &layout);
    layout->addWidget(row(headline("rectangle.3.group", "应用切换"),
                          switchOf("首字母应用切换", &Prefs::appSwitcherEnabled)));
    layout->addWidget(
        caption("按下 ⌘ Tab 呼出候选应用，再输入英文名或中文拼音首字母直达；同首字母连续输入可精确选择。"));
    QBoxLayout *line = nullptr;
    auto *status = stack(Qt::Horizontal, 0, 12, &line);
    QColor accent = Theme::accent();
    auto *badge = new QLabel(QStringLiteral("⌘  ⇥"));
    badge->setFixedSize(70, 36);
    badge->setAlignment(Qt::AlignCenter);
    QColor fill = accent;
    fill.setAlphaF(0.08f);
    badge->setStyleSheet(
        QStringLiteral("font-size: 15px; font-weight: 600; color: %1; background: %2; border-radius: 9px;")
            .arg(Theme::css(accent), Theme::css(fill, 0.08)));
    line->addWidget(badge);
    QBoxLayout *texts = nullptr;
    auto *textColumn = stack(Qt::Vertical, 0, 3, &texts);
    // Both labels start empty; the update() at the end of the constructor gives them their first
    // text.
    switcherStatus_ = label(QString(), 12, Tone::primary, 500);
    switcherDetail_ = label(QString(), 10, Tone::secondary);
    texts->addWidget(switcherStatus_);
    texts->addWidget(switcherDetail_);
    line->addWidget(textColumn, 1);
    preview_ = new QPushButton(text("预览面板"));
    // The message is stored only if a session really opened. It reaches the detail line through
    // lastResultChanged and update(), and shows there only when no earlier case in
    // switcherDetail() applies.
    connect(preview_, &QPushButton::clicked, this, [this] {
        if (input_.appSwitcher().switcher().openSession(false))
            input_.appSwitcher().setLastResult(previewResult);
    });
    line->addWidget(preview_);
    layout->addWidget(status);
    QBoxLayout *warning = nullptr;
    // Symbol and text sit in one strip, so update() shows or hides the whole warning with a single
    // call.
    conflict_ = stack(Qt::Horizontal, 0, 8, &warning);
    auto *symbolLabel = label(symbol("exclamationmark.triangle.fill"), 11);
    SettingsStyle::style(*symbolLabel, 11, Tone::primary, 400, QStringLiteral(" color: orange;"));
    decorative(*symbolLabel);
    conflictText_ = caption("");
    warning->addWidget(symbolLabel, 0, Qt::AlignTop);
    warning->addWidget(conflictText_, 1);
    layout->addWidget(conflict_);
    return card(content);
}

QWidget *KeyboardPane::buildArrowsCard() {
    QBoxLayout *layout = nullptr;
    auto *content = stack(Qt::Vertical, 20, 17, &layout);
    layout->addWidget(row(headline("arrow.up.and.down.and.arrow.left.and.right", "方向键层"),
                          switchOf("Ctrl HJKL 方向键", &Prefs::arrows)));
    QBoxLayout *line = nullptr;
    auto *keys = stack(Qt::Horizontal, 0, 22, &line);
    line->addWidget(label(text("按住 Control"), 14, Tone::primary, 500));
    QColor fill = Theme::accent();
    fill.setAlphaF(0.06f);
    // The captions hold arrows outside ASCII, so they are decoded as UTF-8.
    for (const char *cap : {"H  ←", "J  ↓", "K  ↑", "L  →"})
        line->addWidget(keyCap(QString::fromUtf8(cap), 16, 500, QStringLiteral("monospace"), fill, 13));
    line->addStretch();
    layout->addWidget(keys);
    layout->addWidget(caption("全局生效 · 加 Shift 可选中文字 · 自定义同键规则优先 · "
                              "可在“输入测试”中验证；仅录制快捷键时暂停替换"));
    return card(content);
}

QWidget *KeyboardPane::buildRulesHeading() {
    // A long scope name is cut at the column's edge rather than widening the page.
    heading_ = new ElidedLabel(Qt::ElideRight);
    SettingsStyle::style(*heading_, 17, Tone::primary, 600);
    GesturePageKit::setIdentifier(heading_, QStringLiteral("keyboard.heading"));
    add_ = new Ombrisk::NativeSoftButton(text("添加映射"), Theme::accent());
    GesturePageKit::setIdentifier(add_, QStringLiteral("keyboard.addRule"));
    // The click only asks the model for a new rule. The sheet is opened by followEditing() once
    // editing() holds one.
    connect(add_, &QAbstractButton::clicked, this, [this] { model_.newRule(); });
    return row(heading_, add_);
}

// The order decides the text: a paused module hides the other two facts. With both switches on,
// listening false and trusted false, the last line gives the missing-permission text; with
// listening true, trusted is not looked at.
std::string KeyboardPane::statusText(const Prefs &preferences, bool listening, bool trusted) {
    if (!preferences.enabled || !preferences.keyboardEnabled)
        return "键盘映射已暂停";
    if (listening)
        return "键盘监听已就绪";
    return trusted ? "已授权，键盘监听尚未启动" : "辅助功能未授权，方向键暂不生效";
}

// Only the presence of a conflict counts here, as its name goes into the warning strip. It comes
// before the pause checks, so a conflict is reported even with the module off. The last result
// shows only with no conflict, all three switches on and permission granted.
std::string KeyboardPane::switcherDetail(const Prefs &preferences, bool trusted,
                                         const std::optional<std::string> &conflict,
                                         const std::string &lastResult) {
    if (conflict)
        return "独立版 Fenrask 优先接管，当前配置会保留";
    if (!preferences.enabled || !preferences.keyboardEnabled)
        return "键盘模块已暂停";
    if (!preferences.appSwitcherEnabled)
        return "打开开关后接管系统 ⌘ Tab";
    return trusted ? lastResult : "授权辅助功能后生效";
}

// Reads everything afresh, so it may run for any signal, in any order and repeatedly. The name
// hides QWidget::update(): within this class update() means this redraw, not a repaint request.
void KeyboardPane::update() {
    const auto &preferences = input_.preferences();
    status_->setState(model_.listening(),
                      text(statusText(preferences, model_.listening(), model_.trusted())));
    auto &switcher = input_.appSwitcher();
    switcherStatus_->setText(text(switcher.statusTitle()));
    // A switcher that may not run takes no keys, so a previewed session could be neither used nor
    // cancelled, and the next refresh would close it at once.
    preview_->setEnabled(switcher.runtimeEnabled());
    switcherDetail_->setText(
        ShownText::message(
            switcherDetail(preferences, model_.trusted(), switcher.conflictName(), switcher.lastResult()))
            .text());
    conflict_->setVisible(switcher.conflictName().has_value());
    // The text is set even while the strip is hidden, so value_or() is needed to avoid reading an
    // empty optional.
    conflictText_->setText(ShownText::line(switcher.conflictName().value_or(std::string())).text() +
                           text(" 正在运行，Tavrin 已暂停内置切换；退出独立版后自动恢复。"));
    heading_->setFullText(
        ShownText::around(text("自定义快捷键 · %1"), ShownText::line(text(model_.scopeName()))));
    feedback_->setShownText(ShownText::message(input_.feedback()));
    error_->setVisible(model_.error().has_value());
    // The same pattern as the conflict strip: visibility follows whether an error exists, and an
    // empty string stands in when there is none.
    error_->setShownText(ShownText::message(model_.error().value_or(std::string())));
    updateRules();
}

// The card for an empty list and the rows are set from the same copy of the rules, so they cannot
// disagree within one redraw.
void KeyboardPane::updateRules() {
    const auto rules = model_.rules();
    empty_->setVisible(rules.empty());
    // rows_ is handed over with the layout so that existing rows can be found by key; the lambda
    // supplies the widget for a rule that has none yet.
    updateKeyedRows(
        *list_, rows_, rules, [this](const auto &rule) { return new KeyboardRuleRow(model_, rule); }, add_);
}

// Walks the layout because rows_ is a map sorted by its string key, which need not be the order on
// screen. qobject_cast gives null for anything that is not a rule row, and such items are skipped.
std::vector<KeyboardRuleRow *> KeyboardPane::rows() const {
    std::vector<KeyboardRuleRow *> ordered;
    for (int i = 0; i < list_->count(); ++i)
        if (auto *shown = qobject_cast<KeyboardRuleRow *>(list_->itemAt(i)->widget()))
            ordered.push_back(shown);
    return ordered;
}

// Acts only when the model and the sheet disagree: a rule without a sheet opens one, and a sheet
// without a rule is closed. If a sheet is already open, a newly set rule does not replace the one
// it shows.
void KeyboardPane::followEditing() {
    const auto &editing = model_.editing();
    if (editing && !editor_) {
        editor_ = new RuleEditor(desktop_, model_, *editing, window());
        editor_->setAttribute(Qt::WA_DeleteOnClose);
        // A closed sheet is gone for the page at once, though Qt deletes it later.
        connect(editor_, &QDialog::finished, this, [this] { editor_ = nullptr; });
        editor_->open();
    } else if (!editing && editor_ && editor_->isVisible()) {
        // When the user ends the sheet, its own finished handler clears editing() before the
        // handler above resets editor_. The dialog is hidden by then, so the visibility test keeps
        // it from being closed a second time.
        editor_->close();
    }
}

} // namespace Tavrin
