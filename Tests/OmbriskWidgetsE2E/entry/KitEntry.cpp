// The appearance kit as the program's entry uses it: joins the session, builds the appearance model
// over the standard user defaults and the Dock tile, and hands the process to an audit when one is
// asked for. Otherwise it serves commands: {"select": "<palette>"} chooses a palette as the picker
// does, {"show": true} shows a window of the kit's widgets (answering where each palette's card is)
// and {"capture": "<file.png>"} writes that window's content as the desktop captures it.
// {"menus": true} binds a status item to a menu with a submenu and shows a pop-up button (answering
// its global frame); {"chosen": true} answers the menu items chosen so far and the button's title.

#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"
#include "Ombrisk/Widgets/NativeAppearanceChoice.h"
#include "Ombrisk/Widgets/NativeAppearancePicker.h"
#include "Ombrisk/Widgets/NativeCircularProgress.h"
#include "Ombrisk/Widgets/NativeDockIconAudit.h"
#include "Ombrisk/Widgets/NativePopupButton.h"
#include "Ombrisk/Widgets/NativeSoftButton.h"
#include "Ombrisk/Widgets/NativeStatusMenu.h"
#include "Platform/SimDesktop/DesktopClient.h"
#include "Platform/SimDesktop/Qt/SimDesktopPlatform.h"
#include "Platform/StatusBar.h"
#include "Platform/StatusItem.h"
#include "SimDesktop/Qt/Capture.h"
#include "Support/CommandLoop.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>

namespace {

std::string evidenceFolder(const QStringList &arguments) {
    const auto at = arguments.indexOf(QStringLiteral("--evidence-dir"));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toStdString() : std::string();
}

// The soft button at 20, 20 (120 × 36), the ring at 460, 20, the picker below them.
nlohmann::json showWidgets(QWidget &window, Ombrisk::AppearanceModel &appearance) {
    window.resize(480, 260);
    auto *button = new Ombrisk::NativeSoftButton(QString(), appearance.accent(), &window);
    button->setGeometry(20, 20, 120, 36);
    (new Ombrisk::NativeCircularProgress(&window))->move(460, 20);
    auto *picker = new Ombrisk::NativeAppearancePicker(appearance, QStringLiteral("en"), &window);
    picker->setGeometry(20, 70, 440, 180);
    window.show();
    picker->layout()->activate();
    nlohmann::json cards = nlohmann::json::object();
    for (const auto palette : Ombrisk::NativeAccentPalette::allCases()) {
        const auto *choice = picker->choice(palette);
        const QPoint at = choice->mapTo(&window, QPoint(5, choice->height() / 2));
        cards[std::string(palette.rawValue())] = {at.x(), at.y()};
    }
    return {{"cards", cards}};
}

nlohmann::json capture(QWidget &window, const std::string &file) {
    const auto result = SimDesktopQt::Capture::widget(&window, 1);
    if (!result.ok() || !result.image.save(QString::fromStdString(file)))
        throw std::runtime_error("no capture: " + result.error);
    return {{"written", file}};
}

// A status item bound to "First", "More" (with "Deep") and "Last", and a window with a pop-up
// button of three sizes; every choice is written down.
class MenuScene {
public:
    explicit MenuScene(Platform::Desktop &desktop) : desktop_(desktop) {}

    nlohmann::json show() {
        item_ = desktop_.statusBar()->createItem(Platform::StatusBar::squareLength);
        record(root_.addAction(QStringLiteral("First")));
        more_.setTitle(QStringLiteral("More"));
        record(more_.addAction(QStringLiteral("Deep")));
        root_.addMenu(&more_);
        record(root_.addAction(QStringLiteral("Last")));
        Ombrisk::NativeStatusMenu::attach(item_, root_, &desktop_.workspace());
        for (const char *size : {"Small", "Medium", "Large"})
            button_->addItem(QString::fromLatin1(size));
        window_.setGeometry(950, 620, 240, 120); // clear of the Finder stand-in's window
        button_->move(20, 20);
        button_->resize(button_->sizeHint());
        window_.show();
        const QRect frame(button_->mapToGlobal(QPoint(0, 0)), button_->size());
        return {{"button", {frame.x(), frame.y(), frame.width(), frame.height()}}};
    }
    nlohmann::json chosen() const {
        return {{"chosen", chosen_}, {"popup", button_->currentText().toStdString()}};
    }

private:
    void record(QAction *item) {
        QObject::connect(item, &QAction::triggered,
                         [this, item] { chosen_.push_back(item->text().toStdString()); });
    }

    Platform::Desktop &desktop_;
    std::shared_ptr<Platform::StatusItem> item_;
    QMenu root_, more_;
    QWidget window_;
    Ombrisk::NativePopupButton *button_ = new Ombrisk::NativePopupButton(&window_);
    std::vector<std::string> chosen_;
};

} // namespace

int main(int argc, char **argv) {
    auto &desktop = Platform::Simulated::usePlatform();
    QApplication app(argc, argv);
    const auto defaults = desktop.preferences().standard();
    Ombrisk::AppearanceModel appearance(Ombrisk::NativeAccentPalette::terracotta,
                                        std::string(Ombrisk::NativeAccentPalette::standardDefaultsKey),
                                        defaults, &Ombrisk::NativeAppIconArtwork::icon, desktop.dockTile());
    appearance.applyApplicationIcon();
    if (Ombrisk::NativeDockIconAudit::runIfRequested(app.arguments(), appearance,
                                                     evidenceFolder(app.arguments())))
        return app.exec();
    QWidget window;
    MenuScene menus(desktop);
    return TestSupport::serveCommands(app, [&](const nlohmann::json &command) {
        if (command.contains("menus"))
            return menus.show();
        if (command.contains("chosen"))
            return menus.chosen();
        if (command.contains("show"))
            return showWidgets(window, appearance);
        if (command.contains("capture"))
            return capture(window, command["capture"].get<std::string>());
        const auto palette =
            Ombrisk::NativeAccentPalette::fromRawValue(command.at("select").get<std::string>());
        if (!palette)
            throw std::invalid_argument("no such palette");
        appearance.select(*palette);
        defaults->synchronize();
        return nlohmann::json{{"selection", appearance.selection().rawValue()}};
    });
}
