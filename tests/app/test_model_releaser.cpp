/*
 * Checks that ModelReleaser::release hands objects over to be destroyed away from the caller and
 * that drain waits until that is done. Recorder logs its number and the destroying thread under a
 * mutex. The test releases three objects over two calls plus an empty pointer, drains, and checks
 * that each object was destroyed once, in call order, on another thread.
 */
#include "app/model_releaser.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using app::ModelReleaser;

// Records, as it is destroyed, its number and the thread that destroyed it.
class Recorder {
public:
    struct Log {
        std::mutex guard;
        std::vector<std::pair<int, std::thread::id>> destroyed;
    };

    Recorder(Log& log, int number) : m_log(&log), m_number(number) {}
    // Moving clears the source's log pointer, so only the last owner records, and moved-from
    // temporaries destroyed on the caller's thread log nothing.
    Recorder(Recorder&& other) noexcept : m_log(std::exchange(other.m_log, nullptr)), m_number(other.m_number) {}
    Recorder& operator=(Recorder&&) = delete;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder()
    {
        if (!m_log)
            return;
        const std::lock_guard<std::mutex> lock(m_log->guard);
        m_log->destroyed.emplace_back(m_number, std::this_thread::get_id());
    }

private:
    Recorder::Log* m_log;
    int m_number;
};

TEST(ModelReleaser, WhatIsHandedOverIsDestroyedOnceInOrderAwayFromTheCaller)
{
    Recorder::Log log;
    ModelReleaser::release(Recorder(log, 1), std::make_unique<Recorder>(log, 2));
    ModelReleaser::release(Recorder(log, 3));
    ModelReleaser::release(std::unique_ptr<Recorder>());
    ModelReleaser::drain();

    ASSERT_EQ(log.destroyed.size(), 3u) << "each object once, none left behind";
    EXPECT_EQ(log.destroyed[0].first + log.destroyed[1].first, 1 + 2) << "the two handed over together go first";
    EXPECT_EQ(log.destroyed[2].first, 3);
    for (const auto& [number, thread] : log.destroyed)
        EXPECT_NE(thread, std::this_thread::get_id()) << number << ": the caller does not wait for it";
}

} // namespace
