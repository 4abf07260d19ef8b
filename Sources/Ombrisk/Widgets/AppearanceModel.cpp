/*
 * Holds the current accent palette and carries a change through to the store, the listeners and
 * the application icon. Icons are built on first use and kept in a map that volatile copies share,
 * so a palette rendered by one model serves the others.
 */
#include "Ombrisk/Widgets/AppearanceModel.h"

#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeMenuStyle.h"
#include "Ombrisk/Widgets/QtColor.h"
#include "Platform/DockTile.h"
#include "Platform/UserDefaults.h"
#include "Platform/VolatileUserDefaults.h"

#include <QBuffer>
#include <QGuiApplication>

namespace Ombrisk {

namespace {

std::string pngBytes(const QIcon &icon) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    NativeAppIcon::render(icon).save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

AppearanceModel::AppearanceModel(NativeAccentPalette defaultPalette, std::string defaultsKey,
                                 std::shared_ptr<Platform::UserDefaults> defaults, IconBuilder iconBuilder,
                                 Platform::DockTile *dockTile, QObject *parent)
    : QObject(parent), selection_(defaultPalette), defaultsKey_(std::move(defaultsKey)),
      defaults_(std::move(defaults)), iconBuilder_(std::move(iconBuilder)), dockTile_(dockTile),
      icons_(std::make_shared<std::map<NativeAccentPalette::Case, QIcon>>()) {
    NativeMenuStyle::install();
    // With no defaults object the reader reports nothing stored, and the model stays at
    // defaultPalette.
    selection_ = NativeAccentPalette::current(defaultPalette, defaultsKey_, [this](std::string_view key) {
        return defaults_ ? defaults_->string(std::string(key)) : std::nullopt;
    });
}

QColor AppearanceModel::accent() const {
    return toQColor(selection_.color());
}

QIcon AppearanceModel::icon(NativeAccentPalette palette) {
    // One lookup both finds the icon and reserves its place; the builder runs only for a palette
    // new to the map.
    auto [it, inserted] = icons_->try_emplace(palette);
    if (inserted)
        it->second = iconBuilder_(palette);
    return it->second;
}

void AppearanceModel::select(NativeAccentPalette palette) {
    if (palette == selection_)
        return;
    // The store and selection_ are updated before the signal, so a slot that reads either one sees
    // the new palette. The icon follows last and is taken from selection_.
    if (defaults_)
        defaults_->set(defaultsKey_, SystemValues::PlistValue(std::string(palette.rawValue())));
    selection_ = palette;
    emit selectionChanged(palette);
    applyApplicationIcon();
}

void AppearanceModel::applyApplicationIcon() {
    const QIcon current = icon(selection_);
    if (QGuiApplication::instance())
        QGuiApplication::setWindowIcon(current);
    if (dockTile_)
        dockTile_->setImage(pngBytes(current));
}

std::unique_ptr<AppearanceModel> AppearanceModel::volatileCopy() const {
    // The copy writes to its own in-memory defaults but uses the same Dock tile pointer, which
    // must outlive both models.
    auto copy = std::make_unique<AppearanceModel>(selection_, defaultsKey_,
                                                  std::make_shared<Platform::VolatileUserDefaults>(defaults_),
                                                  iconBuilder_, dockTile_);
    // The copy starts where this model is even when the store holds something else.
    copy->selection_ = selection_;
    // Replaces the copy's empty map with the shared one.
    copy->icons_ = icons_;
    return copy;
}

} // namespace Ombrisk
