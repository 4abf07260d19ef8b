#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QColor>
#include <QIcon>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Platform {
class DockTile;
class UserDefaults;
} // namespace Platform

namespace Ombrisk {

// The user's accent palette for the running program: loaded from user defaults at start, shown by
// the views, stored again when the user picks another, and kept in step with the application icon
// (the Dock tile and the alerts show it). Main thread only.
class AppearanceModel : public QObject {
    Q_OBJECT
public:
    // Renders the application icon of one palette: a full-size icon, so it is asked at most once
    // per palette.
    using IconBuilder = std::function<QIcon(NativeAccentPalette)>;

    // Starts at the palette stored under `defaultsKey`, else at `defaultPalette`; the store is not
    // written. Installs the kit's menu style for the process (once). `dockTile` may be null (no Dock).
    AppearanceModel(NativeAccentPalette defaultPalette, std::string defaultsKey,
                    std::shared_ptr<Platform::UserDefaults> defaults, IconBuilder iconBuilder,
                    Platform::DockTile *dockTile, QObject *parent = nullptr);

    NativeAccentPalette selection() const { return selection_; }
    const std::string &defaultsKey() const { return defaultsKey_; }
    QColor accent() const;
    QIcon applicationIcon() { return icon(selection_); }
    QIcon icon(NativeAccentPalette palette);

    // Stores the palette, makes it current and shows its application icon; nothing at all when it
    // is current already.
    void select(NativeAccentPalette palette);
    void applyApplicationIcon();

    // A model at the same palette, with the same icons and Dock tile, whose choices go to a copy of
    // the defaults held in memory only.
    std::unique_ptr<AppearanceModel> volatileCopy() const;

signals:
    void selectionChanged(Ombrisk::NativeAccentPalette selection);

private:
    NativeAccentPalette selection_;
    std::string defaultsKey_;
    std::shared_ptr<Platform::UserDefaults> defaults_;
    IconBuilder iconBuilder_;
    Platform::DockTile *dockTile_;
    std::shared_ptr<std::map<NativeAccentPalette::Case, QIcon>> icons_;
};

} // namespace Ombrisk
