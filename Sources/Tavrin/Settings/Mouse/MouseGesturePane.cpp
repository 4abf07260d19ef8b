/*
 * Builds the mouse gesture page as one scrolling column and keeps it in step with the store and
 * the input model. The constructor lays out the widgets, connects the signals and then runs the
 * three update methods once by hand. After that control goes round in a circle: a control writes
 * to the store, the store's signal comes back, and refresh, refreshRules or followEditing reads
 * the state again. The widgets must exist before the first update, because the update methods use
 * their pointers without a null test. The editor and practice sheets sit in QPointers, which clear
 * themselves once a closed sheet is deleted.
 */
#include "Tavrin/Settings/Mouse/MouseGesturePane.h"

#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Tavrin/Keyboard/AppModel.h"
#include "Tavrin/Pointer/MouseGestureStore.h"
#include "Tavrin/Settings/Kit/BoundSlider.h"
#include "Tavrin/Settings/Kit/BoundSwitch.h"
#include "Tavrin/Settings/Kit/Card.h"
#include "Tavrin/Settings/Kit/ElidedLabel.h"
#include "Tavrin/Settings/Kit/GesturePageKit.h"
#include "Tavrin/Settings/Kit/KeyedRows.h"
#include "Tavrin/Settings/Kit/SettingsStyle.h"
#include "Tavrin/Settings/Kit/StatusLine.h"
#include "Tavrin/Settings/Kit/WrappingText.h"
#include "Tavrin/Settings/Mouse/MouseGestureEditor.h"
#include "Tavrin/Settings/Mouse/MouseGesturePractice.h"
#include "Tavrin/Settings/Mouse/MouseGestureRuleRow.h"
#include "Tavrin/Shell/InputModel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Tavrin {

using SettingsStyle::shownMessage;
using SettingsStyle::text;
using SettingsStyle::Tone;

namespace {

// Word wrap lets a long hint break into lines, so that its full length does not set the least
// width of the page.
QLabel *wrapped(const char *key, int points) {
    auto *label = SettingsStyle::label(text(key), points, Tone::secondary);
    label->setWordWrap(true);
    return label;
}

} // namespace

