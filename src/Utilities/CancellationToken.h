#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>

// A shared cancellation flag with callbacks. Copies share one state, so a copy handed to a worker
// sees the cancellation made through any other copy, from any thread.
//
// cancel() runs the registered callbacks on the cancelling thread, which is often the GUI thread:
// callbacks must only signal (write an eventfd, set a flag) and never block.
class CancellationToken {
public:
    // Keeps a callback registered while it lives. Destroying it unregisters the callback; when the
    // callback is running on another thread at that moment, the destructor waits for it to return,
    // so whatever the callback touches may be released right after.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&) noexcept = default;
        Registration &operator=(Registration &&) noexcept = default;
        ~Registration() = default;

    private:
        friend class CancellationToken;
        using Callback = std::stop_callback<std::function<void()>>;
        explicit Registration(std::unique_ptr<Callback> callback) : m_callback(std::move(callback)) {}
        std::unique_ptr<Callback> m_callback;
    };

    // Why the work was cancelled, for the text the user reads afterwards.
    enum class Reason { requested, shutdown };

    CancellationToken() = default;

    // Sets the flag and runs every registered callback once, on this thread. Later calls do nothing
    // (their reason included).
    void cancel(Reason reason = Reason::requested) const;
    bool isCancelled() const;
    // The reason of the first cancel(); `requested` while not cancelled.
    Reason reason() const;

    // Registers a callback for the cancellation. When the token is already cancelled, the callback
    // runs at once, on this thread, before this returns.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    // stop_source is the atomic flag plus callback list this needs; mutable because cancelling
    // a shared state does not change which state a handle refers to.
    mutable std::stop_source m_source;
    // Shared like the flag. Set before the flag, by the first cancel() only, so that whoever sees the
    // flag reads the reason that came with it.
    std::shared_ptr<std::atomic<int>> m_reason = std::make_shared<std::atomic<int>>(unset);
    static constexpr int unset = -1;
};
