#include "StorageFixture.h"

#include "Support/FuseShare.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Test programs are compiled a folder at a time: this file's helpers keep to its own namespace.
namespace ConfigurationTransferModelTests {

namespace {

using namespace TavrinStorageTests;
using namespace std::chrono_literals;
using Quenlar::ConfigurationDocument;
using TestSupport::FuseShare;
namespace fs = std::filesystem;

// The storage driven by seeded sequences of a person's acts (an import or export from a share that
// answers late or from a local folder, a change, the card's 停止, the settings window closing) and
// the share's answers, checked after every step against a model: what is in force is what the
// person last chose; only the newest import or export is waited for, and the card offers to stop
// exactly that one; a question is asked only by that one, naming its file; an export writes its copy
// only when it was not dropped first, holding what was in force when it began. What the storage did
// is read in the main thread's order (a task done is one whose outcome the main thread took), so a
// loaded machine changes no step's expectation. A failure names its seed, and TRANSFER_MODEL_SEED
// runs that one sequence again.
class ConfigurationTransferModel : public StorageFixture {
protected:
    void SetUp() override {
        FUSE_SHARE_OR_SKIP();
        fs::create_directories(backing / "out");
        fs::create_directories(root() / "out");
        share_ = std::make_unique<FuseShare>(root() / "share", backing.path(),
                                             FuseShare::Delays{.read = 300ms, .write = 40ms});
    }
    void TearDown() override {
        // The storage must outlive every task; each ends once the share answered.
        EXPECT_TRUE(TestSupport::waitFor([&] { return allDone(); }));
        tasks_.clear();
        storage_.reset();
        share_.reset();
    }

    // One sequence of `steps` acts from `seed`; false once it failed.
    bool run(unsigned seed, int steps) {
        seed_ = seed;
        random_.seed(seed);
        log_.clear();
        EXPECT_TRUE(TestSupport::waitFor([&] { return allDone(); }));
        tasks_.clear();
        written_.clear();
        exported_.clear();
        for (const auto &folder : {backing / "out", root() / "out"})
            for (const auto &entry : fs::directory_iterator(folder))
                fs::remove(entry.path());
        storage_ = makeStorage();
        storage_->start(marked("start"), std::nullopt);
        inForce_ = markOf(decodedFile()); // what the sequence before left
        underWay_.reset();
        asked_.clear();
        alertsBefore_ = desktop_.alerts().requests().size();
        for (step_ = 0; step_ < steps; ++step_) {
            act();
            if (!holds())
                return false;
        }
        answers();
        return holds();
    }

    unsigned seed_ = 0;

private:
    // The newest import or export in the model, waited for.
    struct Act {
        bool importing;
        bool local;
        std::string name;
        std::string holds; // what the file read holds, or what the copy will hold
        std::size_t task;
    };

    void act() {
        switch (std::uniform_int_distribution<int>(0, 9)(random_)) {
        case 0:
        case 1:
            return importing(false);
        case 2:
            return importing(true);
        case 3:
        case 4:
            return exporting(false);
        case 5:
            return exporting(true);
        case 6:
            note("a change");
            inForce_ = "change-" + std::to_string(step_);
            storage_->save(marked(inForce_));
            return;
        case 7:
            note("停止");
            storage_->stopFileWork();
            underWay_.reset();
            return;
        case 8:
            note("the settings window closed");
            storage_->settingsWindowClosed();
            if (underWay_ && underWay_->importing)
                underWay_.reset();
            return;
        default:
            return answers();
        }
    }

    void importing(bool local) {
        const auto name = "in-" + std::to_string(step_) + ".json";
        const auto mark = "imported-" + std::to_string(step_);
        writeFile((local ? root() : backing.path()) / name, marked(mark).encoded());
        note(std::string("an import from ") + (local ? "the local folder" : "the share"));
        desktop_.filePanels().answerOpen(
            std::vector<std::string>{((local ? root() : root() / "share") / name).string()});
        begin({true, local, name, mark, 0}, storage_->importConfiguration());
    }
    void exporting(bool local) {
        const auto name = "out-" + std::to_string(step_) + ".json";
        note(std::string("an export to ") + (local ? "the local folder" : "the share"));
        desktop_.filePanels().answerSave(((local ? root() : root() / "share") / "out" / name).string());
        begin({false, local, name, inForce_, 0}, storage_->exportConfiguration());
    }
    // The act is the newest; one from the local folder answers before the person does anything else.
    void begin(Act act, QCoro::Task<> task) {
        act.task = tasks_.size();
        tasks_.push_back(std::move(task));
        written_.push_back({act.importing ? fs::path() : copyOf(act), act.holds});
        underWay_ = act;
        if (act.local && TestSupport::waitFor([&] { return tasks_[act.task].isReady(); }))
            done();
    }
    void answers() {
        note("the share answers");
        EXPECT_TRUE(TestSupport::waitFor([&] { return allDone(); }));
    }
    // The newest act's outcome, once the main thread took it.
    void done() {
        if (underWay_ && underWay_->importing) {
            asked_.push_back(underWay_->name);
            inForce_ = underWay_->holds;
        } else if (underWay_) {
            exported_.push_back(underWay_->task);
        }
        underWay_.reset();
    }
    bool allDone() const {
        for (const auto &task : tasks_)
            if (!task.isReady())
                return false;
        return true;
    }
    fs::path copyOf(const Act &act) const { return (act.local ? root() : backing.path()) / "out" / act.name; }