MouseGesturePane::MouseGesturePane(Platform::Desktop &desktop, MouseGestureStore &model, InputModel &input,
                                   QWidget *parent)
    : QWidget(parent), desktop_(desktop), input_(input), model_(model) {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 28, 18, &column);
    column->addWidget(header());
    column->addWidget(settingsCard());
    status_ = new StatusLine(12);
    GesturePageKit::setIdentifier(status_, QStringLiteral("mouseGesture.status"));
    column->addWidget(status_);
    feedback_ = new WrappingText(12, Tone::primary, 400, WrappingText::Selectable::yes);
    GesturePageKit::setIdentifier(feedback_, QStringLiteral("mouseGesture.feedback"));
    column->addWidget(feedback_);
    column->addWidget(listHeader());
    // The field works through two closures, one reading the store's search text and one writing
    // it. Typing therefore reaches the list by way of searchChanged and refreshRules, not
    // directly.
    search_ =
        new BoundLineEdit(text(searchPlaceholder), {[this] { return model_.search(); },
                                                    [this](const std::string &s) { model_.setSearch(s); }});
    GesturePageKit::setIdentifier(search_, QStringLiteral("mouseGesture.search"));
    column->addWidget(search_);
    column->addWidget(
        wrapped("应用专属规则优先。关闭专属规则可屏蔽同一手势的全局动作。修饰键以按下鼠标按钮时为准。", 10));
    auto *rulesHost = new QWidget;
    // This layout is for rule rows alone, and rows() reads their order back from it. Other widgets
    // of the page belong in `column`.
    rules_ = new QVBoxLayout(rulesHost);
    rules_->setContentsMargins(0, 0, 0, 0);
    rules_->setSpacing(18);
    column->addWidget(rulesHost);
    empty_ = SettingsStyle::label(text(emptyText), 13, Tone::secondary);
    empty_->setContentsMargins(20, 20, 20, 20);
    GesturePageKit::setIdentifier(empty_, QStringLiteral("mouseGesture.empty"));
    column->addWidget(empty_);
    error_ = WrappingText::errorLine();
    GesturePageKit::setIdentifier(error_, QStringLiteral("mouseGesture.error"));
    column->addWidget(error_);
    column->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsStyle::scrollPage(content));
    // configurationChanged is connected twice, here for the list and below for the status texts.
    // Scope and search changes touch the list alone.
    connect(&model_, &MouseGestureStore::configurationChanged, this, &MouseGesturePane::refreshRules);
    connect(&model_, &MouseGestureStore::selectedScopeChanged, this, &MouseGesturePane::refreshRules);
    connect(&model_, &MouseGestureStore::searchChanged, this, &MouseGesturePane::refreshRules);
    connect(&model_, &MouseGestureStore::editingChanged, this, &MouseGesturePane::followEditing);
    // The loop needs signals of one and the same type, since the braced list deduces a single
    // element type. A signal with other parameters needs its own connect.
    for (auto signal : {&MouseGestureStore::feedbackChanged, &MouseGestureStore::errorChanged,
                        &MouseGestureStore::listeningChanged, &MouseGestureStore::configurationChanged})
        connect(&model_, signal, this, &MouseGesturePane::refresh);
    connect(&input_, &InputModel::preferencesChanged, this, &MouseGesturePane::refresh);
    connect(&input_, &InputModel::errorChanged, this, &MouseGesturePane::refresh);
    connect(&input_.keyboard(), &AppModel::trustedChanged, this, &MouseGesturePane::refresh);
    // The signals report later changes, so the present state is fetched here once. followEditing
    // is among the calls because the store may already hold a rule being edited when the page is
    // built.
    refreshRules();
    refresh();
    followEditing();
}

QWidget *MouseGesturePane::header() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    QBoxLayout *texts = nullptr;
    QWidget *stack = SettingsStyle::stack(Qt::Vertical, 0, 6, &texts);
    texts->addWidget(SettingsStyle::label(text("画一笔，办件事。"), 27, Tone::primary, 700));
    texts->addWidget(SettingsStyle::label(text("按住右键或中键画轨迹，松开执行。轻点仍是普通点击。"), 12,
                                          Tone::secondary));
    row->addWidget(stack);
    row->addStretch();
    row->addWidget(SettingsStyle::label(text("启用鼠标手势"), 13));
    // The switch keeps no setting of its own: it reads the flag from the configuration and writes
    // it through commit. The inner closure captures `on` by value, so it does not depend on the
    // reference parameter staying alive. follow ties the switch to configurationChanged, so a
    // change made elsewhere shows here too.
    enabled_ = new BoundSwitch(
        text("启用鼠标手势"), {[this] { return model_.configuration().enabled; },
                               [this](const bool &on) { model_.commit([on](auto &c) { c.enabled = on; }); }});
    GesturePageKit::setIdentifier(enabled_, QStringLiteral("mouseGesture.enabled"));
    follow(enabled_, &model_, &MouseGestureStore::configurationChanged);
    row->addWidget(enabled_);
    return bar;
}

