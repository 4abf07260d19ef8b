#pragma once

#include "GatedCoordination.h"
#include "OutsideEdits.h"
#include "PersonsAlerts.h"
#include "PersonsPanels.h"
#include "StorageFixture.h"

#include "Support/TemporaryFolder.h"
#include "Support/WaitFor.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

// Test programs are compiled a folder at a time: the model keeps to its own namespace.
namespace ConfigurationStoreModelTests {

using namespace TavrinStorageTests;
using Quenlar::ConfigurationDocument;
namespace fs = std::filesystem;

// The whole store driven by seeded sequences of a person's acts (a change, 重新加载, a move into a
// folder of the share, iCloud Drive on and off, an import answered 使用配置 or 取消, an export whose
// folder may be swapped for a link out of the test's root once the panel checked it, the settings
// window closing, a quit and the next start, a re-read) interleaved with the share's answers (it
// stalls, it answers, its server ends and every request held fails) and with another process's edits
// of the file in use (valid, now and then malformed), checked after every step against a model: what
// is in force is what the person last chose, or an outside edit re-read after that choice; once the
// share answers, the folder the person chose last is in use and its file holds what is in force,
// unless an outside edit stands there that nothing re-read; an outside edit is never written over
// unless it was put in force or kept in the backups folder, and a change made over one the storage
// had not read is refused and kept; a quit keeps what was not written; nothing is written outside the
// root; no question is asked about an act a later one superseded; the main thread never asks the
// share. The iCloud folder is on the share too. Half the sequences watch the file from the start, as
// the program does; a folder a move put in use is watched in every one. What the storage did is read in the
// main thread's order (a move done is one whose task ended), so a loaded machine changes no step's
// expectation. STORE_MODEL_SEED (and STORE_MODEL_STEPS) replay one sequence.
class ConfigurationStoreModel : public StorageFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        fs::create_directories(share());
        fs::create_directories(iCloud().parent_path());
        alerts_.answer = [this](const Platform::AlertOptions &options) { return answer(options); };
    }
    void TearDown() override {
        gate_.recover();
        gate_.drain();
        EXPECT_TRUE(TestSupport::waitFor([&] { return allDone() && (!storage_ || storage_->settled()); }));
        storage_.reset();
        gate_.drain();
    }

    // One sequence of `steps` acts from `seed`; false once it failed.
    bool run(unsigned seed, int steps) {
        seed_ = seed;
        steps_ = steps;
        random_.seed(seed);
        monitors_ = std::bernoulli_distribution(0.5)(random_);
        for (step_ = 0; step_ < steps; ++step_) {
            act();
            if (!holds())
                return false;
        }
        note("the share answers");
        return answers() && holds();
    }

