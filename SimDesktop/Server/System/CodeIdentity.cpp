/*
 * Identifies a program by the SHA-256 of its executable, written as lowercase hex. A process is
 * resolved through its /proc entry to a file, and the file's digest is taken from a cache or
 * computed and then stored. An empty string stands for failure throughout.
 */
#include "SimDesktop/Server/System/CodeIdentity.h"

#include <openssl/evp.h>

#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop {

namespace {

std::string digestOf(int fd) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return {};
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        // A failed read gives up the whole digest, so a partly read file does not get an identity.
        if (n < 0)
            return {};
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

} // namespace

std::string executableOf(pid_t pid) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    std::string path = buf;
    // Linux adds this suffix to the link once the running file has been unlinked; removing it
    // gives back the path the program was started from.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string CodeIdentity::ofProcess(pid_t pid) {
    if (pid <= 0)
        return {};
    // Opening the link reaches the file the process is running, even when its path now holds
    // another one.
    return ofFile("/proc/" + std::to_string(pid) + "/exe");
}

std::string CodeIdentity::ofFile(const std::filesystem::path &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    std::string digest;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // A file that is replaced or rewritten normally differs in inode, size or modification
        // time, so it misses the cache and is hashed again.
        const Key key{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        if (auto it = cache_.find(key); it != cache_.end()) {
            digest = it->second;
        } else {
            digest = digestOf(fd);
            if (cache_.size() >= 256) // rebuilds in a long session: keep the cache bounded
                cache_.clear();
            // Failures are not stored, so the next call tries again.
            if (!digest.empty())
                cache_[key] = digest;
        }
    }
    ::close(fd);
    return digest;
}

} // namespace SimDesktop
