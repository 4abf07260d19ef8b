// simdesk-server: one simulated desktop session.
//   simdesk-server --root <folder>        a session in that root; prints "READY <socket>"
//   simdesk-server --default [--foreground]
//       the per-user default session ($XDG_DATA_HOME/tavrin/desktop). Without --foreground it
//       detaches, prints the ready line of the running (or new) session and returns at once; the
//       detached server exits a short while after its last application is gone.
#include "SimDesktop/Server/Server.h"

#include "SimDesktop/Protocol/Frame.h"
#include "SimDesktop/Protocol/OwnExecutable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A non-empty SIMDESK_STANDIN wins without a check that the file exists. The last fallback is not
// checked either, so the returned path may name nothing.
std::filesystem::path standInBinary() {
    if (const char *env = std::getenv("SIMDESK_STANDIN"); env && *env)
        return env;
    std::filesystem::path beside = SimDesktop::selfDirectory() / "simdesk-standin";
    if (std::filesystem::exists(beside))
        return beside;
    return SimDesktop::selfDirectory().parent_path() / "Apps" / "simdesk-standin";
}

// An empty variable counts as unset. With XDG_DATA_HOME unset and HOME=/home/u the result is
// /home/u/.local/share/tavrin/desktop.
std::filesystem::path defaultRoot() {
    const char *xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = "/tmp";
    return base / "tavrin" / "desktop";
}

// Tells a live server from a leftover socket file by connecting: the file can outlast its process,
// but then the connect is refused.
bool alive(const std::string &socket) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, because the zeroed byte after it serves as its
    // terminator.
    if (socket.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, socket.data(), socket.size());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

int usage() {
    std::cerr << "usage: simdesk-server --root <folder> | --default [--foreground]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    SimDesktop::Server::Options options;
    bool foreground = false;
    bool isDefault = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" && i + 1 < argc)
            options.root = argv[++i];
        else if (a == "--default")
            isDefault = true;
        else if (a == "--foreground")
            foreground = true;
        else
            return usage();
    }
    // True when both or neither of --default and --root are given: exactly one of them has to
    // choose the root.
    if (isDefault == !options.root.empty())
        return usage();
    if (isDefault) {
        options.root = defaultRoot();
        std::filesystem::create_directories(options.root);
        options.defaultSession = !foreground;
        options.fixtureApplications = false;
    }
    options.root = std::filesystem::absolute(options.root);
    options.standInBinary = standInBinary();

    // A write end of -1 means that no launcher is waiting; the code after the fork tests it to
    // choose between pipe and stdout.
    int readyPipe[2] = {-1, -1};
    if (isDefault && !foreground) {
        // A running default session is reused.
        std::string socket = (options.root / "private" / "var" / "run" / "app").string();
        if (alive(socket)) {
            std::cout << "READY " << socket << std::endl;
            return 0;
        }
        if (::pipe(readyPipe) != 0)
            return 1;
        pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0) {
            ::close(readyPipe[1]);
            std::string line;
            char c;
            // Ends at the newline, or at end of file if the server dies without a word. The latter
            // works only because the launcher closed its own write end above.
            while (::read(readyPipe[0], &c, 1) == 1 && c != '\n')
                line += c;
            // Any other line is the error message the server sent through the pipe.
            if (line.rfind("READY ", 0) != 0) {
                std::cerr << (line.empty() ? "the desktop server did not start" : line) << "\n";
                return 1;
            }
            std::cout << line << std::endl;
            return 0;
        }
        ::close(readyPipe[0]);
        ::setsid();
        // After setsid() the first child leads the new session; its child does not, so it cannot
        // gain a controlling terminal by opening one.
        if (::fork() > 0)
            _exit(0); // the launcher reaps the first child; the daemon is re-parented
    }

    // Created after both forks, so only the process that goes on to serve ever holds a Server.
    SimDesktop::Server server(options);
    try {
        server.start();
    } catch (const std::exception &e) {
        std::string message = std::string("simdesk-server: ") + e.what();
        if (readyPipe[1] >= 0)
            (void)!::write(readyPipe[1], (message + "\n").data(), message.size() + 1);
        std::cerr << message << std::endl;
        return 1;
    }
    // Announced only once start() has returned without throwing, so a failed start never yields a
    // ready line.
    std::string ready = "READY " + server.socketPath() + "\n";
    if (readyPipe[1] >= 0) {
        (void)!::write(readyPipe[1], ready.data(), ready.size());
        ::close(readyPipe[1]);
        // The inherited streams are given up only now, so errors during start still reach them.
        // Keeping them would leave a caller that captures the launcher's output waiting for end of
        // file.
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    } else {
        std::fputs(ready.c_str(), stdout);
        // Stdout is buffered when it is a pipe, so without the flush a waiting parent might not
        // see the line while run() is busy.
        std::fflush(stdout);
    }
    return server.run();
}