private:
    struct Move {
        fs::path target;
        bool iCloud = false;
        std::size_t task = 0;
        bool done = false;
        bool fails = false;
        bool asked = false;
        bool same = false; // the folder in use already: nothing waits on the share
    };
    struct Transfer {
        std::string name;
        std::string holds; // what an import's file holds
        bool dropped = false;
    };

    fs::path share() const { return root() / "share"; }
    fs::path iCloud() const {
        return home() / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / "Tavrin";
    }
    bool onTheShare(const fs::path &path) const {
        return path.string().starts_with(share().string()) || path.string().starts_with(iCloud().string());
    }
    std::string fileMark(const fs::path &folder) const {
        try {
            return markOf(ConfigurationDocument::decode(readFile(folder / "tavrin.json")));
        } catch (...) {
            return "<unreadable>";
        }
    }

    void started() {
        storage_ = std::make_unique<Tavrin::ConfigurationStorage>(
            Tavrin::ConfigurationStorage::Ports{gate_, alerts_, panels_, desktop_.workspace(),
                                                desktop_.preferences().standard(), home(),
                                                "com.example.tavrin"},
            local(), false, std::nullopt,
            Tavrin::ConfigurationStorage::Outputs{.onApply =
                                                      [this](const ConfigurationDocument &document) {
                                                          models_ = markOf(document);
                                                          applied_.insert(models_);
                                                      },
                                                  .onRefused = {}});
        QObject::connect(storage_.get(), &Tavrin::ConfigurationStorage::rereadFinished,
                         [this] { ++rereads_; });
        storage_->start(marked("seed"), std::nullopt);
        if ((monitoring_ = monitors_))
            storage_->startMonitoring();
        starting_ = true;
        superseded_ = startFails_ = ready_ = false;
    }

    void act() {
        if (!storage_)
            return started(), note("a start");
        switch (std::uniform_int_distribution<int>(0, 21)(random_)) {
        case 0:
        case 1:
        case 2: {
            note("a change");
            const auto mark = "change-" + std::to_string(step_);
            if (storage_->save(marked(mark)) != ready_)
                return void(failed("a change was " + std::string(ready_ ? "refused" : "accepted")));
            if (ready_) {
                chosen_ = models_ = mark;
                editor_.changed();
            }
            return;
        }
        case 3:
            if ((shareHeld_ && !ready_) || starting_)
                return;
            note("重新加载");
            storage_->reload();
            reloading_ = !ready_;
            editor_.reread();
            return;
        case 4:
            return moving(share() / ("folder-" + std::to_string(step_)), false);
        case 5:
            return moving(iCloud(), false);
        case 6:
            return moving(local(), true);
        case 7:
            return importing();
        case 8:
            return exporting();
        case 9:
            note("the settings window closed");
            storage_->settingsWindowClosed();
            return;
        case 10:
            return quit();
        case 11:
        case 12:
            note("the share stalls");
            shareHeld_ = true;
            gate_.shut(share());
            gate_.shut(iCloud());
            return;
        case 13:
        case 14:
            note("the share answers");
            (void)answers();
            return;
        case 15:
            return serverEnds();
        case 16:
        case 17:
        case 18:
            return editedOutside();
        default:
            if (!ready_ || starting_)
                return;
            note("a re-read");
            storage_->poll();
            editor_.reread();
            return;
        }
    }

    void moving(const fs::path &target, bool local) {
        if (!ready_ || starting_ || editor_.standing())
            return;
        note("a move to " + target.string());
        moves_.push_back({target, target == iCloud(), tasks_.size()});
        if (target == dir_)
            moves_.back().done = moves_.back().same = true;
        if (!local && target == iCloud())
            tasks_.push_back(storage_->setICloud(true));
        else if (local)
            tasks_.push_back(storage_->setICloud(false));
        else {
            panels_.next = target.string();
            tasks_.push_back(storage_->chooseDirectory());
        }
    }
    void importing() {
        const auto name = "in-" + std::to_string(step_) + ".json";
        const bool use = std::bernoulli_distribution(0.7)(random_);
        note(std::string("an import answered ") + (use ? "使用配置" : "取消"));
        writeFile(root() / name, marked("imported-" + std::to_string(step_)).encoded());
        transfers_.push_back({name, use ? "imported-" + std::to_string(step_) : ""});
        panels_.next = (root() / name).string();
        imports_.push_back(tasks_.size());
        tasks_.push_back(storage_->importConfiguration());
    }
    void exporting() {
        if (!ready_ || starting_)
            return;
        const auto folder = root() / ("export-" + std::to_string(step_));
        fs::create_directories(folder);
        const bool swapped = std::bernoulli_distribution(0.4)(random_);
        note(std::string("an export") + (swapped ? ", its folder swapped for a link out once checked" : ""));
        panels_.next = (folder / "copy.json").string();
        if (swapped)
            panels_.afterCheck = [folder, outside = outside_.path()] {
                fs::rename(folder, fs::path(folder.string() + "-moved"));
                fs::create_directory_symlink(outside, folder);
            };
        exports_.push_back({folder, swapped ? "" : chosen_});
        transfers_.push_back({folder.filename().string(), ""});
        tasks_.push_back(storage_->exportConfiguration());
    }
    void quit() {
        // The next start of a file the editor left malformed is a start that loads nothing: not this model.
        if (const auto &stale = editor_.stale(); stale && stale->malformed)
            return;
        note("a quit");
        storage_.reset();
        // The process's requests end with it: nothing it held lands later.
        gate_.fail();
        EXPECT_TRUE(TestSupport::waitFor([&] { return gate_.inside() == 0 && allDone(); }));
        gate_.recover();
        // An outside edit that stands was not the program's to write over: only a change made over it is
        // kept.
        if (ready_ && !starting_ && (!editor_.stale() || editor_.changedOver()) &&
            fileMark(dir_) != chosen_) {
            const auto kept = backupsNamed("unwritten-");
            if (std::none_of(kept.begin(), kept.end(), [&](const fs::path &path) {
                    return markOf(ConfigurationDocument::decode(readFile(path))) == chosen_;
                }))
                return void(failed("the change “" + chosen_ + "” is neither in the file nor kept"));
        }
        for (auto &move : moves_)
            move.done = true;
        for (auto &transfer : transfers_)
            transfer.dropped = true;
        ready_ = reloading_ = failedSince_ = false;
        // The next start reads what the editor left.
        editor_.quit();
    }
    // The share's server ends: every request it holds fails, and a new server answers after.
    void serverEnds() {
        // A failed write rolls back to what the storage last wrote, which an outside edit no longer shows.
        if (editor_.standing())
            return;
        note("the share's server ends");
        gate_.fail(share());
        gate_.fail(iCloud());
        const bool waits =
            TestSupport::waitFor([&] { return gate_.inside() == 0 && allDone() && storage_->settled(); });
        gate_.recover();
        gate_.open();
        shareHeld_ = false;
        if (!waits)
            return void(failed("the work held by the share did not end when it failed"));
        for (auto &move : moves_)
            if (!move.done && onTheShare(move.target))
                move.fails = true;
        startFails_ = starting_ && onTheShare(dir_);
        // An import confirmed while nothing of the folder was loaded, its replace held by the share,
        // fails with it: the storage knows no document of the folder to roll back to.
        if (std::exchange(unloadedImport_, false))
            ready_ = false;
        failedSince_ = true;
    }
    // Another process writes the file in use. The edit lands before whatever the storage does next in
    // the folder: nothing is under way there, or all of it waits on the share. A watched file's notice
    // asks a re-read; where the folder answers, it is waited for, so no later act races it.
    void editedOutside() {
        const bool held = shareHeld_ && onTheShare(dir_);
        if (!ready_ || starting_ || storage_->directory() != dir_ || (!held && !allDone()) ||
            std::any_of(moves_.begin(), moves_.end(), [](const Move &move) { return !move.done; }))
            return;
        const bool settled = storage_->settled();
        if (!settled && !held)
            return;
        // The editor mends its own malformed file before it breaks one again.
        const auto &stale = editor_.stale();
        const bool malformed = !(stale && stale->malformed) && std::bernoulli_distribution(0.2)(random_);
        const auto mark = "outside-" + std::to_string(step_);
        note(malformed ? "a malformed outside edit" : "an outside edit");
        const int rereads = rereads_;
        editor_.edit(dir_, mark, malformed, malformed ? "{\"keyboard\": [" : marked(mark).encoded() + "\n",
                     fileMark(dir_), settled, monitoring_);
        if (!monitoring_)
            return;
        if (!TestSupport::waitFor([&] {
                return held ? storage_->rereading() : malformed ? rereads_ > rereads : models_ == mark;
            }))
            failed("the watched file's outside edit was not re-read");
    }
    bool answers() {
        gate_.open();
        shareHeld_ = unloadedImport_ = false;
        return TestSupport::waitFor([&] { return allDone() && (!storage_ || storage_->settled()); }) ||
               failed("the storage did not settle once the share answered");
    }

    int answer(const Platform::AlertOptions &options) {
        if (options.message == "替换当前配置？") {
            if (transfers_.empty() || transfers_.back().dropped ||
                options.informativeText.find("来自“" + transfers_.back().name + "”") == std::string::npos) {
                failed("a question about an import the person left: " + options.informativeText);
                return 1;
            }
            if (transfers_.back().holds.empty())
                return 1;
            chosen_ = models_ = transfers_.back().holds;
            // The import replaces whatever the file holds, keeping it in the backups folder.
            editor_.replaced();
            unloadedImport_ = !ready_ && shareHeld_ && onTheShare(dir_);
            superseded_ = starting_;
            ready_ = true;
            return 0;
        }
        if (options.message == "iCloud 中已有 Tavrin 配置") {
            if (moves_.empty() || !moves_.back().iCloud || moves_.back().asked) {
                failed("a question about a move the person left: " + options.message);
                return 2;
            }
            moves_.back().asked = true;
            return 1; // 用当前配置替换 iCloud
        }
        failed("an unexpected question: " + options.message);
        return Platform::Alerts::notShown;
    }

    // After an act: what answers without the share is taken, then the model is held to the storage.
    bool holds() {
        if (!storage_)
            return true;
        const bool shareOpen = !shareHeld_;
        if (!TestSupport::waitFor([&] {
                for (const auto &move : moves_)
                    if ((move.same || (!move.done && !onTheShare(move.target))) &&
                        !tasks_[move.task].isReady())
                        return false;
                for (std::size_t task = 0; task < tasks_.size(); ++task)
                    if (!isMove(task) && !(shareHeld_ && isImport(task)) && !tasks_[task].isReady())
                        return false;
                if (starting_ && !onTheShare(dir_) && storage_->starting())
                    return false;
                if (editor_.stale() && !onTheShare(dir_) && !(allDone() && storage_->settled()))
                    return false;
                return !shareOpen || (allDone() && storage_->settled());
            }))
            return failed("work that does not wait on the share did not end");
        // A start's answer that an import came before is dropped.
        if (starting_ && !storage_->starting()) {
            starting_ = false;
            if (!superseded_ && !startFails_) {
                chosen_ = fileMark(dir_);
                ready_ = true;
            }
        }
        if (std::exchange(reloading_, false)) {
            chosen_ = fileMark(dir_);
            ready_ = true;
        }
        for (auto &move : moves_) {
            if (move.done || !tasks_[move.task].isReady())
                continue;
            move.done = true;
            if (&move == &moves_.back() && !move.fails && dir_ != move.target) {
                dir_ = move.target;
                monitoring_ = true;
            }
        }
        if (failedSince_ && shareOpen && storage_->settled()) {
            // A write that failed last rolls back to what the folder holds.
            failedSince_ = false;
            if (ready_)
                chosen_ = fileMark(dir_);
        }
        if (shareOpen || (editor_.stale() && !onTheShare(dir_)))
            if (const auto wrong = editor_.rest(chosen_, newestUnsaved()))
                return failed(*wrong);
        if (const auto lost = editor_.lost(applied_, backups()))
            return failed(*lost);
        if (const auto main = gate_.onTheMainThread();
            std::any_of(main.begin(), main.end(), [&](const fs::path &file) { return onTheShare(file); }))
            return failed("the main thread asked the share for " + main.back().string());
        if (!fs::is_empty(outside_.path()))
            return failed("something was written outside the root");
        if (ready_ && !starting_ && models_ != chosen_)
            return failed("“" + models_ + "” is in force where the person chose “" + chosen_ + "”");
        for (const auto &[folder, holding] : exports_) {
            const auto copy =
                holding.empty() ? fs::path(folder.string() + "-moved") / "copy.json" : folder / "copy.json";
            if (holding.empty() && fs::exists(copy))
                return failed(copy.string() + " was written into a folder no longer at its path");
            if (!holding.empty() &&
                (!fs::exists(copy) || markOf(ConfigurationDocument::decode(readFile(copy))) != holding))
                return failed(copy.string() + " does not hold “" + holding + "”");
        }
        if (!shareOpen)
            return true;
        if (storage_->directory() != dir_)
            return failed("the folder in use is " + storage_->directory().string() + ", not " +
                          dir_.string());
        if (const auto holding = editor_.holding(chosen_); ready_ && fileMark(dir_) != holding)
            return failed("the file holds “" + fileMark(dir_) + "” where “" + holding + "” belongs");
        if (const auto line = storage_->fileWork().value_or("");
            line.find("正在") != std::string::npos || line.find("没有响应") != std::string::npos)
            return failed("the card says “" + line + "” with nothing under way");
        return true;
    }

    std::string newestUnsaved() const {
        const auto kept = backupsNamed("unsaved-");
        if (kept.empty())
            return "<none>";
        return markOf(ConfigurationDocument::decode(
            readFile(*std::max_element(kept.begin(), kept.end(), [](const fs::path &a, const fs::path &b) {
                return fs::last_write_time(a) < fs::last_write_time(b);
            }))));
    }

    // An import may wait for the folder's line (whether the folder in use holds only a placeholder,
    // the file replaced), which may wait on the share.
    bool isImport(std::size_t task) const {
        return std::find(imports_.begin(), imports_.end(), task) != imports_.end();
    }
    bool isMove(std::size_t task) const {
        return std::any_of(moves_.begin(), moves_.end(), [&](const Move &move) { return move.task == task; });
    }
    bool allDone() const {
        return std::all_of(tasks_.begin(), tasks_.end(), [](const auto &task) { return task.isReady(); });
    }

    bool failed(const std::string &why) {
        std::string steps;
        for (const auto &line : log_)
            steps += "\n  " + line;
        ADD_FAILURE() << why << "\nseed " << seed_ << ", " << step_ + 1
                      << " acts; replay: STORE_MODEL_SEED=" << seed_ << " STORE_MODEL_STEPS=" << step_ + 1
                      << " " << fs::read_symlink("/proc/self/exe").string()
                      << " --gtest_filter=Sequences/ConfigurationStoreModel.*/0\nsteps:" << steps;
        failures_ = true;
        return false;
    }
    void note(const std::string &what) { log_.push_back(std::to_string(step_) + ": " + what); }

public:
    bool failures_ = false;

private:
    GatedCoordination gate_{coordination_};
    PersonsAlerts alerts_;
    PersonsPanels panels_;
    const TestSupport::TemporaryFolder outside_;
    std::unique_ptr<Tavrin::ConfigurationStorage> storage_;
    std::vector<QCoro::Task<>> tasks_;
    std::vector<Move> moves_;
    std::vector<Transfer> transfers_;
    std::vector<std::size_t> imports_;
    std::vector<std::pair<fs::path, std::string>> exports_;
    fs::path dir_ = local();
    std::string chosen_, models_;
    bool ready_ = false, starting_ = false, reloading_ = false, superseded_ = false;
    bool shareHeld_ = false, failedSince_ = false, startFails_ = false, unloadedImport_ = false;
    OutsideEdits editor_;
    std::set<std::string> applied_; // every document put in force
    // The storage watches its file from the start in this sequence; it watches the folder in use now.
    bool monitors_ = false, monitoring_ = false;
    int rereads_ = 0;
    std::mt19937 random_;
    std::vector<std::string> log_;
    unsigned seed_ = 0;
    int steps_ = 0, step_ = 0;
};

} // namespace ConfigurationStoreModelTests