QWidget *MouseGesturePane::settingsCard() {
    QBoxLayout *column = nullptr;
    QWidget *content = SettingsStyle::stack(Qt::Vertical, 18, 14, &column);
    auto *first = new QHBoxLayout;
    first->addWidget(SettingsStyle::label(text("显示轨迹"), 12));
    trail_ = new BoundSwitch(
        text("显示轨迹"), {[this] { return model_.configuration().showTrail; },
                           [this](const bool &on) { model_.commit([on](auto &c) { c.showTrail = on; }); }});
    GesturePageKit::setIdentifier(trail_, QStringLiteral("mouseGesture.showTrail"));
    follow(trail_, &model_, &MouseGestureStore::configurationChanged);
    first->addWidget(trail_);
    first->addStretch();
    auto *practice = new QPushButton(text(practiceTitle));
    GesturePageKit::setIdentifier(practice, QStringLiteral("mouseGesture.practice"));
    connect(practice, &QPushButton::clicked, this, &MouseGesturePane::openPractice);
    first->addWidget(practice);
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->addWidget(SettingsStyle::label(text("启动距离"), 12));
    // Whole points: one position, and one arrow key, per point.
    distance_ = new BoundSlider(
        text("启动距离"), 16, 100, 1,
        {[this] { return model_.configuration().minimumDistance; },
         [this](const double &points) { model_.commit([points](auto &c) { c.minimumDistance = points; }); }});
    GesturePageKit::setIdentifier(distance_, QStringLiteral("mouseGesture.distance"));
    follow(distance_, &model_, &MouseGestureStore::configurationChanged);
    // The stretch factor gives the slider the width that its caption and the readout leave.
    second->addWidget(distance_, 1);
    distanceText_ = SettingsStyle::label(QString(), 12);
    // A fixed width keeps the slider's length steady while the readout goes from two digits to
    // three, as from "99 pt" to "100 pt".
    distanceText_->setFixedWidth(50);
    GesturePageKit::setIdentifier(distanceText_, QStringLiteral("mouseGesture.distanceText"));
    second->addWidget(distanceText_);
    column->addLayout(second);
    column->addWidget(wrapped("支持录制一笔轨迹，也可使用内置预设；红点是起点。Esc "
                              "取消。未识别的轨迹不执行动作；右键菜单在松键后打开。切换应用后取消当前手势。",
                              11));
    return card(content);
}

QWidget *MouseGesturePane::listHeader() {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // A long scope name is cut at the column's edge rather than widening the page.
    listTitle_ = new ElidedLabel(Qt::ElideRight);
    SettingsStyle::style(*listTitle_, 17, Tone::primary, 600);
    GesturePageKit::setIdentifier(listTitle_, QStringLiteral("mouseGesture.listTitle"));
    row->addWidget(listTitle_);
    row->addStretch();
    add_ = new Ombrisk::NativeSoftButton(text(addTitle), GesturePageKit::accent());
    GesturePageKit::setIdentifier(add_, QStringLiteral("mouseGesture.add"));
    // The click just asks the store for a new rule. If that changes what the store is editing,
    // followEditing opens the sheet.
    connect(add_, &QAbstractButton::clicked, this, [this] { model_.newRule(); });
    row->addWidget(add_);
    return bar;
}

// The tests run from the broadest cause to the narrowest and the first match wins. With the mouse
// module off and an error pending, the pause line is returned and the error stays unseen. The
// result may point into an error's own characters rather than at a literal, so use it at once, as
// refresh does by passing it straight to text.
const char *MouseGesturePane::statusText(const InputModel &input, const MouseGestureStore &model) {
    if (!input.preferences().enabled || !input.preferences().mouseEnabled)
        return "全局或鼠标模块已暂停";
    if (!model.configuration().enabled)
        return "鼠标手势已关闭 · 预设默认不启用";
    if (input.error())
        return input.error()->c_str();
    if (model.error())
        return model.error()->c_str();
    if (model.listening())
        return "鼠标手势监听已就绪";
    // The cast is there because keyboard() is called on a const reference; the call goes on to
    // read trusted() and nothing more. Reaching this test means that no error is set and the
    // listener is not running, so permission decides between the last two lines.
    if (const_cast<InputModel &>(input).keyboard().trusted())
        return "手势监听尚未就绪，请在设置中重新连接";
    return "需要辅助功能权限";
}

