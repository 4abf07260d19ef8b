// The action fixture: one ordinary window that the action checks launch, hide, move, minimise and
// open documents in. It publishes "fixture-state.json" in its output folder whenever a value
// changes, clears its frame history on each write of "fixture-reset-frame-history" (counting the
// resets in its state) and saves a
// picture of its window under the name written into "fixture-shot.txt".
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <iostream>

namespace {

using SimDesktopAppKitQt::FixtureApplication;

constexpr std::int64_t triggerKey = 105; // F13

class ActionFixture {
public:
    explicit ActionFixture(FixtureApplication &kit) : kit_(kit) {
        window_.setWindowTitle("Action Fixture");
        window_.setAutoFillBackground(true); // stands out from the desktop behind it
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window_.setPalette(palette);
        auto *layout = new QVBoxLayout(&window_);
        document_ = new QLabel("No document", &window_);
        layout->addWidget(new QLabel("Tavrin action fixture", &window_));
        layout->addWidget(document_);
        // Any frame of the screen must be reachable: halves, quarters, the usable screen.
        window_.setMinimumSize(80, 60);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size(std::min(640, area.width() / 2), std::min(420, area.height() / 2));
        window_.setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));

        // The three writes of a frame change arrive within milliseconds; the history keeps the
        // frame each burst settles on, and every step of a slow animation.
        kit_.watch(&window_, SimDesktopAppKitQt::FrameRecording::SettledFrames);
        kit_.onReceived([this](const nlohmann::json &event) {
            const auto type = event.value("type", 0u);
            if ((type == 10 || type == 11) && event.value("keyCode", std::int64_t(-1)) == triggerKey) {
                ++triggerKeys_;
                kit_.stateChanged();
            }
        });
        kit_.onOpenDocuments([this](const std::vector<std::string> &paths) {
            if (paths.empty())
                return;
            opened_ = paths.back();
            document_->setText(QString::fromStdString(opened_));
            kit_.stateChanged();
        });
        kit_.watchRequest("fixture-reset-frame-history", [this](const std::string &) {
            ++resets_;
            kit_.resetFrameHistory(&window_);
        });
        kit_.watchRequest("fixture-shot.txt", [this](std::string name) {
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
                name.pop_back();
            kit_.capture(&window_, name);
        });
        kit_.publishState("fixture-state.json", [this] { return state(); });
        window_.show();
    }

private:
    nlohmann::json state() const {
        nlohmann::json history = nlohmann::json::array();
        for (const QRect &r : kit_.frameHistory(&window_))
            history.push_back({r.x(), r.y(), r.width(), r.height()});
        return {{"frameHistory", history},
                {"openedResource", opened_},
                {"minimized", window_.isMinimized()},
                {"receivedTriggerKeys", triggerKeys_},
                {"frameHistoryResets", resets_}};
    }

    FixtureApplication &kit_;
    QWidget window_;
    QLabel *document_ = nullptr;
    std::string opened_;
    std::int64_t triggerKeys_ = 0;
    // Published so that a check can tell its reset request was handled, not merely written.
    std::int64_t resets_ = 0;
};

} // namespace

int main(int argc, char **argv) {
    FixtureApplication::prepare();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        FixtureApplication kit(QApplication::arguments());
        if (kit.outputFolder().empty())
            std::cerr << "action fixture: no output folder; nothing is published" << std::endl;
        ActionFixture fixture(kit);
        return kit.exec();
    } catch (const std::exception &e) {
        std::cerr << "action fixture: " << e.what() << std::endl;
        return 1;
    }
}
