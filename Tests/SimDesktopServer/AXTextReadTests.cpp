/*
 * Runs one attribute read between two clients of a test server: an owner that serves its
 * accessibility tree and a caller that assembles the text from parts. Each case scripts the
 * owner's answers, so that its announced size and its parts can disagree. The opening "copy"
 * request brings the size and the first part, later requests name an offset, and the test compares
 * the caller's final result.
 */
#include "TestSession.h"

#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Protocol/AXTextParts.h"
#include "SimDesktop/Protocol/WindowMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

using Json = nlohmann::json;
namespace AX = SimDesktop::WindowWire::AXResult;

// An owner's text in parts as a caller puts it together: whole when the parts add up to the size
// it was told, else −25204, never more than that size kept nor a size past the bound believed (the
// size is another process's word). `answer` is what the owner answers each request.
TEST(AXTextRead, ACallerTakesPartsThatAddUpAndNothingElse) {
    struct Case {
        const char *name;
        std::function<Json(const Json &request)> answer;
        Json expected;
    };
    const auto first = [](std::uint64_t size, const std::string &part) {
        return Json{{"error", 0}, {"held", 7}, {"size", size}, {"part", part}};
    };
    const Case cases[] = {
        {"parts that add up",
         [&](const Json &r) {
             // Three bytes come with the copy, "def" is asked for at offset 3 and "ghi" after it:
             // 3 + 3 + 3 makes the announced 9.
             return r["call"] == "copy" ? first(9, "abc")
                                        : Json{{"error", 0}, {"part", r["offset"] == 3 ? "def" : "ghi"}};
         },
         {{"error", 0}, {"value", SimDesktop::WindowWire::stringValue("abcdefghi")}}},
        {"a part past the size",
         [&](const Json &r) {
             // 3 + 2 bytes would exceed the announced 4, so the whole read fails instead of being
             // cut to size.
             return r["call"] == "copy" ? first(4, "abc") : Json{{"error", 0}, {"part", "de"}};
         },
         {{"error", AX::CannotComplete}}},
        {"an empty part",
         [&](const Json &r) {
             // An empty part leaves the offset at 3 of 4; accepting it would mean asking for the
             // same place again without progress.
             return r["call"] == "copy" ? first(4, "abc") : Json{{"error", 0}, {"part", ""}};
         },
         {{"error", AX::CannotComplete}}},
        {"a size past the bound",
         [&](const Json &) { return first(SimDesktop::AXTextParts::MaxBytes + 1, "abc"); },
         {{"error", AX::CannotComplete}}},
        {"a text let go",
         [&](const Json &r) {
             // The copy succeeded, but the "abc" already received is not handed out as a partial
             // value.
             return r["call"] == "copy" ? first(4, "abc") : Json{{"error", AX::CannotComplete}};
         },
         {{"error", AX::CannotComplete}}},
    };
    TestSession s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = s.client(SimDesktop::Role::App, "com.test.owner");
        owner->registerApp("com.test.owner", "Owner");
        SimDesktop::ClientConnection &ownerConnection = *owner;
        // The handler is in place before the owner announces that it serves a tree, so no request
        // can find it unset. The copied requestId pairs the answer with its request.
        ownerConnection.setAXRequestHandler([&](const Json &request) {
            Json answer = c.answer(request);
            answer["requestId"] = request["requestId"];
            ownerConnection.sendOneWay(SimDesktop::Op::AXAnswer, answer);
        });
        ownerConnection.request(SimDesktop::Op::AppAXState, {{SimDesktop::WindowWire::ServesTree, true}});
        auto caller = s.client(SimDesktop::Role::Tool);
        std::promise<Json> read;
        SimDesktop::AccessibilityClient::AXCallRequest call;
        call.pid = owner->ownPid();
        // The scripted owner looks only at the call and the offset, so the node's number does not
        // matter here.
        call.node = 5;
        call.call = "copy";
        call.name = "AXValue";
        caller->axCall(
            call,
            [&](Json result, std::optional<SimDesktop::ClientError>) { read.set_value(std::move(result)); },
            std::chrono::seconds(10));
        EXPECT_EQ(read.get_future().get(), c.expected);
        owner->stop();
    }
}

} // namespace
