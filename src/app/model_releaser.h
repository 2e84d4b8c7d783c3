#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Giving a model's memory back to the system (the interchange's bytes and the model's arena, a
// hundred megabytes and more) takes the kernel a good part of a conversion's time, page by page.
// Nobody needs to wait for it: a model that is replaced or closed is destroyed on a thread of its
// own while the window goes on.
namespace app {

class ModelReleaser {
public:
    // Takes objects (moved in) and destroys them on the releasing thread, in the order handed over;
    // here and now when no thread can be had. When even the hand-over fails, nothing is moved and
    // the caller's objects go as they would have.
    template <typename... Objects>
    static void release(Objects&&... objects) noexcept
    {
        static_assert((!std::is_lvalue_reference_v<Objects> && ...), "objects are moved in");
        std::unique_ptr<Retired> retired;
        try {
            retired = std::make_unique<Held<Objects...>>(std::move(objects)...);
        } catch (...) {
            return;
        }
        hand(std::move(retired));
    }

    // Waits until everything handed over so far is destroyed.
    static void drain() noexcept;

    // Whatever is handed over, destroyed through its virtual destructor.
    struct Retired {
        Retired() = default;
        virtual ~Retired() = default;
        Retired(const Retired&) = delete;
        Retired& operator=(const Retired&) = delete;
    };

private:
    template <typename... Objects>
    struct Held final : Retired {
        explicit Held(Objects&&... objects) : held(std::move(objects)...) {}
        std::tuple<Objects...> held;
    };

    static void hand(std::unique_ptr<Retired> retired) noexcept;
};

} // namespace app
