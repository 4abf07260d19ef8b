#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Settings/Kit/AppIcon.h"
#include "Tavrin/Settings/Kit/PermissionCard.h"
#include "Tavrin/Settings/Kit/ReadingOrder.h"
#include "Tavrin/Settings/Kit/SolidButton.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// The kit's views that read the coordinator, over the fakes.
class KitViews : public ShellFixture {
protected:
    void SetUp() override { model = makeModel(); }
    void TearDown() override { model->stop(); }
    std::unique_ptr<Tavrin::InputModel> model;
};

// The card reads the trust and both listening flags, starts collapsed and reconnects.
TEST_F(KitViews, CardReportsTrustAndBothTaps) {
    Tavrin::PermissionCard card(model->keyboard(), *model);
    EXPECT_EQ(card.trustText(), QStringLiteral("已授权"));
    EXPECT_EQ(card.statusText(), QStringLiteral("键盘监听：已就绪 · 鼠标监听：已就绪"));
    EXPECT_FALSE(card.diagnosticsExpanded());
    desktop.trust().setTrusted(false);
    model->refresh(false, false);
    EXPECT_EQ(card.trustText(), QStringLiteral("未授权"));
    EXPECT_EQ(card.statusText(), QStringLiteral("键盘监听：未就绪 · 鼠标监听：未就绪"));
    desktop.trust().setTrusted(true);
    card.reconnectButton().click();
    EXPECT_EQ(card.statusText(), QStringLiteral("键盘监听：已就绪 · 鼠标监听：已就绪"));
}

// The icon keeps its size whatever the image; the solid button raises only its fill when pressed.
TEST_F(KitViews, IconAndSolidButtonKeepTheirShape) {
    Tavrin::AppIcon withApp(desktop, LunketCore::AppScope{"com.example.a", "A", "/Applications/A.app"});
    Tavrin::AppIcon all(desktop, std::nullopt);
    EXPECT_EQ(withApp.sizeHint(), QSize(23, 23));
    EXPECT_EQ(all.size(), QSize(23, 23));
    Tavrin::SolidButton button(QStringLiteral("保存"));
    const auto size = button.sizeHint();
    EXPECT_EQ(button.fillOpacity(), 0.1);
    button.setDown(true);
    EXPECT_EQ(button.fillOpacity(), 0.16);
    EXPECT_EQ(button.sizeHint(), size);
}

// An application's icon is asked of the workspace once and kept: a paint never waits for it (the
// bundle may sit on a share) and draws a stand-in until it comes, and every icon of that bundle
// after draws the one kept.
TEST_F(KitViews, AnApplicationsIconIsReadOnceBesideThePaintsAndKept) {
    const std::string path = "/Volumes/Share/Iconic.app";
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    red.save(&buffer, "PNG");
    desktop.workspace().setIcon(path, {Platform::FileIconKind::bundle, "", png.toStdString()});
    const LunketCore::AppScope iconic{"com.example.iconic", "Iconic", path};
    const auto centre = [](QWidget &icon) { return icon.grab().toImage().pixelColor(11, 11); };
    Tavrin::AppIcon first(desktop, iconic);
    EXPECT_NE(centre(first), QColor(Qt::red));
    ASSERT_TRUE(TestSupport::waitFor([&] { return centre(first) == QColor(Qt::red); }));
    Tavrin::AppIcon second(desktop, iconic);
    EXPECT_EQ(centre(second), QColor(Qt::red));
    const auto asked = desktop.workspace().iconRequests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), path), 1);
}

} // namespace

// A grid reads row by row, whatever order its cells were filled in (here column by column), and a
// layout in a cell is read where the cell stands; the Tab chain follows once the order is kept.
TEST(ReadingOrder, AGridIsReadRowByRowWhateverOrderItWasFilledIn) {
    QWidget window;
    auto *grid = new QGridLayout(&window);
    const auto button = [&](const char *title) {
        auto *made = new QPushButton(QString::fromUtf8(title), &window);
        made->setFocusPolicy(Qt::StrongFocus);
        return made;
    };
    QPushButton *topLeft = button("左上"), *bottomLeft = button("左下"), *topRight = button("右上"),
                *bottomRightA = button("右下一"), *bottomRightB = button("右下二");
    grid->addWidget(topLeft, 0, 0);
    grid->addWidget(bottomLeft, 1, 0);
    auto *cell = new QHBoxLayout;
    cell->addWidget(bottomRightA);
    cell->addWidget(bottomRightB);
    grid->addLayout(cell, 1, 1);
    grid->addWidget(topRight, 0, 1);
    const std::vector<QWidget *> reading{topLeft, topRight, bottomLeft, bottomRightA, bottomRightB};
    EXPECT_EQ(Tavrin::ReadingOrder::stops(window), reading);

    Tavrin::ReadingOrder::keep(window);
    window.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return topLeft->nextInFocusChain() == topRight; }));
    for (std::size_t i = 1; i < reading.size(); ++i) {
        QWidget *next = reading[i - 1]->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, reading[i]) << i;
    }
}
