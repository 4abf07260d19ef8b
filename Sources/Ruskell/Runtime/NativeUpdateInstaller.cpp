/*
 * Checks a downloaded update archive, unpacks it in its own folder and starts the unpacked
 * application as the install helper. prepare() passes through its gates in a fixed order: digest,
 * extraction, bundle contents, then codesign and spctl, so a later step works on what the earlier
 * ones accepted. A refusal leaves as a Failure whose reason picks the error code and the text
 * shown. launchHelper() is a separate step, for the caller to take once prepare() has answered a
 * path. Nothing is remembered between calls: the class holds references to the tool runner and the
 * bundle reader, which must outlive it and its running coroutines.
 */
#include "Ruskell/Runtime/NativeUpdateInstaller.h"

#include "Base/Files.h"
#include "Base/Uuid.h"
#include "Ruskell/Runtime/NativeUpdateHelper.h"
#include "Ruskell/UpdaterCopy.h"

#include <openssl/evp.h>

#include <charconv>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Ruskell {
namespace {

using Reason = NativeUpdateInstaller::Failure::Reason;

// An update is a few hundred megabytes; each tool gets far more time than that takes.
const Platform::ToolLimits toolLimits{std::chrono::minutes(10), SIGTERM, std::chrono::seconds(5)};

// The Chinese sentence is the key that updaterCopy() turns into the current language, so changing
// a text here also means changing its translation. invalidApplication leaves the switch to share
// the last return, which gives the function a result for a value outside the enum too.
std::string_view sourceText(Reason reason) {
    switch (reason) {
    case Reason::invalidArchive:
        return "更新包已损坏，请重新下载。";
    case Reason::invalidApplication:
        break;
    case Reason::tooLarge:
        return "更新包解压后过大，无法安装。";
    case Reason::foreignApplication:
        return "更新包不属于当前应用。";
    case Reason::versionMismatch:
        return "更新包的版本与更新清单不符。";
    }
    return "更新包未通过开发者签名或公证校验。";
}

// What the extraction tool says when an archive would unpack beyond its limits, or the disk is full.
bool exceedsLimits(const std::string &toolError) {
    // The match is on pieces of the tool's own English messages. A text that holds none of them
    // makes extract() report a damaged archive instead.
    for (const char *cause : {"expands to more than", "holds more than", "No space left on device"})
        if (toolError.find(cause) != std::string::npos)
            return true;
    return false;
}

[[noreturn]] void fail(Reason reason) {
    throw NativeUpdateInstaller::Failure(reason);
}

} // namespace

