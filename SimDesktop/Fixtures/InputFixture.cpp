// The input fixture: one window with an editable text and a scrollable area, steered by
// "command.json" and reporting in "state.json" of the output folder (its only argument). Keys
// reach the text (the caret and the selection move), the wheel moves the scroll area, a plain
// right click opens the text's context menu, Command-W closes the window.
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include "Base/Json.h"
#include "SimDesktop/Qt/AppEventMonitors.h"

#include "SimDesktop/Protocol/SystemValues.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QWheelEvent>

#include <cmath>
#include <iostream>

namespace {

using SimDesktopAppKitQt::FixtureApplication;
namespace Field = SimDesktop::EventField;

// The single-line text of the caret reset, and the multi-line one whose lines are six
// characters apart (five letters and a line feed).
const QString singleLine = "abcdefghij";
const QString multiLine = "abcde\nfghij\nklmno\npqrst\nuvwxy";
constexpr int singleLineSelection = 5;

// Inside the window: the stroke origin (room for 160 right, 120 left, 140 down, 80 up) over the
// text, and the scroll area under window + (250, 250).
constexpr QPoint strokeOrigin(240, 160);
constexpr int textHeight = 200;
constexpr QSize windowSize(720, 540);
// How far one line of a line-unit wheel step moves the area.
constexpr double lineStep = 40;

// Right and middle button down, up and dragged.
bool isButtonEvent(unsigned type) {
    return (type >= 3 && type <= 4) || type == 7 || (type >= 25 && type <= 27);
}

class Text : public QPlainTextEdit {
public:
    std::function<void()> onMenu;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override {
        if (onMenu)
            onMenu(); // counted (and published) before the menu's own loop starts
        QPlainTextEdit::contextMenuEvent(event);
    }
};

class InputFixture : public QWidget {
public:
    explicit InputFixture(FixtureApplication &kit) : kit_(kit) {
        setWindowTitle("Input Fixture");
        text_ = new Text;
        text_->setParent(this);
        text_->setGeometry(0, 0, windowSize.width(), textHeight);
        text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text_->setLineWrapMode(QPlainTextEdit::NoWrap);
        text_->setPlainText(singleLine);
        text_->onMenu = [this] {
            ++menuRequests_;
            kit_.stateChanged();
        };
        area_ = new QScrollArea(this);
        area_->setGeometry(0, textHeight, windowSize.width(), windowSize.height() - textHeight);
        auto *content = new QWidget;
        content->setFixedSize(6000, 6000);
        area_->setWidget(content);
        area_->viewport()->installEventFilter(this);

        auto *close = new QAction(this);
        close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W)); // Command-W
        close->setShortcutContext(Qt::WindowShortcut);
        addAction(close);
        connect(close, &QAction::triggered, this, &QWidget::close);

        for (auto signal : {&QPlainTextEdit::cursorPositionChanged, &QPlainTextEdit::selectionChanged,
                            &QPlainTextEdit::textChanged})
            connect(text_, signal, this, [this] { kit_.stateChanged(); });
        kit_.onReceived([this](const nlohmann::json &event) { received(event); });
        kit_.watchRequest("command.json", [this](const std::string &content) { command(content); });

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        setGeometry(QRect(area.topLeft() + QPoint(120, 60), windowSize));
        kit_.watch(this);
        kit_.publishState("state.json", [this] { return state(); });
        show();
        text_->setFocus();
        kit_.activate();
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        ++closeRequests_;
        event->accept();
        kit_.stateChanged();
    }

    bool eventFilter(QObject *object, QEvent *event) override {
        if (object == area_->viewport() && event->type() == QEvent::Wheel) {
            wheel(static_cast<QWheelEvent *>(event));
            return true;
        }
        return QWidget::eventFilter(object, event);
    }

