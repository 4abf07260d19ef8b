/*
 * Builds input models on a simulated desktop and answers their caps command from memory instead of
 * running a process. Both `makeModel` overloads pass through `settled`, which records the model
 * and waits for storage before the test gets it. What one command sets, the next get reports.
 */
#include "ShellFixture.h"

#include "Base/Error.h"
#include "Support/WaitFor.h"

QCoro::Task<std::string> ShellFixture::Hidutil::run(std::vector<std::string> arguments) {
    ++runs;
    if (arguments.at(1) == "--set") {
        ++sets;
        // Only the destination's digits are looked for, so a `--set` without them clears the flag
        // and the next get answers `(null)`.
        remapped = arguments.at(2).find("30064771296") != std::string::npos;
        co_return "";
    }
    // Sets have already returned, so this fails only gets, which still count in `runs`.
    if (failGets)
        throw Base::Error("Tavrin.Caps", 1, "hidutil failed");
    co_return remapped ? "(\n    {\n        HIDKeyboardModifierMappingDst = 30064771296;\n"
                         "        HIDKeyboardModifierMappingSrc = 30064771129;\n    }\n)"
                       : "(null)";
}

Tavrin::InputModel::Options ShellFixture::options() {
    Tavrin::InputModel::Options o;
    // The callbacks capture `this`, so the fixture must outlive the model's use of them.
    o.capsCommand = [this](std::vector<std::string> arguments) { return hidutil.run(std::move(arguments)); };
    o.standardError = [this](const std::string &text) { standardError.push_back(text); };
    return o;
}

std::unique_ptr<Tavrin::InputModel> ShellFixture::makeModel(std::vector<std::string> arguments) {
    return settled(std::make_unique<Tavrin::InputModel>(desktop, Tavrin::LaunchOptions(std::move(arguments)),
                                                        options()));
}

std::unique_ptr<Tavrin::InputModel> ShellFixture::makeModel(Tavrin::InputModel::Options given) {
    return settled(
        std::make_unique<Tavrin::InputModel>(desktop, Tavrin::LaunchOptions({"Tavrin"}), std::move(given)));
}

std::unique_ptr<Tavrin::InputModel> ShellFixture::settled(std::unique_ptr<Tavrin::InputModel> model) {
    models_.emplace_back(model.get());
    settleStorage();
    return model;
}

void ShellFixture::settleStorage() {
    EXPECT_TRUE(TestSupport::waitFor([&] {
        // Waits on every recorded model, not just the newest; null entries are skipped.
        for (const auto &model : models_)
            if (model && !model->configurationStorage()->settled())
                return false;
        return true;
    }));
}

int ShellFixture::taps(SystemValues::TapPoint point) {
    int count = 0;
    for (const auto &tap : desktop.events().taps())
        if (tap->isValid() && tap->setup().point == point)
            ++count;
    return count;
}
