/*
 * Makes a throwaway certificate authority with the openssl tool, starts a server process on a
 * folder of files, and learns its port from the first line of its log. From then on the test and
 * the server meet in the temporary folder: `put` and `redirect` write files to be served, while
 * `requests` and `gets` read the log back. The certificates come before the process, which gets
 * the identity file on its command line. `installInto` points a session at the running server by
 * writing the port and the root certificate below the session's root.
 */
#include "Support/ReleaseServerStandIn.h"

#include "Support/ToolRun.h"
#include "Support/WaitFor.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace TestSupport {
namespace {

// Throws on a nonzero exit, so a later step of `makeAuthority` never runs on a file that an
// earlier one failed to write.
void openssl(const std::vector<std::string> &arguments) {
    const auto result = runTool("/usr/bin/openssl", arguments);
    if (result.status != 0)
        throw std::runtime_error("openssl " + arguments.front() + " failed: " + result.err);
}

// Puts the prefix before each item and a comma between them: `a.test` and `b.test` with "DNS:"
// give "DNS:a.test,DNS:b.test".
std::string joined(const std::vector<std::string> &items, const std::string &prefix) {
    std::string text;
    for (const auto &item : items)
        text += (text.empty() ? "" : ",") + prefix + item;
    return text;
}

} // namespace

ReleaseServerStandIn::ReleaseServerStandIn(std::vector<std::string> hosts) {
    makeAuthority(hosts);
    std::filesystem::create_directories(work_ / "folder");
    process_.setStandardOutputFile(QString::fromStdString((work_ / "log").string()));
    process_.setStandardErrorFile(QString::fromStdString((work_ / "errors").string()));
    process_.start(SIMDESK_RELEASE_SERVER,
                   {"--folder", QString::fromStdString((work_ / "folder").string()), "--identity",
                    QString::fromStdString((work_ / "identity.pem").string()), "--hosts",
                    QString::fromStdString(joined(hosts, ""))});
    const bool listening =
        waitFor([&] { return readFile(work_ / "log").starts_with("listening "); }, std::chrono::seconds(10));
    // A constructor that throws does not run this class's destructor; the `QProcess` member's own
    // destructor then kills the process.
    if (!listening)
        throw std::runtime_error("the release server did not start: " + readFile(work_ / "errors"));
    // "listening " is ten characters long, so "listening 40123" leaves "40123"; `stoi` stops at
    // the line's end.
    port_ = std::stoi(readFile(work_ / "log").substr(10));
}

ReleaseServerStandIn::~ReleaseServerStandIn() {
    process_.kill();
    // Waits for the process to be gone before the members are destroyed, so that it no longer has
    // its log open in `work_`.
    process_.waitForFinished(5000);
}

// First the root's key and self-signed certificate, then the server's key, its signing request and
// the certificate the root signs from it. Each step reads files of the ones before, so the order
// is fixed.
void ReleaseServerStandIn::makeAuthority(const std::vector<std::string> &hosts) const {
    const auto path = [&](const char *name) { return (work_ / name).string(); };
    openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path("root.key")});
    openssl({"req", "-x509", "-new", "-key", path("root.key"), "-subj", "/CN=Release Test Root", "-days",
             "3650", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign", "-out", path("root.pem")});
    openssl({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", path("server.key")});
    // The common name takes the first host, so `hosts` must not be empty.
    openssl({"req", "-new", "-key", path("server.key"), "-subj", "/CN=" + hosts.front(), "-out",
             path("server.csr")});
    // All hosts go into the subject alternative names, which is where TLS clients look for the
    // host name; the common name above holds just one.
    writeFile(work_ / "server.ext", "subjectAltName=" + joined(hosts, "DNS:") +
                                        "\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n");
    openssl({"x509", "-req", "-in", path("server.csr"), "-CA", path("root.pem"), "-CAkey", path("root.key"),
             "-CAcreateserial", "-days", "3650", "-extfile", path("server.ext"), "-out", path("server.pem")});
    // One PEM file with the key, its certificate and then the root that signed it. Mode 0600
    // because it holds the private key.
    writeFile(work_ / "identity.pem",
              readFile(work_ / "server.key") + readFile(work_ / "server.pem") + readFile(work_ / "root.pem"),
              0600);
}

// `relative_path` drops the leading slash; joining an absolute path would discard everything
// before it. Host `a.test` with "/x/y.zip" gives `folder/a.test/x/y.zip`.
std::filesystem::path ReleaseServerStandIn::fileOf(const std::string &host, const std::string &path) const {
    return work_ / "folder" / host / std::filesystem::path(path).relative_path();
}

void ReleaseServerStandIn::put(const std::string &host, const std::string &path,
                               const std::string &bytes) const {
    std::filesystem::create_directories(fileOf(host, path).parent_path());
    writeFile(fileOf(host, path), bytes);
}

// A redirect is a file beside the path it stands for, with ".redirect" added to the name and the
// target as its content. A file already put at the path itself stays.
void ReleaseServerStandIn::redirect(const std::string &host, const std::string &path,
                                    const std::string &location) const {
    put(host, path + ".redirect", location);
}

std::string ReleaseServerStandIn::rootCertificate() const {
    return readFile(work_ / "root.pem");
}

void ReleaseServerStandIn::installInto(const std::filesystem::path &sessionRoot) const {
    const auto proxies = sessionRoot / "Library/Preferences/SystemConfiguration/proxies.json";
    std::filesystem::create_directories(proxies.parent_path());
    writeFile(proxies, "{\"HTTPSEnable\": 1, \"HTTPSProxy\": \"127.0.0.1\", \"HTTPSPort\": " +
                           std::to_string(port_) + "}");
    const auto roots = sessionRoot / "System/Library/Keychains/TLSRoots";
    std::filesystem::create_directories(roots);
    writeFile(roots / "release-test-root.pem", rootCertificate());
}

std::vector<std::string> ReleaseServerStandIn::requests() const {
    std::istringstream log(readFile(work_ / "log"));
    std::vector<std::string> lines;
    std::string line;
    std::getline(log, line); // "listening <port>"
    while (std::getline(log, line))
        lines.push_back(line);
    return lines;
}

// The space after the path ends the match, so "/app" does not count a request for "/app.zip". The
// status is not looked at: a GET answered with an error counts too.
int ReleaseServerStandIn::gets(const std::string &host, const std::string &path) const {
    const auto all = requests();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto &line) {
        return line.starts_with(host + " GET " + path + " ");
    }));
}

} // namespace TestSupport
