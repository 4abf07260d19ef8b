#include "ShellFixture.h"

#include "Tavrin/Settings/Kit/AppIcon.h"
#include "Tavrin/Settings/Kit/PermissionCard.h"
#include "Tavrin/Settings/Kit/SolidButton.h"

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

} // namespace
