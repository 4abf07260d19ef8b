// The password-field fixture: one window with a password field. As on the original system,
// secure keyboard entry is on exactly while that field has the focus in the active application,
// and off again when the application resigns, the field loses the focus or the application quits.
#include "SimDesktop/AppKitQt/FixtureApplication.h"

#include "SimDesktop/Client/Client.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <iostream>

namespace {

using SimDesktopAppKitQt::FixtureApplication;

class PasswordFieldFixture {
public:
    explicit PasswordFieldFixture(FixtureApplication &kit) : kit_(kit) {
        window_.setWindowTitle("Password Field Fixture");
        auto *layout = new QVBoxLayout(&window_);
        layout->addWidget(new QLineEdit(&window_)); // a plain field to move the focus to
        password_ = new QLineEdit(&window_);
        password_->setEchoMode(QLineEdit::Password);
        layout->addWidget(password_);
        window_.setGeometry(240, 200, 420, 140);
        kit_.watch(&window_);
        kit_.publishState("password-field-state.json", [this] {
            return nlohmann::json{{"secureInput", secure_}};
        });
        QObject::connect(qApp, &QApplication::focusChanged, &window_, [this] { update(); });
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &window_, [this] { update(); });
        kit_.onQuitRequest([this] {
            set(false);
            QCoreApplication::quit();
        });
        window_.show();
        password_->setFocus();
        update();
    }
    ~PasswordFieldFixture() { set(false); }

private:
    void update() {
        set(QGuiApplication::applicationState() == Qt::ApplicationActive && password_->hasFocus());
    }

    // Each hold is given back exactly once: the desktop counts them per process.
    void set(bool on) {
        if (on == secure_)
            return;
        try {
            kit_.client().setSecureInput(on);
            secure_ = on;
        } catch (const std::exception &e) {
            std::cerr << "password-field fixture: secure input could not be switched: " << e.what()
                      << std::endl;
        }
        kit_.stateChanged();
    }

    FixtureApplication &kit_;
    QWidget window_;
    QLineEdit *password_ = nullptr;
    bool secure_ = false;
};

} // namespace

int main(int argc, char **argv) {
    FixtureApplication::prepare();
    QApplication application(argc, argv);
    try {
        FixtureApplication kit(QApplication::arguments());
        PasswordFieldFixture fixture(kit);
        return kit.exec();
    } catch (const std::exception &e) {
        std::cerr << "password-field fixture: " << e.what() << std::endl;
        return 1;
    }
}
