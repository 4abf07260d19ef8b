/*
 * Checks the input diagnostics page on a real input model whose events are supplied by hand. Tests
 * record straight into the model's function diagnostics, or call the keyboard tap callbacks caught
 * in SetUp, and then read the page. rows() flattens the five layers into "title|count|detail"
 * strings, so a whole table is compared at once.
 */
#include "ShellFixture.h"

#include "Support/WaitFor.h"
#include "Tavrin/Settings/General/InputTestPane.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace {

using Tavrin::InputTestPane;

class InputTestPaneTest : public ShellFixture {
protected:
    void SetUp() override {
        auto o = options();
        // Has to be in the options before the model is built from them. It keeps the callbacks the
        // model gives its tap, so a test can call them as the tap would.
        o.keyboardOutputs = [this](const Tavrin::KeyboardTap::Outputs &given) { keyboardTap = given; };
        model = std::make_unique<Tavrin::InputModel>(desktop, Tavrin::LaunchOptions({"Tavrin"}), o);
        pane = std::make_unique<InputTestPane>(*model, diagnostics(), QColor(190, 92, 62));
        pane->resize(900, 1400);
    }
    void TearDown() override {
        // The page uses the model and its diagnostics, so it is destroyed before the model is
        // stopped.
        pane.reset();
        model->stop();
    }
    Tavrin::FunctionInputDiagnostics &diagnostics() { return model->functionDiagnostics(); }
    std::vector<std::string> rows() {
        std::vector<std::string> all;
        for (int i = 0; i < 5; ++i) {
            const auto r = pane->row(i);
            all.push_back((r.title + "|" + r.count + "|" + r.detail).toStdString());
        }
        return all;
    }

    // What the model's keyboard tap reports through.
    Tavrin::KeyboardTap::Outputs keyboardTap;
    std::unique_ptr<Tavrin::InputModel> model;
    std::unique_ptr<InputTestPane> pane;
};

TEST_F(InputTestPaneTest, BeforeAStartEveryLayerReadsZero) {
    EXPECT_EQ(pane->startButton().text(), "开始诊断");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1  真实键盘 IOHID|0 次|尚未开始 · —",
                                                "2  Tavrin CGEvent|0 次|—", "3  快捷键规则|0 次|—",
                                                "4  输出投递|0 次|请求 0 次 · —", "5  双击状态|0 次|—"}));
    EXPECT_EQ(pane->editor().toPlainText().toStdString(), InputTestPane::initialText);
    EXPECT_EQ(pane->editor().accessibleName(), "方向键测试文本");
    EXPECT_EQ(pane->feedback().text(), "试试 Ctrl + H / J / K / L，或滚动鼠标");
    // An exact count, so adding or removing a label inside the scrolled area changes it.
    EXPECT_EQ(pane->scrollArea().widget()->findChildren<QLabel *>().size(), 40u);
    // A Tab stop, for the arrows, that a screen reader names by its heading.
    EXPECT_TRUE(pane->scrollArea().focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(pane->scrollArea().accessibleName(), "滚动这块区域，感受鼠标平滑程度");
}

TEST_F(InputTestPaneTest, StartedDiagnosticsShowEachLayerAndARestartClearsThem) {
    pane->startButton().click();
    EXPECT_EQ(pane->startButton().text(), "重新开始");
    diagnostics().recordCG(63, 12);
    diagnostics().recordRoute(true, std::string("备忘录"));
    // True records a request and false a delivery. One of each gives "1 次" as the row's count and
    // "请求 1 次" in its detail, followed by the later text.
    diagnostics().recordOutput(true, "双击成立 · 请求发送 ⌃H");
    diagnostics().recordOutput(false, "虚拟 HID Fn 已进入事件流");
    diagnostics().recordState("等待已取消 · 第二次按下");
    EXPECT_EQ(rows(), (std::vector<std::string>{"1  真实键盘 IOHID|0 次|正在监听真实键盘 Fn · —",
                                                "2  Tavrin CGEvent|1 次|keyCode 63 · type 12",
                                                "3  快捷键规则|1 次|备忘录 · 已命中规则",
                                                "4  输出投递|1 次|请求 1 次 · 虚拟 HID Fn 已进入事件流",
                                                "5  双击状态|1 次|等待已取消 · 第二次按下"}));
    // A second click starts afresh: the counts return to zero while the title stays at "restart".
    pane->startButton().click();
    EXPECT_EQ(pane->row(1).count, "0 次");
    EXPECT_EQ(pane->startButton().text(), "重新开始");
}

TEST_F(InputTestPaneTest, AFailedStartKeepsTheStartTitleAndSaysWhy) {
    // Armed before the click that opens the device. The code is above the signed 32-bit range,
    // hence the cast, and the page prints it back as the same unsigned hex.
    desktop.hid()->failNextOpen(std::int32_t(0xE00002E2));
    pane->startButton().click();
    EXPECT_EQ(pane->startButton().text(), "开始诊断");
    EXPECT_EQ(pane->row(0).detail, "IOHID 启动失败（0xE00002E2） · —");
}

TEST_F(InputTestPaneTest, FeedbackFollowsTheEngineAndALongDetailStaysOnOneLine) {
    // No start is needed for this line: it follows the mapping callback, not the diagnostics.
    keyboardTap.onMapping("⌃H → ←");
    EXPECT_EQ(pane->feedback().text(), "⌃H → ←");
    pane->show();
    pane->startButton().click();
    // The 300 letters make the text too long for one line. The page is already shown, and the
    // events are run so the label is laid out at its real width.
    diagnostics().recordState("超时回调执行 · " + std::string(300, 'x') + " · 补发 Fn");
    QCoreApplication::processEvents();
    QLabel *detail = nullptr;
    // Found by accessible name, which still begins with the recorded text when the visible text is
    // shortened.
    for (auto *label : pane->findChildren<QLabel *>())
        if (label->accessibleName().startsWith("超时回调执行"))
            detail = label;
    ASSERT_NE(detail, nullptr);
    // 0x2026 is the ellipsis. The ending survives, so the cut falls before it and the outcome
    // stays readable.
    EXPECT_TRUE(detail->text().contains(QChar(0x2026)));
    EXPECT_TRUE(detail->text().endsWith("补发 Fn"));
}

} // namespace
