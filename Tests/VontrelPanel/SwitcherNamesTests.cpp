#include "VontrelCore/Panel/SwitcherNames.h"

#include "Support/WaitFor.h"

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A name is drawn by the worker only, once for each scale however often it is asked for; until
// then a tile gets no image, and once a batch is done the view hears it on its own thread.
TEST(SwitcherNames, ANameIsDrawnOnceAScaleByTheWorkerAndTheViewHearsOfIt) {
    std::vector<std::function<void()>> held;
    VontrelCore::SwitcherNames names(QApplication::font(), 102,
                                     [&](std::function<void()> work) { held.push_back(std::move(work)); });
    int drawn = 0;
    names.onDrawn([&] { ++drawn; });

    names.prepare({"微信", "Safari"}, 1);
    EXPECT_TRUE(names.image("微信", 1).isNull());
    names.prepare({"微信"}, 1);
    EXPECT_TRUE(names.image("微信", 2).isNull()); // another display's scale is drawn apart
    ASSERT_EQ(held.size(), 2u);

    for (auto &work : held)
        work();
    ASSERT_TRUE(TestSupport::waitFor([&] { return drawn == 2; }));
    for (const double scale : {1.0, 2.0}) {
        const QImage image = names.image("微信", scale);
        ASSERT_FALSE(image.isNull()) << scale;
        EXPECT_EQ(image.width(), static_cast<int>(102 * scale));
        EXPECT_EQ(image.devicePixelRatio(), scale);
    }
    EXPECT_TRUE(names.knows("Safari", 1));
    EXPECT_FALSE(names.knows("Safari", 2));
    EXPECT_EQ(held.size(), 2u) << "nothing drawn is asked for again";
}

// The names of this process's threads, as the system shows them.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR *tasks = ::opendir("/proc/self/task");
    while (tasks)
        if (const dirent *task = ::readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        } else {
            ::closedir(tasks);
            break;
        }
    return names;
}

// By default every batch, at start and at each launch, is drawn by one thread of the names' own:
// Qt's font lock is shared with the main thread, and threads of a pool would each load the fonts
// again under it while the main thread waits to lay out its own text.
TEST(SwitcherNames, EveryBatchIsDrawnByOneThreadOfItsOwn) {
    const int poolBefore = QThreadPool::globalInstance()->activeThreadCount();
    {
        VontrelCore::SwitcherNames names(QApplication::font(), 102);
        int drawn = 0;
        names.onDrawn([&] { ++drawn; });
        for (int batch = 0; batch < 6; ++batch) {
            names.prepare({"应用 " + std::to_string(batch), "App " + std::to_string(batch)}, 1);
            ASSERT_TRUE(TestSupport::waitFor([&] { return drawn == batch + 1; }));
        }
        EXPECT_TRUE(names.knows("应用 5", 1));
        const auto threads = threadNames();
        EXPECT_EQ(std::count(threads.begin(), threads.end(), "switcher names"), 1);
        EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), poolBefore);
    }
    const auto threads = threadNames();
    EXPECT_EQ(std::count(threads.begin(), threads.end(), "switcher names"), 0) << "its thread ends with it";
}

} // namespace
