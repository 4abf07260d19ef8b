// A key posted at the HID point through active taps in other processes and on to a destination
// window, against a bare Unix-socket round trip measured in the same run. Each benchmark reports
// the median and the 99th percentile of single events in µs.
//
// The "Direct" variants receive the delivery on the measuring thread itself, so they time the
// desktop alone: the post, every tap hop and the delivery. The others go through the client
// library, whose reader thread hands each delivery to the measuring thread (one more wake-up).
// `server_hop_us` is the server's own record of one tap hop (request sent to verdict read).
#include "SimDesktop/Client/Client.h"
#include "SimDesktop/Client/ServerProcess.h"
#include "SimDesktop/Client/Socket.h"
#include "SimDesktop/Client/Tap.h"
#include "SimDesktop/Protocol/Messages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace SimDesktop;
using Clock = std::chrono::steady_clock;

namespace {

void report(benchmark::State &state, std::vector<double> &us) {
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// A child process holding one active HID tap that passes every key (adding a flag).
pid_t startTapProcess(const std::string &socket) {
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    Client::Options options;
    options.socketPath = socket;
    options.autoStart = false;
    Client client(options);
    auto tap = Tap::create(client, TapPoint::HID, TapPlacement::Head, TapOptions::Default,
                           eventMaskBit(10) | eventMaskBit(11), [](Event &e) {
                               e.flags |= EventFlag::Shift;
                               return true;
                           });
    if (!tap)
        ::_exit(1);
    for (;;) {
        pollfd p{tap->fd(), POLLIN, 0};
        if (::poll(&p, 1, 1000) > 0 && !tap->dispatch())
            ::_exit(0);
    }
}

// An application connection driven by hand on the measuring thread: it posts, and it reads its
// own deliveries without a reader thread in between.
class DirectApp {
public:
    explicit DirectApp(const std::string &socket) : fd_(Socket::connectTo(socket)) {
        call(Op::Hello, {{"version", ProtocolVersion}, {"role", "app"}});
        call(Op::RegisterApp, {{"bundleId", "com.bench.direct"}});
        call(Op::CreateWindow, {{"frame", {0, 25, 800, 600}}, {"level", 0}});
    }
    ~DirectApp() { ::close(fd_); }
    void post(const Event &e) {
        PostedEvent p;
        p.event = e;
        Socket::sendFrame(fd_, encodeFrame(Op::PostEvent, 0, p.encode()), std::chrono::seconds(1));
    }
    void awaitDelivery() {
        for (;;) {
            long n = Socket::receiveFrame(fd_, buffer_, std::chrono::milliseconds(-1));
            if (n <= 0 || decodeFrame(buffer_.view(static_cast<std::size_t>(n))).op == Op::Delivered)
                return;
        }
    }

private:
    void call(Op op, const nlohmann::json &args) {
        Socket::sendFrame(fd_, encodeValueFrame(op, ++id_, args), std::chrono::seconds(2));
        for (;;) {
            long n = Socket::receiveFrame(fd_, buffer_, std::chrono::seconds(2));
            if (n <= 0)
                throw std::runtime_error("the desktop did not answer");
            Frame f = decodeFrame(buffer_.view(static_cast<std::size_t>(n)));
            if (f.op == Op::Error)
                throw std::runtime_error("the desktop refused a set-up request");
            if (f.op == Op::Reply && f.id == id_)
                return;
        }
    }

    int fd_;
    std::uint32_t id_ = 0;
    Socket::Buffer buffer_;
};

void tapHop(benchmark::State &state, int taps, bool tapThread = false, bool direct = false) {
    ServerProcess::Options options;
    options.config = {{"trust", {{"default", true}}}, {"standIns", {{"finder", {{"enabled", false}}}}}};
    ServerProcess server(options);
    std::vector<pid_t> children;
    for (int i = 0; i < taps && !tapThread; ++i)
        children.push_back(startTapProcess(server.socketPath()));
    // For comparison: the tap on a thread of this process, so only the process boundary differs.
    std::atomic<bool> stop{false};
    std::thread local;
    if (tapThread)
        local = std::thread([&] {
            Client::Options o;
            o.socketPath = server.socketPath();
            o.autoStart = false;
            Client client(o);
            auto tap = Tap::create(client, TapPoint::HID, TapPlacement::Head, TapOptions::Default,
                                   eventMaskBit(10) | eventMaskBit(11), [](Event &) { return true; });
            while (!stop) {
                pollfd p{tap->fd(), POLLIN, 0};
                if (::poll(&p, 1, 50) > 0)
                    tap->dispatch();
            }
        });

    Client::Options clientOptions;
    clientOptions.socketPath = server.socketPath();
    clientOptions.autoStart = false;
    Client destination(clientOptions);
    std::atomic<std::uint64_t> delivered{0};
    destination.setDeliveryHandler([&](const DeliveredEvent &) {
        delivered.fetch_add(1, std::memory_order_release);
        delivered.notify_one();
    });
    destination.registerApp("com.bench.destination");
    destination.createWindow({0, 25, 800, 600});
    Client poster(clientOptions);
    while (destination.tapList().size() < static_cast<std::size_t>(taps))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<double> us;
    if (direct) {
        DirectApp app(server.socketPath()); // registered last: it is in front and gets the keys
        bool down = true;
        for (auto _ : state) {
            auto start = Clock::now();
            app.post(Event::keyboard(0, down));
            app.awaitDelivery();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            down = !down;
        }
    } else {
        std::uint64_t expected = 0;
        for (auto _ : state) {
            auto start = Clock::now();
            poster.post(PostTarget::HID, Event::keyboard(0, (expected & 1) == 0));
            ++expected;
            for (std::uint64_t seen = delivered.load(std::memory_order_acquire); seen < expected;
                 seen = delivered.load(std::memory_order_acquire))
                delivered.wait(seen, std::memory_order_acquire);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    report(state, us);
    if (taps > 0)
        state.counters["server_hop_us"] = destination.tapList().front().avgUsecLatency;
    stop = true;
    if (local.joinable())
        local.join();
    for (pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

void BM_NoTap(benchmark::State &state) {
    tapHop(state, 0);
}
void BM_TapHop(benchmark::State &state) {
    tapHop(state, 1);
}
void BM_ThreeTaps(benchmark::State &state) {
    tapHop(state, 3);
}
void BM_TapHopSameProcess(benchmark::State &state) {
    tapHop(state, 1, true);
}
void BM_NoTapDirect(benchmark::State &state) {
    tapHop(state, 0, false, true);
}
void BM_TapHopDirect(benchmark::State &state) {
    tapHop(state, 1, false, true);
}

void BM_BareRoundTrip(benchmark::State &state) {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
    pid_t echo = ::fork();
    if (echo == 0) {
        ::close(fds[0]);
        char buf[512];
        for (;;) {
            ssize_t n = ::recv(fds[1], buf, sizeof buf, 0);
            if (n <= 0)
                ::_exit(0);
            ::send(fds[1], buf, static_cast<std::size_t>(n), 0);
        }
    }
    ::close(fds[1]);
    // The size of an encoded key event frame.
    Writer w;
    EventCodec::encode(w, Event::keyboard(0, true));
    std::string message = encodeFrame(Op::PostEvent, 0, w.buffer());
    char buf[512];
    std::vector<double> us;
    for (auto _ : state) {
        auto start = Clock::now();
        ::send(fds[0], message.data(), message.size(), 0);
        ::recv(fds[0], buf, sizeof buf, 0);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report(state, us);
    ::close(fds[0]);
    ::waitpid(echo, nullptr, 0);
}

} // namespace

BENCHMARK(BM_BareRoundTrip)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_NoTap)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_TapHop)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_TapHopSameProcess)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_ThreeTaps)->Iterations(10000)->UseRealTime();
BENCHMARK(BM_NoTapDirect)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_TapHopDirect)->Iterations(20000)->UseRealTime();
