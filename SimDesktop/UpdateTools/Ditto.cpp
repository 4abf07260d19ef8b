/*
 * Packs a file or folder into a PKZip archive, or unpacks one, through libarchive, behind a small
 * command-line front end. Extraction reads the archive twice: the first pass yields a list of
 * checked entries, and the second walks the archive in step with that list and writes to disk,
 * noting new paths in a `CreatedPaths` so that a failure can be undone. Creation streams into a
 * temporary file beside the target and renames it at the end. Errors travel as exceptions up to
 * `run`, which turns them into text in `run.err` and status 1.
 */
#include "SimDesktop/UpdateTools/Ditto.h"

#include "SimDesktop/UpdateTools/ArchiveCheck.h"
#include "SimDesktop/UpdateTools/ArchivePath.h"
#include "SimDesktop/UpdateTools/CreatedPaths.h"
#include "SimDesktop/UpdateTools/Utf8Locale.h"
#include "SimDesktop/UpdateTools/ZipReading.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace SimDesktop::UpdateTools::Ditto {

namespace {

namespace fs = std::filesystem;

constexpr const char *dittoUsage =
    "Usage: ditto [ <options> ] src [ ... src ] dst\n"
    "\n"
    "    <options> are any of:\n"
    "    -x                          extract the PKZip archive src into the folder dst\n"
    "    -c                          create the PKZip archive dst from src\n"
    "    -k                          the archive is a PKZip archive (the only format supported)\n"
    "    -v, -V                      accepted; nothing is reported per file\n"
    "    --keepParent                embed the parent folder src in the archive\n"
    "    --sequesterRsrc, --norsrc   accepted; there are no resource forks to keep\n";

// archive_write_free also closes a handle that is still open, so a `Writer` unwound by an
// exception needs no other cleanup. Its result is dropped here, which is why the success paths
// call archive_write_close themselves and check it.
struct WriteDeleter {
    void operator()(archive *a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<archive, WriteDeleter>;

// The prefix is added here, so messages passed in carry none and `run` prints a `Failure`
// unchanged.
[[noreturn]] void fail(const std::string &message) {
    throw Failure("ditto: " + message);
}

std::uint64_t archiveBytes(const fs::path &zip) {
    std::error_code error;
    const auto size = fs::file_size(zip, error);
    if (error)
        fail(zip.string() + ": " + error.message());
    return size;
}

// The folder to extract into, with the path libarchive's own guards need: no symlinks or ".."
// in it. Notes the folders made for it.
fs::path makeDestination(const fs::path &destination, CreatedPaths &created) {
    std::error_code error;
    const fs::path absolute = fs::absolute(destination, error);
    // Noted before create_directories runs, since afterwards new folders could not be told from
    // those that were already there.
    created.noteMissing(absolute.root_path(), absolute.relative_path());
    fs::create_directories(destination, error);
    // create_directories reports no error for a folder that already exists, so extracting into an
    // existing one works.
    if (error || !fs::is_directory(destination))
        fail(destination.string() + ": cannot create the folder: " + error.message());
    // fs::canonical needs an existing path, so it comes after the creation. If /a is a link to /b,
    // the destination /a/out becomes /b/out, and entries are written below that.
    const fs::path root = fs::canonical(destination, error);
    if (error)
        fail(destination.string() + ": " + error.message());
    return root;
}

// The second pass: each entry must be the one the first pass checked.
void writeEntries(const fs::path &zip, const std::vector<ArchiveCheck::CheckedEntry> &entries,
                  const fs::path &root, CreatedPaths &created) {
    ZipReading::Reader reader = ZipReading::open(zip);
    Writer writer(archive_write_disk_new());
    // libarchive's own guards stay on as a second line.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_entry *entry = nullptr;
    for (const auto &checked : entries) {
        // One header is read per checked entry, so nothing past the end of the checked list is
        // written. An archive that has become shorter gives ARCHIVE_EOF, and that fails here as
        // well.
        if (archive_read_next_header(reader.get(), &entry) != ARCHIVE_OK)
            fail(zip.string() + ": " + ZipReading::error(reader.get()));
        // Split and joined as `EntryTree::add` does, so the comparison is between two normalised
        // paths and not with the raw name.
        const auto components = ArchivePath::split(ZipReading::entryName(entry));
        if (!components || ArchivePath::join(*components) != checked.path ||
            ZipReading::entryType(entry) != checked.type ||
            archive_entry_size(entry) != static_cast<la_int64_t>(checked.size))
            fail(zip.string() + ": the archive changed while it was being extracted");
        // Must come before the header is written, because that call creates the entry and any
        // parent folders it lacks.
        created.noteMissing(root, checked.path);
        archive_entry_set_pathname(entry, (root / checked.path).c_str());
        // Nobody but the user may change what is extracted (an executable others can replace
        // is theirs to run); set-id and sticky bits are never kept.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            refuse(checked.path, ZipReading::error(writer.get()));
        // Only regular files have data to copy; a folder or symlink is complete with its header.
        if (checked.type == AE_IFREG)
            ZipReading::copyData(reader.get(), writer.get(), checked.path, checked.size);
        // Finishing the entry here lets an error that shows up only at this point be reported
        // under the entry's own name.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            refuse(checked.path, ZipReading::error(writer.get()));
    }
    // libarchive holds back the times and modes of folders until the close, so this can still fail
    // after every entry is written; the caller then rolls back.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(root.string() + ": " + ZipReading::error(writer.get()));
}

} // namespace

void refuse(std::string_view entryName, const std::string &why) {
    // A hostile name can be 64 KiB long; the message shows its start.
    constexpr std::size_t shownBytes = 200;
    // The cut counts bytes: a name of 300 bytes shows its first 200 and "...", one of exactly 200
    // is shown whole.
    const std::string shown = entryName.size() > shownBytes
                                  ? std::string(entryName.substr(0, shownBytes)) + "..."
                                  : std::string(entryName);
    fail(shown + ": " + why);
}

void extract(const fs::path &zip, const fs::path &destination, const ArchiveBudget &budget) {
    const Utf8Locale utf8;
    // The temporary reader lives until the end of this statement, so it is released before the
    // second pass opens the archive again. Nothing has been written yet, so a refusal here needs
    // no rollback.
    const auto entries = ArchiveCheck::check(ZipReading::open(zip).get(), archiveBytes(zip), budget);
    CreatedPaths created;
    try {
        // makeDestination runs inside the try block, so folders made for the destination are also
        // removed when a later step fails.
        writeEntries(zip, entries, makeDestination(destination, created), created);
    } catch (...) {
        created.removeAll();
        throw;
    }
}

namespace {

void writeEntry(archive *writer, const fs::path &path, const std::string &name) {
    struct stat info {};
    // lstat, not stat, so a symlink is described as itself and not as the thing it points to.
    if (::lstat(path.c_str(), &info) != 0)
        fail(path.string() + ": " + std::strerror(errno));
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    // Copies type, size, times, owner and mode in one go; the calls below then override what the
    // archive should not take from the disk.
    archive_entry_copy_stat(entry.get(), &info);
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    // The mask drops set-id and sticky bits: 04775 is stored as 0775. Group and other write bits
    // are kept here and cleared only when `writeEntries` extracts.
    archive_entry_set_perm(entry.get(), info.st_mode & 0777);
    const bool isFile = S_ISREG(info.st_mode);
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            fail(path.string() + ": " + error.message());
        archive_entry_set_symlink(entry.get(), target.c_str());
        // For a symlink lstat reports the length of its target as the size, but no data is written
        // after the header, so the size must be 0.
        archive_entry_set_size(entry.get(), 0);
    } else if (S_ISDIR(info.st_mode)) {
        archive_entry_set_size(entry.get(), 0);
    } else if (!isFile) {
        // Sockets, pipes and devices end the whole run; they are not skipped.
        fail(path.string() + ": not a file, a folder or a symlink");
    }
    // A trailing slash marks a folder in a zip, so "docs" is stored as "docs/".
    archive_entry_set_pathname(entry.get(), (S_ISDIR(info.st_mode) ? name + "/" : name).c_str());
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        fail(name + ": " + ZipReading::error(writer));
    if (!isFile)
        return;
    // O_NOFOLLOW makes the open fail if the path has become a symlink since the lstat above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(path.string() + ": " + std::strerror(errno));
    char buffer[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        // A short count is a failure just like a negative one, since the entry would lack bytes.
        // The descriptor is closed first because `fail` throws.
        if (archive_write_data(writer, buffer, static_cast<size_t>(n)) != n) {
            ::close(fd);
            fail(name + ": " + ZipReading::error(writer));
        }
    }
    ::close(fd);
    if (n < 0)
        fail(path.string() + ": " + std::strerror(errno));
}

// `excluded` are the archive and its temporary file, which may lie inside the source.
void writeArchive(archive *writer, const fs::path &source, const std::vector<fs::path> &excluded,
                  bool keepParent) {
    std::error_code error;
    // The link itself is examined, so a dangling symlink counts as existing, and a link to a
    // folder is stored as one entry without being walked.
    const auto status = fs::symlink_status(source, error);
    if (error || !fs::exists(status))
        fail(source.string() + ": No such file or directory");
    // Normalising "out/App/" keeps the trailing slash, which leaves the filename empty; the name
    // is then taken from the parent path, giving "App".
    const std::string parent = fs::path(source).lexically_normal().filename().empty()
                                   ? fs::path(source).lexically_normal().parent_path().filename().string()
                                   : fs::path(source).lexically_normal().filename().string();
    if (!fs::is_directory(status)) {
        writeEntry(writer, source, parent);
        return;
    }
    std::vector<fs::path> members;
    // Links to folders are listed but not entered, which is the iterator's default. With the
    // error_code overloads a failure ends the loop without throwing, so it is tested after the
    // loop.
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        // Canonical forms are compared because one file can be spelled differently through
        // `source` and through `zip`.
        if (std::find(excluded.begin(), excluded.end(), fs::weakly_canonical(it->path())) == excluded.end())
            members.push_back(it->path());
    }
    if (error)
        fail(source.string() + ": " + error.message());
    // Paths compare component by component and a prefix sorts first, so a folder precedes its
    // contents: a, a/b, a.txt. The order no longer depends on how the file system lists them.
    std::sort(members.begin(), members.end());
    if (keepParent)
        writeEntry(writer, source, parent);
    for (const auto &member : members) {
        // With the source "src/App", the member "src/App/bin/x" becomes "bin/x", or "App/bin/x"
        // with `keepParent`.
        const std::string relative = member.lexically_relative(source).generic_string();
        writeEntry(writer, member, keepParent ? parent + "/" + relative : relative);
    }
}

// The descriptor is a plain int that nothing closes by itself; whoever receives a NewFile must
// close it and rename or remove the path.
struct NewFile {
    fs::path path;
    int fd;
};

// A file of our own beside `zip` (so that renaming it over `zip` is atomic), made with the mode a
// plain create would give it.
NewFile createBeside(const fs::path &zip) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path =
            zip.parent_path() / ("." + zip.filename().string() + ".ditto-" + std::to_string(random()));
        // O_EXCL makes the open fail on a name that is taken instead of reusing that file. Only
        // then is another random name tried; any other error ends the attempts at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {path, fd};
        if (errno != EEXIST)
            fail(zip.string() + ": " + std::strerror(errno));
    }
    fail(zip.string() + ": cannot create a file beside it");
}