void MouseGesturePane::refresh() {
    status_->setState(model_.listening(), text(statusText(input_, model_)));
    feedback_->setShownText(ShownText::message(model_.feedback()));
    // The accent is written into the style as a fixed colour name, so the label cannot follow a
    // later accent by itself. Each refresh therefore styles it anew.
    SettingsStyle::style(*feedback_, 12, Tone::primary, 400,
                         QStringLiteral(" color: %1;").arg(SettingsStyle::accent(*this).name()));
    // The conversion cuts off the fraction, so a stored distance of 32.7 reads "32 pt". The
    // slider's steps of one give whole values.
    distanceText_->setText(QStringLiteral("%1 pt").arg(qlonglong(model_.configuration().minimumDistance)));
    const auto &error = model_.error();
    // Without an error the text is emptied as well as hidden, so an old message does not linger in
    // the label.
    error_->setShownText(ShownText::message(error.value_or(std::string())));
    error_->setVisible(error.has_value());
}

void MouseGesturePane::refreshRules() {
    listTitle_->setFullText(
        ShownText::around(text("手势映射 · %@"), ShownText::line(text(model_.scopeName()))));
    // The field is read again from the store, so a search text that was set elsewhere appears in
    // it.
    search_->refresh();
    const auto rules = model_.rules();
    // rows_ remembers the row widgets between calls, and the closure makes a row for a rule that
    // has none yet. A new row gets the store itself, so its buttons act on the store without going
    // through this page.
    updateKeyedRows(
        *rules_, rows_, rules, [this](const auto &rule) { return new MouseGestureRuleRow(model_, rule); },
        add_);
    empty_->setVisible(rules.empty());
}

// The rows are taken from the layout because it holds them in display order, while rows_ is a map
// sorted by its string key. An item that is not a rule row fails the cast and is skipped.
std::vector<MouseGestureRuleRow *> MouseGesturePane::rows() const {
    std::vector<MouseGestureRuleRow *> rows;
    for (int i = 0; i < rules_->count(); ++i)
        if (auto *row = qobject_cast<MouseGestureRuleRow *>(rules_->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

// The editor sheet is shown exactly while the store's `editing` holds a rule, for that rule.
void MouseGesturePane::followEditing() {
    const auto &editing = model_.editing();
    // Sheet and store are matched by rule id, so a change to other fields of the rule being edited
    // does not close its sheet.
    if (editor_ && (!editing || editor_->rule().id != editing->id))
        editor_->close();
    // A sheet that is still held blocks a second one, so repeated signals for the same rule do not
    // stack editors.
    if (!editing || editor_)
        return;
    auto *editor = new MouseGestureEditor(desktop_, model_, *editing, window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // finished is emitted for accepting and rejecting alike, so either way the store is told that
    // editing has ended. Without this it would go on holding a rule that has no sheet. The
    // comparison keeps a sheet that is no longer the current one from ending the edit of another.
    connect(editor, &QDialog::finished, this, [this, editor] {
        if (editor_ == editor)
            model_.setEditing(std::nullopt);
    });
    editor_ = editor;
    editor->open();
}

MouseGestureEditor *MouseGesturePane::editor() const {
    return editor_;
}

MouseGesturePractice *MouseGesturePane::practice() const {
    return practice_;
}

void MouseGesturePane::openPractice() {
    // A second click while the sheet exists does nothing; practice_ becomes null when the closed
    // sheet is deleted, and the button works again.
    if (practice_)
        return;
    // The empty second argument makes this the practice sheet without a use button. The distance
    // is passed by value, so the sheet keeps the setting it was opened with.
    auto *sheet =
        new MouseGesturePractice(model_.configuration().minimumDistance, {}, &model_.tap(), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    GesturePageKit::takeAccent(*sheet, GesturePageKit::accent());
    practice_ = sheet;
    sheet->open();
}

void MouseGesturePane::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The refresh in the constructor ran before the page was shown, so the feedback colour is
    // worked out again here with the accent that the page has now.
    refresh();
}

} // namespace Tavrin
