#include "TestSession.h"

#include "SimDesktop/Client/Socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using Json = nlohmann::json;
using SimDesktop::ClientError;
using SimDesktop::MaxFrameSize;
using SimDesktop::Op;

namespace {

// The frame a value makes, in bytes.
std::size_t frameSize(const Json &value) {
    return SimDesktop::FrameHeaderSize + SimDesktop::encodedValueSize(value);
}

// `value` with the string at `pointer` lengthened until the frame it makes is `size` bytes long (a
// string's length is written in a fixed width, so each byte of it is one byte of the frame).
Json filledTo(Json value, const Json::json_pointer &pointer, std::size_t size) {
    value[pointer] = std::string();
    value[pointer] = std::string(size - frameSize(value), 'x');
    return value;
}

// The op of the server's next answer on `fd` (its one-way notices passed over), or none once it
// closed the connection.
std::optional<Op> nextAnswer(int fd, SimDesktop::Socket::Buffer &buffer) {
    for (;;) {
        const long n = SimDesktop::Socket::receiveFrame(fd, buffer, std::chrono::seconds(10));
        if (n <= 0)
            return std::nullopt;
        const SimDesktop::Frame frame = SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n)));
        if (frame.id != 0)
            return frame.op;
    }
}

const std::size_t boundary[] = {MaxFrameSize, MaxFrameSize + 1};

} // namespace

// Both sides hold a frame to one rule: exactly the limit passes whichever way it goes, one byte
// more passes no way, and the connection it would have gone on stays.
TEST(FrameLimit, AFrameOfExactlyTheLimitPassesEveryWayAndOneByteMoreNone) {
    TestSession s;
    auto client = s.client(SimDesktop::Role::App, "com.test.limit");
    auto &connection = client->connection();
    const Json write = {{"domain", "com.test.limit"}, {"key", "k"}, {"value", ""}};
    const Json::json_pointer value("/value");
    SimDesktop::Socket::Buffer buffer;

    for (const std::size_t size : boundary) {
        const bool fits = size == MaxFrameSize;
        SCOPED_TRACE(std::to_string(size) + " bytes");

        // The client sends it, or refuses it itself.
        const Json sent = filledTo(write, value, size);
        ASSERT_EQ(frameSize(sent), size);
        try {
            connection.request(Op::PrefWrite, sent);
            EXPECT_TRUE(fits) << "sent";
        } catch (const ClientError &error) {
            EXPECT_FALSE(fits) << error.what();
            EXPECT_EQ(error.kind(), ClientError::Kind::Refused);
        }
        EXPECT_TRUE(connection.isConnected());

        // The server takes it from a sender that does not ask, or closes that connection.
        const int fd = s.rawConnection();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(nextAnswer(fd, buffer), Op::Reply); // the greeting's
        const std::string frame = SimDesktop::encodeValueFrame(Op::PrefWrite, 2, sent);
        ASSERT_EQ(frame.size(), size);
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(size));
        EXPECT_EQ(nextAnswer(fd, buffer), fits ? std::optional(Op::Reply) : std::nullopt);
        ::close(fd);

        // The server answers with it, or says the answer is too large; the client takes it. The
        // domain read is written in two halves, each well within a frame.
        const std::string domain = "com.test.limit.answer" + std::to_string(size);
        const Json answer = filledTo({{"value", {{"a", std::string(MaxFrameSize / 2, 'a')}, {"b", ""}}}},
                                     Json::json_pointer("/value/b"), size);
        ASSERT_EQ(frameSize(answer), size);
        for (const char *key : {"a", "b"})
            connection.request(Op::PrefWrite,
                               {{"domain", domain}, {"key", key}, {"value", answer["value"][key]}});
        try {
            EXPECT_EQ(connection.request(Op::PrefRead, {{"domain", domain}}), answer);
            EXPECT_TRUE(fits) << "answered";
        } catch (const ClientError &error) {
            EXPECT_FALSE(fits) << error.what();
            EXPECT_TRUE(std::string(error.what()).starts_with("reply too large: ")) << error.what();
        }
        EXPECT_TRUE(connection.isConnected());
        EXPECT_NO_THROW(connection.request(Op::PrefRead, {{"domain", domain}, {"key", "a"}}));
    }
}