// The writer is gone when this returns, so libarchive no longer uses `fd` by then. It does not
// close a descriptor given to archive_write_open_fd; that stays with `create`.
void writeArchiveFile(int fd, const fs::path &source, const fs::path &zip,
                      const std::vector<fs::path> &excluded, bool keepParent) {
    Writer writer(archive_write_new());
    archive_write_set_format_zip(writer.get());
    if (archive_write_open_fd(writer.get(), fd) != ARCHIVE_OK)
        fail(zip.string() + ": " + ZipReading::error(writer.get()));
    writeArchive(writer.get(), source, excluded, keepParent);
    // The zip's central directory is written during the close, so an unchecked error here would
    // pass off an incomplete archive as finished.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        fail(zip.string() + ": " + ZipReading::error(writer.get()));
}

} // namespace

void create(const fs::path &source, const fs::path &zip, bool keepParent) {
    const Utf8Locale utf8;
    // Written aside and renamed into place: a failure leaves an archive that was there as it was.
    const NewFile file = createBeside(zip);
    std::error_code error;
    try {
        writeArchiveFile(file.fd, source, zip,
                         {fs::weakly_canonical(zip, error), fs::weakly_canonical(file.path)}, keepParent);
        // A delayed write error can surface at close, so the result is checked before the rename
        // makes the file visible as `zip`.
        if (::close(file.fd) != 0)
            fail(zip.string() + ": " + std::strerror(errno));
        fs::rename(file.path, zip, error);
        if (error)
            fail(zip.string() + ": " + error.message());
    } catch (...) {
        ::close(file.fd);
        // The error_code overload keeps a failed removal from throwing in place of the exception
        // being passed on.
        fs::remove(file.path, error);
        throw;
    }
}

