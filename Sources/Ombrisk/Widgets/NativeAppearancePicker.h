#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;

namespace Ombrisk {

class AppearanceModel;
class NativeAppearanceChoice;

// Where the user chooses the accent palette: a heading, one sentence and a grid of the six
// palettes, each with the application icon drawn in it. Choosing calls the model, and the picker
// follows the model's selection, whoever changes it.
class NativeAppearancePicker : public QWidget {
    Q_OBJECT
public:
    // `language`: a language code, or "system" for the user's first preferred language, resolved
    // anew whenever the texts are built.
    NativeAppearancePicker(AppearanceModel &appearance, QString language, QWidget *parent = nullptr);

    NativeAppearanceChoice *choice(NativeAccentPalette palette) const;
    // Where "system" finds the user's languages, most preferred first: the program passes the
    // desktop's list, which the process's locale need not match (a shell's C.UTF-8 would give
    // English). Without one, the process's languages are used. The texts are built again.
    void setPreferredLanguages(std::function<std::vector<std::string>()> preferredLanguages);
    // Builds every text again in the picker's language (after the user's languages changed).
    void refreshTexts();

private:
    void showSelection();
    NativeAppearanceLanguage language() const;

    AppearanceModel &appearance_;
    QString language_;
    std::function<std::vector<std::string>()> preferredLanguages_;
    QLabel *heading_;
    QLabel *explanation_;
    std::vector<NativeAppearanceChoice *> choices_;
};

} // namespace Ombrisk