std::optional<std::int64_t> NativeUpdateInstaller::signedDecimal(std::string text) {
    // std::from_chars accepts a leading minus but no plus, so the plus is taken off first.
    if (text.starts_with('+'))
        text.erase(0, 1);
    std::int64_t value = 0;
    // Parsing stops at the first character that is no digit, so the end must be compared with the
    // end of the text: "41x" stops at the x and is refused. A number beyond 64 bits, such as
    // 9223372036854775808, comes back as an error and also gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

std::string lowercase(std::string text) {
    // The cast matters where char is signed: std::tolower is undefined for negative values other
    // than EOF.
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The error code is the enumerator's position plus one, so invalidArchive is 1 and versionMismatch
// is 5. Reordering the enum changes the codes.
NativeUpdateInstaller::Failure::Failure(Reason reason)
    : Base::Error(std::string(errorDomain), static_cast<int>(reason) + 1,
                  updaterCopy(sourceText(reason), UpdaterLanguage::current())),
      reason_(reason) {}

std::filesystem::path
NativeUpdateInstaller::makeStagingFolder(const std::filesystem::path &temporary,
                                         const NativeUpdateConfiguration &configuration) {
    // The tools and the bundle reader are given absolute paths, whatever folder the process runs in.
    const auto base =
        temporary.empty() ? std::filesystem::temp_directory_path() : std::filesystem::absolute(temporary);
    // NativeUpdateStagingFolder recognises its folders by this exact shape, product, "-update-"
    // and a UUID's text. A change here must be made in isStagingName() as well, or sweep() and
    // adopt() pass the new folders by.
    const auto folder = base / (configuration.product + "-update-" + Base::Uuid::random().string());
    Base::Files::createDirectories(folder);
    return folder;
}

std::string NativeUpdateInstaller::sha256Of(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        fail(Reason::invalidArchive);
    // The deleter frees the context on every way out, including an exception from the buffer's
    // allocation.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    // The last read usually comes up short and sets the fail bit, yet still delivers bytes, hence
    // the gcount() test. A file of 2.5 MiB takes two full reads and one of half a buffer; the next
    // read delivers 0 bytes and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    // The high half of the byte comes first, so 0xa3 becomes "a3".
    for (unsigned int i = 0; i < length; ++i)
        text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return text;
}

std::string NativeUpdateInstaller::requirement(const NativeUpdateConfiguration &configuration) {
    // The leading "=" tells codesign that the text after -R is the requirement itself and not the
    // path of a file holding one. All clauses are joined by "and": the certificate chain, the
    // team, the bundle identifier and the certificate field must all match.
    return "=anchor apple generic and certificate leaf[subject.OU] = \"" + configuration.teamIdentifier +
           "\" and identifier \"" + configuration.bundleIdentifier +
           "\" and certificate leaf[field.1.2.840.113635.100.6.1.13] exists";
}

// Output is not kept; only a zero status passes. A tool that cannot start throws as the system's error.
QCoro::Task<void> NativeUpdateInstaller::run(std::string tool, std::vector<std::string> arguments) {
    const auto result = co_await tools_.runLimited(std::move(tool), std::move(arguments), toolLimits);
    if (result.crashed || result.exitStatus != 0)
        fail(Reason::invalidApplication);
}

// Extraction that fails tells a damaged archive from one too large to unpack.
QCoro::Task<void> NativeUpdateInstaller::extract(const std::filesystem::path &archive,
                                                 const std::filesystem::path &folder) {
    // Named, never temporaries of the co_await expression (GCC 12 destroys those twice).
    std::string tool = "/usr/bin/ditto";
    // -x extracts and -k selects the zip format. The bundle lands next to update.zip, so removing
    // the staging folder later takes both.
    std::vector<std::string> arguments{"-x", "-k", archive.string(), folder.string()};
    const auto result = co_await tools_.runLimited(std::move(tool), std::move(arguments), toolLimits);
    if (result.crashed || result.exitStatus != 0)
        fail(exceedsLimits(result.standardError) ? Reason::tooLarge : Reason::invalidArchive);
}

// Compares the unpacked bundle with the configuration and the manifest by reading it, before
// prepare() starts the signature tools. The identifier is checked ahead of the version, so another
// application's bundle is reported as foreign and not as a wrong version.
void NativeUpdateInstaller::checkBundle(const std::filesystem::path &staged,
                                        const NativeUpdateManifest &manifest,
                                        const NativeUpdateConfiguration &configuration) {
    // The extracted bundle must be a folder of its own: a link could point anywhere.
    struct stat status {};
    if (::lstat(staged.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        fail(Reason::foreignApplication); // the archive holds no bundle of this application
    const auto bundle = bundles_.open(staged.string());
    if (!bundle)
        fail(Reason::invalidArchive);
    if (bundle->identifier() != configuration.bundleIdentifier)
        fail(Reason::foreignApplication);
    // A missing key fails as well: an absent short version is an empty optional, which differs
    // from the manifest's text, and an absent build becomes "", for which signedDecimal() gives
    // nothing. The build is compared as a number, so "+41" matches a manifest build of 41.
    if (bundle->infoString("CFBundleShortVersionString") != manifest.version ||
        signedDecimal(bundle->infoString("CFBundleVersion").value_or("")) != manifest.build)
        fail(Reason::versionMismatch);
    const auto executable = bundle->executablePath();
    if (!executable || !bundles_.isExecutableFile(*executable))
        fail(Reason::invalidArchive);
}

// The arguments are taken by value because the coroutine's frame must own them across its
// suspensions; the caller's objects may be gone by then. The archive must already lie in the
// folder as "update.zip".
QCoro::Task<std::filesystem::path> NativeUpdateInstaller::prepare(std::filesystem::path stagingFolder,
                                                                  NativeUpdateManifest manifest,
                                                                  NativeUpdateConfiguration configuration) {
    const auto archive = stagingFolder / "update.zip";
    // The digest comes before extraction, so an archive that differs from the manifest's is not
    // unpacked at all. sha256Of() answers lower-case digits, so the manifest's are lowered to
    // match.
    if (sha256Of(archive) != lowercase(manifest.sha256))
        fail(Reason::invalidArchive);
    co_await extract(archive, stagingFolder);
    const auto staged = stagingFolder / (configuration.appName + ".app");
    checkBundle(staged, manifest, configuration);
    // codesign tests the signature against our own requirement, spctl asks for the system's
    // verdict. run() reports a refusal as a Failure, which is a Base::Error too, so a refusal and
    // a failed start both end as invalidApplication.
    try {
        std::vector<std::string> verify{
            "--verify", "--deep", "--strict", "-R", requirement(configuration), staged.string()};
        co_await run("/usr/bin/codesign", std::move(verify));
        std::vector<std::string> assess{"--assess", "--type", "execute", staged.string()};
        co_await run("/usr/sbin/spctl", std::move(assess));
    } catch (const Base::Error &) {
        fail(Reason::invalidApplication); // a tool that could not start proves nothing either
    }
    co_return staged;
}

// The helper runs from inside the staging folder, so the caller must keep that folder after this
// returns; NativeUpdater does so with handOver().
void NativeUpdateInstaller::launchHelper(const std::filesystem::path &stagedApplication,
                                         const std::filesystem::path &replacing) {
    const auto bundle = bundles_.open(stagedApplication.string());
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    if (!executable)
        fail(Reason::invalidApplication);
    // The helper receives the option, the path to replace and our process id, in that order.
    if (!tools_.startDetached(*executable, {std::string(NativeUpdateHelper::argument), replacing.string(),
                                            std::to_string(::getpid())}))
        throw Base::Error(std::string(Failure::errorDomain), 3, "无法启动更新助手：" + *executable);
}

} // namespace Ruskell