int run(ToolRun &run) {
    bool extracting = false, creating = false, zip = false, keepParent = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const auto &argument : run.arguments()) {
        // A lone "-" is too short for an option and counts as an operand, as does everything after
        // "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--keepParent") {
            keepParent = true;
        } else if (argument == "--sequesterRsrc" || argument == "--norsrc" || argument == "--rsrc") {
        } else if (argument[1] != '-' && argument.find_first_not_of("xckvV", 1) == std::string::npos) {
            // Letters can be bundled: "-xk" sets the same flags as "-x -k". `v` and `V` are let
            // through and change nothing.
            extracting |= argument.find('x') != std::string::npos;
            creating |= argument.find('c') != std::string::npos;
            zip |= argument.find('k') != std::string::npos;
        } else {
            run.err += "ditto: unknown option " + argument + "\n" + dittoUsage;
            return 1;
        }
    }
    // The two flags are equal when neither or both were given, so this demands exactly one of -x
    // and -c.
    if (extracting == creating || operands.size() != 2) {
        run.err += dittoUsage;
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
        // Failure is also a std::exception, so its handler must come first; its text already has
        // the prefix that the general handler adds.
        run.err += std::string(failure.what()) + "\n";
        return 1;
    } catch (const std::exception &error) {
        run.err += std::string("ditto: ") + error.what() + "\n";
        return 1;
    }
    return 0;
}

} // namespace SimDesktop::UpdateTools::Ditto
