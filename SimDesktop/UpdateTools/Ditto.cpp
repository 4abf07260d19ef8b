#include "SimDesktop/UpdateTools/Ditto.h"

#include "SimDesktop/UpdateTools/ArchivePath.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop::UpdateTools::Ditto {

namespace {

namespace fs = std::filesystem;

constexpr const char *usageText =
    "Usage: ditto [ <options> ] src [ ... src ] dst\n"
    "\n"
    "    <options> are any of:\n"
    "    -x                          extract the PKZip archive src into the folder dst\n"
    "    -c                          create the PKZip archive dst from src\n"
    "    -k                          the archive is a PKZip archive (the only format supported)\n"
    "    -v, -V                      accepted; nothing is reported per file\n"
    "    --keepParent                embed the parent folder src in the archive\n"
    "    --sequesterRsrc, --norsrc   accepted; there are no resource forks to keep\n";

struct ReadDeleter {
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;
using Writer = std::unique_ptr<archive, WriteDeleter>;

std::string archiveError(archive *a) {
    const char *text = archive_error_string(a);
    return text ? text : "unknown archive error";
}

[[noreturn]] void fail(const std::string &message) {
    throw Failure("ditto: " + message);
}

Reader openReader(const fs::path &zip) {
    Reader reader(archive_read_new());
    // The central directory is the archive's authoritative list; reading local headers as a
    // stream could see different names than another unzipper would.
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_filename(reader.get(), zip.c_str(), 64 * 1024) != ARCHIVE_OK)
        fail(zip.string() + ": " + archiveError(reader.get()));
    return reader;
}

std::string entryName(archive_entry *entry) {
    const char *name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    if (!name)
        fail("an entry name cannot be read");
    return name;
}

bool endsWithApp(const std::string &name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".app";
}

struct CheckedEntry {
    ArchivePath::Components path;
    mode_t type;
};

// The rules each entry must pass, given the entries before it.
class EntryChecker {
public:
    ArchivePath::Components check(const std::string &name, mode_t type, const char *target) {
        const auto components = ArchivePath::split(name);
        if (!components)
            fail(name + ": refusing an absolute path or a \"..\" component");
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            fail(name + ": refusing an entry that is not a file, a folder or a symlink");
        const std::string path = ArchivePath::join(*components);
        ArchivePath::Components prefix;
        for (const auto &component : *components) {
            prefix.push_back(component);
            const std::string above = ArchivePath::join(prefix);
            if (symlinks_.count(above))
                fail(name + ": refusing to write through the symlink " + above);
            if (prefix.size() < components->size() && files_.count(above))
                fail(name + ": refusing an entry below the file " + above);
        }
        if (type != AE_IFDIR && folders_.count(path))
            fail(name + ": refusing a file or symlink in place of an earlier folder");
        if (type == AE_IFLNK) {
            if (components->size() == 1 && endsWithApp(path))
                fail(name + ": refusing a top-level bundle that is a symlink");
            if (!target || !ArchivePath::symlinkStaysInside(*components, target))
                fail(name + ": refusing a symlink that leads out of the destination (" +
                     (target ? target : "") + ")");
            if (files_.count(path))
                fail(name + ": refusing a symlink in place of an earlier entry");
            symlinks_.insert(path);
        }
        prefix.clear();
        for (std::size_t i = 0; i + 1 < components->size(); ++i) {
            prefix.push_back((*components)[i]);
            folders_.insert(ArchivePath::join(prefix));
        }
        if (type == AE_IFDIR)
            folders_.insert(path);
        else if (type == AE_IFREG)
            files_.insert(path);
        return *components;
    }

private:
    std::set<std::string> symlinks_, files_, folders_; // folders named or implied
};

// Each entry's checked path below the destination, in archive order.
std::vector<CheckedEntry> checkEntries(const fs::path &zip) {
    Reader reader = openReader(zip);
    std::vector<CheckedEntry> paths;
    EntryChecker checker;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const std::string name = entryName(entry);
        // A hard link could point anywhere already on disk.
        const auto type = archive_entry_hardlink(entry) ? mode_t{0} : archive_entry_filetype(entry);
        paths.push_back({checker.check(name, type, archive_entry_symlink(entry)), type});
    }
    if (status != ARCHIVE_EOF)
        fail(zip.string() + ": " + archiveError(reader.get()));
    return paths;
}

void copyData(archive *from, archive *to, const std::string &name) {
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(from, &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(to, block, size, offset) != ARCHIVE_OK)
            fail(name + ": " + archiveError(to));
    }
    if (status != ARCHIVE_EOF)
        fail(name + ": " + archiveError(from));
}

} // namespace