private:
    // Key downs, wheel events and right and middle button events since the last command, integers only.
    void received(const nlohmann::json &event) {
        const auto type = event.value("type", 0u);
        if (type == 10) {
            nlohmann::json entry = {{"type", 10}, {"key", event.value("keyCode", std::int64_t(0))}};
            if (const auto flags =
                    event.value("flags", std::uint64_t(0)) & SimDesktop::EventFlag::ModifierMask)
                entry["flags"] = flags;
            // A posted key's source data and whole flags: what tests of remapped output compare.
            if (const auto userData = event.value("field42", std::int64_t(0))) {
                entry["userData"] = userData;
                entry["rawFlags"] =
                    event.value("flags", std::uint64_t(0)) & SimDesktop::EventFlag::DeviceIndependentMask;
            }
            events_.push_back(entry);
        } else if (type == 22) {
            const auto &fields = event.value("fields", nlohmann::json::object());
            const bool continuous =
                fields.value(std::to_string(Field::ScrollIsContinuous), std::int64_t(0)) != 0;
            const auto axis =
                std::to_string(continuous ? Field::ScrollPointDeltaAxis1 : Field::ScrollDeltaAxis1);
            nlohmann::json entry = {{"type", 22}, {"y", fields.value(axis, std::int64_t(0))}};
            // A posted wheel event's source data: what tests of smoothed scrolling compare.
            if (const auto userData = event.value("field42", std::int64_t(0)))
                entry["userData"] = userData;
            events_.push_back(entry);
        } else if (isButtonEvent(type)) {
            // A replayed click's source data: what tests of mouse gestures compare.
            nlohmann::json entry = {{"type", type}};
            if (const auto userData = event.value("field42", std::int64_t(0)))
                entry["userData"] = userData;
            events_.push_back(entry);
        } else {
            return;
        }
        kit_.stateChanged();
    }

    // The area moves by the event's own deltas, at once: a line is `lineStep` points, a continuous
    // event moves by its points. A positive delta (wheel away from the user) moves towards the top.
    void wheel(const QWheelEvent *event) {
        double dy = 0;
        double dx = 0;
        if (const auto *raw = SimDesktopQt::currentRawEvent()) {
            if (raw->integerField(Field::ScrollIsContinuous) != 0) {
                dy = double(raw->integerField(Field::ScrollPointDeltaAxis1));
                dx = double(raw->integerField(Field::ScrollPointDeltaAxis2));
            } else {
                dy = double(raw->integerField(Field::ScrollDeltaAxis1)) * lineStep;
                dx = double(raw->integerField(Field::ScrollDeltaAxis2)) * lineStep;
            }
        } else {
            dy = event->angleDelta().y() / 120.0 * lineStep;
            dx = event->angleDelta().x() / 120.0 * lineStep;
        }
        if (dy == 0 && dx == 0)
            return;
        scrollTo(scroll_ - dy, scrollX_ - dx);
    }

    void scrollTo(double vertical, double horizontal) {
        auto *v = area_->verticalScrollBar();
        auto *h = area_->horizontalScrollBar();
        scroll_ = std::clamp(vertical, double(v->minimum()), double(v->maximum()));
        scrollX_ = std::clamp(horizontal, double(h->minimum()), double(h->maximum()));
        v->setValue(int(std::lround(scroll_)));
        h->setValue(int(std::lround(scrollX_)));
        kit_.stateChanged();
    }

    // Applied once per nonce: a second write of the same command changes nothing.
    void command(const std::string &content) {
        const auto c = Base::Json::parseOrNothing(content).value_or(nlohmann::json());
        if (!c.is_object() || !c.contains("nonce") || !c["nonce"].is_string()) {
            std::cerr << "input fixture: a command is a JSON object with a text \"nonce\"" << std::endl;
            return;
        }
        const std::string nonce = c["nonce"];
        if (nonce == nonce_)
            return;
        if (c.contains("selection") && c["selection"].is_number_integer()) {
            const auto selection = c["selection"].get<std::int64_t>();
            text_->setPlainText(selection == singleLineSelection ? singleLine : multiLine);
            QTextCursor cursor = text_->textCursor();
            cursor.setPosition(
                int(std::clamp<std::int64_t>(selection, 0, text_->document()->characterCount() - 1)));
            text_->setTextCursor(cursor);
        }
        const double vertical =
            c.contains("scroll") && c["scroll"].is_number() ? c["scroll"].get<double>() : scroll_;
        const double horizontal =
            c.contains("scrollX") && c["scrollX"].is_number() ? c["scrollX"].get<double>() : scrollX_;
        scrollTo(vertical, horizontal);
        events_ = nlohmann::json::array();
        menuRequests_ = 0;
        closeRequests_ = 0;
        if (isMinimized())
            showNormal();
        show();
        raise();
        activateWindow();
        kit_.activate();
        text_->setFocus();
        if (c.value("shot", false) == true)
            kit_.capture(this, "input-fixture-shot.png");
        nonce_ = nonce;
        kit_.stateChanged();
    }

    nlohmann::json state() const {
        const QTextCursor cursor = text_->textCursor();
        const QRect frame = geometry();
        return {{"commandNonce", nonce_},
                {"selection", cursor.position()},
                {"length", std::abs(cursor.anchor() - cursor.position())},
                {"text", text_->toPlainText().toStdString()},
                {"scroll", scroll_},
                {"scrollX", scrollX_},
                {"visible", isVisible()},
                {"minimized", isMinimized()},
                {"x", frame.x() + strokeOrigin.x()},
                {"y", frame.y() + strokeOrigin.y()},
                {"menuRequests", menuRequests_},
                {"closeRequests", closeRequests_},
                {"events", events_}};
    }

    FixtureApplication &kit_;
    Text *text_ = nullptr;
    QScrollArea *area_ = nullptr;
    std::string nonce_;
    double scroll_ = 0;
    double scrollX_ = 0;
    int menuRequests_ = 0;
    int closeRequests_ = 0;
    nlohmann::json events_ = nlohmann::json::array();
};

} // namespace

int main(int argc, char **argv) {
    FixtureApplication::prepare(Platform::ActivationPolicy::regular);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // a closed window still reports
    try {
        FixtureApplication kit(QApplication::arguments());
        if (kit.outputFolder().empty()) {
            std::cerr << "input fixture: the output folder is its argument" << std::endl;
            return 1;
        }
        InputFixture fixture(kit);
        return kit.exec();
    } catch (const std::exception &e) {
        std::cerr << "input fixture: " << e.what() << std::endl;
        return 1;
    }
}
