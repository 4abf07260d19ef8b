#pragma once

#include "Ombrisk/NativeAccentPalette.h"
#include "SimDesktop/Fixtures/FixtureIdentifiers.h"
#include "Support/FixtureAppsSession.h"
#include "Support/SessionProcess.h"

#include <QImage>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A private session with the fixtures installed, where the launch modes run as the program runs
// them: the session's Tavrin.app with one option and the mode's environment.
class VerificationSession : public TestSupport::FixtureAppsSession {
protected:
    struct Outcome {
        std::optional<int> status;      // the exit status; none when it did not end normally in time
        std::vector<std::string> lines; // standard output
        std::string errors;             // standard error
    };

    // TAVRIN_VERIFY_OUT and TAVRIN_ACTION_FIXTURE as a developer would set them.
    std::map<std::string, std::string> fixtureEnvironment() const;

    TestSupport::SessionProcess &startMode(const std::string &option,
                                           const std::map<std::string, std::string> &environment = {});
    Outcome finish(TestSupport::SessionProcess &process);
    Outcome runMode(const std::string &option, const std::map<std::string, std::string> &environment = {}) {
        return finish(startMode(option, environment));
    }

    // Waits until no action fixture runs any more.
    // Every application of `identifier` (the action fixture's when none is named) has ended.
    bool fixtureGone(std::string_view identifier = SimDesktopFixtures::actionFixture);
    pid_t waitForFixture();

    // No mode may leave the user's configuration document, keyboard file or Caps Lock journal.
    void expectUserFilesUntouched();
};

// A check's session in which no program holds the Accessibility permission.
template <class Check> class Untrusted : public Check {
protected:
    nlohmann::json sessionConfiguration() const override {
        nlohmann::json configuration = Check::sessionConfiguration();
        configuration["trust"]["default"] = false;
        return configuration;
    }
};

// The pixels of `picture` left of `columns` (the whole width by default) drawn in `palette`'s
// colour: saturated and of its hue, at any lightness or opacity over the ground.
int pixelsInPalette(const QImage &picture, Ombrisk::NativeAccentPalette palette, int columns = -1);
