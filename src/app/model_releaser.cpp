#include "app/model_releaser.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace app {

namespace {

using Retired = std::unique_ptr<ModelReleaser::Retired>;

// One thread for the process, started at the first hand-over. The process's end waits until
// everything handed to it is destroyed: nothing is left behind at exit.
class Releaser {
public:
    Releaser() = default;
    ~Releaser()
    {
        {
            const std::lock_guard<std::mutex> lock(m_guard);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;

    static Releaser& instance()
    {
        static Releaser releaser;
        return releaser;
    }

    void hand(Retired retired)
    {
        std::unique_lock<std::mutex> lock(m_guard);
        if (!m_thread.joinable() && !start()) {
            lock.unlock();
            retired.reset();
            return;
        }
        m_queue.push_back(std::move(retired));
        ++m_handed;
        lock.unlock();
        m_wake.notify_all();
    }

    void drain()
    {
        std::unique_lock<std::mutex> lock(m_guard);
        m_wake.wait(lock, [this] { return m_released == m_handed; });
    }

private:
    // Called with the guard held; false when the system gives no thread.
    bool start()
    {
        try {
            m_thread = std::thread([this] { run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_guard);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left
            Retired retired = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            retired.reset();
            lock.lock();
            ++m_released;
            m_wake.notify_all();
        }
    }

    std::mutex m_guard;
    std::condition_variable m_wake;
    std::deque<Retired> m_queue;
    std::thread m_thread;
    bool m_stopping = false;
    std::uint64_t m_handed = 0;
    std::uint64_t m_released = 0;
};

} // namespace

void ModelReleaser::hand(std::unique_ptr<Retired> retired) noexcept
{
    try {
        Releaser::instance().hand(std::move(retired));
    } catch (...) {
        // The queue could not take it (no memory): it is destroyed here as it leaves.
    }
}

void ModelReleaser::drain() noexcept
{
    Releaser::instance().drain();
}

} // namespace app