void extract(const fs::path &zip, const fs::path &destination) {
    const auto paths = checkEntries(zip);
    std::error_code error;
    fs::create_directories(destination, error);
    if (error || !fs::is_directory(destination))
        fail(destination.string() + ": cannot create the folder: " + error.message());
    // libarchive's own guards stay on as a second line; they need a prefix without symlinks
    // or "..".
    const fs::path root = fs::canonical(destination, error);
    if (error)
        fail(destination.string() + ": " + error.message());

    Reader reader = openReader(zip);
    Writer writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_entry *entry = nullptr;
    for (const auto &checked : paths) {
        if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
            fail(zip.string() + ": " + archiveError(reader.get()));
        if (ArchivePath::split(entryName(entry)) != checked.path ||
            archive_entry_filetype(entry) != checked.type)
            fail(zip.string() + ": the archive changed while it was being extracted");
        const std::string name = ArchivePath::join(checked.path);
        archive_entry_set_pathname(entry, (root / name).c_str());
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            fail(name + ": " + archiveError(writer.get()));
        if (archive_entry_filetype(entry) == AE_IFREG)
            copyData(reader.get(), writer.get(), name);
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            fail(name + ": " + archiveError(writer.get()));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(destination.string() + ": " + archiveError(writer.get()));
}

namespace {

void writeEntry(archive *writer, const fs::path &path, const std::string &name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        fail(path.string() + ": " + std::strerror(errno));
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_copy_stat(entry.get(), &info);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    archive_entry_set_perm(entry.get(), info.st_mode & 0777);
    const bool isFile = S_ISREG(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            fail(path.string() + ": " + error.message());
        archive_entry_set_symlink(entry.get(), target.c_str());
        archive_entry_set_size(entry.get(), 0);
    } else if (S_ISDIR(info.st_mode)) {
        archive_entry_set_size(entry.get(), 0);
    } else if (!isFile) {
        fail(path.string() + ": not a file, a folder or a symlink");
    }
    archive_entry_set_pathname(entry.get(), (S_ISDIR(info.st_mode) ? name + "/" : name).c_str());
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        fail(name + ": " + archiveError(writer));
    if (!isFile)
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(path.string() + ": " + std::strerror(errno));
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        if (archive_write_data(writer, buffer, static_cast<size_t>(n)) != n) {
            ::close(fd);
            fail(name + ": " + archiveError(writer));
        }
    }
    ::close(fd);
    if (n < 0)
        fail(path.string() + ": " + std::strerror(errno));
}

void writeArchive(archive *writer, const fs::path &source, const fs::path &zip, bool keepParent) {
    std::error_code error;
    const auto status = fs::symlink_status(source, error);
    if (error || !fs::exists(status))
        fail(source.string() + ": No such file or directory");
    const std::string parent = fs::path(source).lexically_normal().filename().empty()
                                   ? fs::path(source).lexically_normal().parent_path().filename().string()
                                   : fs::path(source).lexically_normal().filename().string();
    if (!fs::is_directory(status)) {
        writeEntry(writer, source, parent);
        return;
    }
    std::vector<fs::path> members;
    const fs::path zipPath = fs::weakly_canonical(zip, error);
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        if (fs::weakly_canonical(it->path()) != zipPath)
            members.push_back(it->path());
    }
    if (error)
        fail(source.string() + ": " + error.message());
    std::sort(members.begin(), members.end());
    if (keepParent)
        writeEntry(writer, source, parent);
    for (const auto &member : members) {
        const std::string relative = member.lexically_relative(source).generic_string();
        writeEntry(writer, member, keepParent ? parent + "/" + relative : relative);
    }
}

} // namespace

void create(const fs::path &source, const fs::path &zip, bool keepParent) {
    Writer writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_filename(writer.get(), zip.c_str()) != ARCHIVE_OK)
        fail(zip.string() + ": " + archiveError(writer.get()));
    try {
        writeArchive(writer.get(), source, zip, keepParent);
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            fail(zip.string() + ": " + archiveError(writer.get()));
    } catch (...) {
        writer.reset();
        std::error_code ignored;
        fs::remove(zip, ignored);
        throw;
    }
}

int run(ToolRun &run) {
    bool extracting = false, creating = false, zip = false, keepParent = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const auto &argument : run.arguments()) {
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--keepParent") {
            keepParent = true;
        } else if (argument == "--sequesterRsrc" || argument == "--norsrc" || argument == "--rsrc") {
        } else if (argument[1] != '-' && argument.find_first_not_of("xckvV", 1) == std::string::npos) {
            extracting |= argument.find('x') != std::string::npos;
            creating |= argument.find('c') != std::string::npos;
            zip |= argument.find('k') != std::string::npos;
        } else {
            run.err += "ditto: unknown option " + argument + "\n" + usageText;
            return 1;
        }
    }
    if (extracting == creating || operands.size() != 2) {
        run.err += usageText;
        return 1;
    }
    if (!zip) {
        run.err += "ditto: only PKZip archives (-k) are supported\n";
        return 1;
    }
    try {
        if (extracting)
            extract(operands[0], operands[1]);
        else
            create(operands[0], operands[1], keepParent);
    } catch (const Failure &failure) {
        run.err += std::string(failure.what()) + "\n";
        return 1;
    } catch (const std::exception &error) {
        run.err += std::string("ditto: ") + error.what() + "\n";
        return 1;
    }
    return 0;
}

} // namespace SimDesktop::UpdateTools::Ditto
