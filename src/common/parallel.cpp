#include "common/parallel.hpp"

#include <system_error>
#include <thread>

namespace vantrel {

std::size_t machine_threads()
{
    return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& part)
{
    std::vector<std::exception_ptr> failures(parts);
    const auto run = [&](std::size_t k) noexcept {
        try {
            part(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> unstarted;
    threads.reserve(parts);
    unstarted.reserve(parts);
    for (std::size_t k = 1; k < parts; ++k) {
        try {
            threads.emplace_back(run, k);
        } catch (const std::system_error&) {
            // Out of threads (a process limit): the part is still done, here.
            unstarted.push_back(k);
        }
    }
    if (parts > 0)
        run(0);
    for (const std::size_t k : unstarted)
        run(k);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace vantrel
