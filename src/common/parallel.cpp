/*
 * Runs numbered parts on threads started and joined within one call. The threads share an atomic
 * counter that hands out the next untaken part, and each part's exception is kept in a slot of its
 * own index.
 */
#include "common/parallel.hpp"

#include <atomic>
#include <system_error>
#include <thread>

namespace vantrel {

std::size_t machine_threads()
{
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

void run_parts(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& part)
{
    std::vector<std::exception_ptr> failures(parts);
    std::atomic<std::size_t> next{0};
    const auto work = [&]() noexcept {
        // next++ gives each index to one thread only; a thread stops once it draws past parts.
        for (std::size_t k = next++; k < parts; k = next++) {
            try {
                part(k);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::min(threads, parts));
    for (std::size_t t = 1; t < threads && t < parts; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // out of threads (a process limit): those there do every part
        }
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    // Rethrown after every join, lowest failed index first.
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace vantrel