// The receiving end of every client: a frame of exactly the limit is taken whole; one byte more is
// skipped whole, and the frame after it is taken from the same connection.
TEST(FrameLimit, TheClientTakesAFrameOfExactlyTheLimitAndSkipsALongerOne) {
    for (const std::size_t size : boundary) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        const int room = 4 << 20;
        ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room);
        const std::string frame =
            SimDesktop::encodeFrame(Op::Notice, 7, std::string(size - SimDesktop::FrameHeaderSize, 'x'));
        const std::string next = SimDesktop::encodeFrame(Op::Notice, 8, "next");
        ASSERT_EQ(::send(pair[0], frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(size));
        ASSERT_EQ(::send(pair[0], next.data(), next.size(), MSG_NOSIGNAL), static_cast<ssize_t>(next.size()));
        SimDesktop::Socket::Buffer buffer;
        const long n = SimDesktop::Socket::receiveFrame(pair[1], buffer, std::chrono::seconds(10));
        if (size == MaxFrameSize) {
            EXPECT_EQ(n, static_cast<long>(size));
        } else {
            ASSERT_EQ(n, SimDesktop::Socket::Oversized);
            const auto header = SimDesktop::Socket::oversizedHeader(buffer);
            EXPECT_EQ(header.size, size);
            EXPECT_EQ(header.id, 7u);
        }
        const long after = SimDesktop::Socket::receiveFrame(pair[1], buffer, std::chrono::seconds(10));
        ASSERT_EQ(after, static_cast<long>(next.size()));
        EXPECT_EQ(SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(after))).id, 8u);
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A desktop that sends what no client can take (an answer and a notice over the limit): the client
// says so on its log, fails the request that waited for that answer at once rather than at its
// deadline, takes the next notice and stays connected. Taken for a lost connection, the oversized
// notice had ended the program and the Finder.
TEST(FrameLimit, AClientSkipsWhatItCannotTakeAndKeepsItsConnection) {
    char folder[] = "/tmp/simdesk-limit-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/app";
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread desktop([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        const int room = 4 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof room);
        SimDesktop::Socket::Buffer buffer;
        auto answer = [&](const std::string &frame) { ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL); };
        long n = SimDesktop::Socket::receiveFrame(fd, buffer, std::chrono::seconds(10));
        answer(SimDesktop::encodeValueFrame(
            Op::Reply, SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n))).id,
            {{"pid", 1}, {"serverPid", 1}, {"version", SimDesktop::ProtocolVersion}}));
        n = SimDesktop::Socket::receiveFrame(fd, buffer, std::chrono::seconds(10));
        const std::uint32_t asked = SimDesktop::decodeFrame(buffer.view(static_cast<std::size_t>(n))).id;
        const std::string huge(MaxFrameSize, 'x');
        answer(SimDesktop::encodeValueFrame(Op::Notice, 0, {{"name", "huge"}, {"text", huge}}));
        answer(SimDesktop::encodeValueFrame(Op::Reply, asked, {{"text", huge}}));
        answer(SimDesktop::encodeValueFrame(Op::Notice, 0, {{"name", "after"}}));
        n = SimDesktop::Socket::receiveFrame(fd, buffer, std::chrono::seconds(10)); // until the client goes
        ::close(fd);
    });

    SimDesktop::ClientConnection::Options options;
    options.socketPath = path;
    options.role = SimDesktop::Role::Tool;
    options.autoStart = false;
    options.deadline = std::chrono::seconds(30);
    testing::internal::CaptureStderr();
    {
        SimDesktop::ClientConnection client(options);
        std::promise<std::string> notices;
        client.setNoticeHandler([&](const std::string &name, const Json &) {
            if (name == "after")
                notices.set_value(name);
        });
        const auto asked = std::chrono::steady_clock::now();
        try {
            client.request(Op::Status);
            ADD_FAILURE() << "an answer over the limit was taken";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.kind(), ClientError::Kind::Protocol) << error.what();
            EXPECT_NE(std::string(error.what()).find("over the frame limit"), std::string::npos)
                << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - asked, options.deadline / 2) << "told at once";
        auto after = notices.get_future();
        EXPECT_EQ(after.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(client.isConnected());
    }
    desktop.join();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("(Notice, "), std::string::npos) << log;
    EXPECT_NE(log.find("(Reply, "), std::string::npos) << log;
    ::close(listener);
    std::filesystem::remove_all(folder);
}
