#pragma once

#include "Ombrisk/NativeAccentPalette.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QStringList>

#include <array>
#include <ostream>
#include <string>

namespace Ombrisk {

class AppearanceModel;

// A command-line audit of the live application icon: for three palettes it selects the palette,
// renders the icon the application then shows at 1024 pixels, checks that its opaque part fills
// exactly 100…924 on both axes, and writes the rendering and a preview window's capture as PNG.
class NativeDockIconAudit {
public:
    static constexpr const char *option = "--verify-dock-icon";
    static constexpr const char *freshFolderPrefix = "tavrin-dock-icon";
    static constexpr std::array<NativeAccentPalette, 3> palettes{
        NativeAccentPalette::terracotta, NativeAccentPalette::ocean, NativeAccentPalette::violet};
    static constexpr int renderingSize = 1024;

    // The smallest and largest x and y of the pixels with alpha at least 0.5; 1024, 1024, -1, -1
    // when there is none.
    struct Bounds {
        int minX = renderingSize, minY = renderingSize, maxX = -1, maxY = -1;
        friend bool operator==(const Bounds &, const Bounds &) = default;
    };
    static Bounds opaqueBounds(const QImage &rendering);
    // Throws the bounds failure ("DockIconBounds" 1) unless the opaque part is 100, 100 to 924, 924.
    static void checkBounds(const Bounds &bounds);

    // With `option` among `arguments`, starts the audit on the main thread and answers true: the
    // audit then owns the process and ends its event loop with 0 (all palettes pass) or 1. The
    // palettes are chosen on a volatile copy of `appearance`, so the stored choice never changes.
    // An empty `output` gives a fresh private folder.
    static bool runIfRequested(const QStringList &arguments, AppearanceModel &appearance, std::string output);

    // The audit itself; its answer is the exit status.
    static QCoro::Task<int> run(AppearanceModel &appearance, std::string output, std::ostream &out,
                                std::ostream &err);
};

} // namespace Ombrisk
