/*
 * Checks the application icon once per palette and leaves two pictures of each as evidence. run
 * works through the palettes in turn: auditPalette selects one, reads the icon back from the
 * application, checks its opaque area, saves the rendering, then shows and captures a preview
 * window. The first failure ends the run with status 1, and the remembered palette is selected
 * again on both ways out. runIfRequested starts this as a coroutine, so the caller has to run the
 * event loop for it to finish.
 */
#include "Ombrisk/Widgets/NativeDockIconAudit.h"

#include "Base/Error.h"
#include "Base/OutputFolder.h"
#include "Ombrisk/Widgets/AppearanceModel.h"
#include "Ombrisk/Widgets/NativeAppIcon.h"
#include "Ombrisk/Widgets/NativeAuditEvidence.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <iostream>

namespace Ombrisk {

namespace {

using namespace std::chrono_literals;

// Waited after selecting a palette and again after showing the preview, so that the event loop can
// deliver the change before it is read or captured.
constexpr auto settle = 200ms;
constexpr int margin = 100;
constexpr std::array previewSizes{160, 64, 32, 16};

// A path below the held output folder reads as it was named.
std::string printed(const std::exception &error) {
    // For example, an image that cannot be encoded prints as Error Domain=AuditOutput Code=2
    // followed by the quoted description.
    if (const auto *e = dynamic_cast<const Base::Error *>(&error))
        return "Error Domain=" + e->domain() + " Code=" + std::to_string(e->code()) + " \"" +
               Base::OutputFolder::shownText(e->description()) + "\"";
    return Base::OutputFolder::shownText(error.what());
}

// The icon at four Dock sizes, as a person would look it over.
std::unique_ptr<QWidget> preview(const QIcon &icon, NativeAccentPalette palette) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QString::fromUtf8("Dock icon · ") + QString::fromUtf8(palette.rawValue()));
    window->resize(640, 240);
    // The row belongs to the window and the labels to the row, so deleting the window deletes them
    // all. The icons and their gaps take 272 + 3 * 24 = 344 of the row's 580 pixels, and the
    // stretch keeps them to the left.
    auto *row = new QWidget(window.get());
    row->setGeometry(28, 32, 580, 176);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    for (const int side : previewSizes) {
        auto *view = new QLabel(row);
        view->setFixedSize(side, side);
        view->setPixmap(icon.pixmap(QSize(side, side)));
        // QIcon may answer a pixmap smaller than asked for; scaling fills the label's fixed size
        // with it.
        view->setScaledContents(true);
        layout->addWidget(view);
    }
    layout->addStretch();
    return window;
}

QCoro::Task<void> auditPalette(AppearanceModel &appearance, NativeAccentPalette palette,
                               const NativeAuditEvidence &output, std::ostream &out) {
    appearance.select(palette);
    co_await QCoro::sleepFor(settle);
    // The icon is taken from the application, not from the model, so the check covers what the
    // selection really set.
    const QIcon icon = QGuiApplication::windowIcon();
    const QImage image = NativeAppIcon::render(icon, NativeDockIconAudit::renderingSize);
    // Checked before anything is written: a palette with wrong bounds throws here and leaves no
    // pictures.
    NativeDockIconAudit::checkBounds(NativeDockIconAudit::opaqueBounds(image));
    const std::string name(palette.rawValue());
    co_await output.writePng("runtime-" + name + ".png", image);

    const auto window = preview(icon, palette);
    window->show();
    window->raise();
    window->activateWindow();
    co_await QCoro::sleepFor(settle);
    const auto file = co_await output.writePng("dock-" + name + ".png", window->grab().toImage());
    out << "SCREENSHOT: " << file.string() << std::endl;
    // Ordered out, not closed: closing the last window would end the application under the audit.
    window->hide();
}

} // namespace

NativeDockIconAudit::Bounds NativeDockIconAudit::opaqueBounds(const QImage &rendering) {
    // One known 32-bit format with plain alpha lets each scan line be read as QRgb values.
    const QImage image = rendering.convertToFormat(QImage::Format_ARGB32);
    Bounds bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Faint edge pixels do not count: alpha 127 gives 0.498 and is skipped, 128 gives
            // 0.502 and widens the bounds.
            if (qAlpha(row[x]) / 255.0 < 0.5)
                continue;
            bounds.minX = std::min(bounds.minX, x);
            bounds.minY = std::min(bounds.minY, y);
            bounds.maxX = std::max(bounds.maxX, x);
            bounds.maxY = std::max(bounds.maxY, y);
        }
    }
    return bounds;
}

void NativeDockIconAudit::checkBounds(const Bounds &b) {
    const int far = renderingSize - margin;
    // The maxima are the last opaque pixels themselves, hence the + 1: for a rendering 1024 pixels
    // wide, far is 924 and maxX must be 923. The match is exact, with no tolerance.
    if (b.minX == margin && b.minY == margin && b.maxX + 1 == far && b.maxY + 1 == far)
        return;
    throw Base::DomainError("DockIconBounds", 1,
                            "Unexpected bounds: [" + std::to_string(b.minX) + ", " + std::to_string(b.minY) +
                                ", " + std::to_string(b.maxX) + ", " + std::to_string(b.maxY) + "]");
}

QCoro::Task<int> NativeDockIconAudit::run(AppearanceModel &appearance, std::string output, std::ostream &out,
                                          std::ostream &err) {
    // Palettes are selected on a copy, not on the caller's model.
    const auto audited = appearance.volatileCopy();
    const NativeAccentPalette remembered = audited->selection();
    try {
        const auto folder = co_await NativeAuditEvidence::prepare(output, freshFolderPrefix);
        for (const auto palette : palettes)
            co_await auditPalette(*audited, palette, folder, out);
    } catch (const std::exception &error) {
        audited->select(remembered);
        err << "Dock icon verification failed: " << printed(error) << std::endl;
        co_return 1;
    }
    // The bounds and the number of palettes are fixed text here, so a change to margin,
    // renderingSize or palettes needs this line changed too.
    out << "VERIFY PASS: live Dock icon bounds 100,100–924,924 for three accent palettes" << std::endl;
    audited->select(remembered);
    co_return 0;
}

bool NativeDockIconAudit::runIfRequested(const QStringList &arguments, AppearanceModel &appearance,
                                         std::string output) {
    if (!arguments.contains(QString::fromLatin1(option)))
        return false;
    // The model and folder are passed as parameters because a coroutine keeps those in its frame,
    // while captures would vanish with this temporary lambda. The model is still a reference and
    // has to live until the audit ends.
    [](AppearanceModel &model, std::string folder) -> QCoro::Task<void> {
        const int status = co_await run(model, std::move(folder), std::cout, std::cerr);
        QCoreApplication::exit(status);
    }(appearance, std::move(output));
    return true;
}

} // namespace Ombrisk