    // The storage against the model, after taking the newest act's outcome if the main thread did.
    bool holds() {
        if (underWay_ && tasks_[underWay_->task].isReady())
            done();
        if (storage_->fileWorkStoppable() != underWay_.has_value())
            return failed(underWay_ ? "the card offers no 停止 for the act under way"
                                    : "the card offers 停止 with nothing under way");
        if (!TestSupport::waitFor([&] { return markOf(decodedFile()) == inForce_; }))
            return failed("the file holds “" + markOf(decodedFile()) + "” where “" + inForce_ +
                          "” was chosen");
        const auto requests = desktop_.alerts().requests();
        if (requests.size() - alertsBefore_ != asked_.size())
            return failed(std::to_string(requests.size() - alertsBefore_) + " questions where " +
                          std::to_string(asked_.size()) + " were expected");
        for (std::size_t i = 0; i < asked_.size(); ++i)
            if (requests[alertsBefore_ + i].informativeText.find("来自“" + asked_[i] + "”") ==
                std::string::npos)
                return failed("question " + std::to_string(i) + " does not name " + asked_[i]);
        for (std::size_t task = 0; task < written_.size(); ++task) {
            const auto &[copy, holding] = written_[task];
            if (copy.empty())
                continue;
            const bool expected = std::find(exported_.begin(), exported_.end(), task) != exported_.end();
            if (fs::exists(copy) != expected)
                return failed(copy.filename().string() +
                              (expected ? " was not written" : " was written, dropped"));
            if (expected && markOf(ConfigurationDocument::decode(readFile(copy))) != holding)
                return failed(copy.filename().string() + " does not hold “" + holding + "”");
        }
        if (storage_->error())
            return failed("the error line says " + *storage_->error());
        return true;
    }
    ConfigurationDocument decodedFile() const {
        settle(*storage_);
        try {
            return ConfigurationDocument::decode(readFile(local() / "tavrin.json"));
        } catch (...) {
            return {};
        }
    }

    bool failed(const std::string &why) {
        std::string steps;
        for (const auto &line : log_)
            steps += "\n  " + line;
        ADD_FAILURE() << why << "\nseed " << seed_ << " (TRANSFER_MODEL_SEED=" << seed_
                      << " runs it again), steps:" << steps;
        return false;
    }
    void note(const std::string &what) { log_.push_back(std::to_string(step_) + ": " + what); }

    const TestSupport::TemporaryFolder backing;
    std::unique_ptr<FuseShare> share_;
    std::unique_ptr<Tavrin::ConfigurationStorage> storage_;
    std::vector<QCoro::Task<>> tasks_;
    // For each task: the copy an export writes (empty for an import) and what it holds.
    std::vector<std::pair<fs::path, std::string>> written_;
    std::vector<std::size_t> exported_;
    std::optional<Act> underWay_;
    std::vector<std::string> asked_;
    std::size_t alertsBefore_ = 0;
    std::string inForce_;
    std::mt19937 random_;
    std::vector<std::string> log_;
    int step_ = 0;
};

TEST_F(ConfigurationTransferModel, OnlyTheNewestImportOrExportIsWaitedForAndAsks) {
    if (const char *replay = std::getenv("TRANSFER_MODEL_SEED")) {
        run(unsigned(std::strtoul(replay, nullptr, 10)), 30);
        return;
    }
    std::random_device fresh;
    for (int sequence = 0; sequence < 3; ++sequence)
        if (!run(fresh(), 30))
            return;
}

} // namespace

} // namespace ConfigurationTransferModelTests
