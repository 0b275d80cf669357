#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Work shared among threads for the length of one call: the threads are
// started for a round of work and joined at its end, so no thread outlives
// the load or the write that made it.
namespace vantrel {

// The threads a command uses unless told otherwise: the machine's cores (1
// when the system does not say).
std::size_t machine_threads();

// How a data set's loads and writes share their work: at most `threads`
// threads (1: the calling thread alone), the work cut into parts of
// `load_bytes` of a file or `write_records` records, so that small work stays
// on one thread. Tests make the parts small to split small files everywhere.
struct work_sharing {
    std::size_t threads = 1;
    std::size_t load_bytes = std::size_t{1} << 18;
    std::size_t write_records = 128;
};

// The parts a round of work holds for each thread: a thread the system holds
// back (the machine is shared) costs the round only its part in hand, the
// others take the rest.
inline constexpr std::size_t parts_per_thread = 8;

// Runs part(0) to part(parts - 1) on up to `threads` threads, the calling
// thread one of them, and returns when all have ended. Each thread takes the
// next part not yet taken; when no more threads can be started, those there
// are take all the parts. When parts fail, the exception of the first of them
// (in their order) passes on.
void run_parts(std::size_t parts, std::size_t threads, const std::function<void(std::size_t)>& part);

// The parts `amount` of work makes at `grain` a part: at least one, at most a
// round's worth for `threads` threads.
inline std::size_t parts_for(std::size_t amount, std::size_t grain, std::size_t threads)
{
    const std::size_t per = std::max<std::size_t>(grain, 1);
    return std::clamp<std::size_t>((amount + per - 1) / per, 1,
                                   std::max<std::size_t>(threads, 1) * parts_per_thread);
}

// A part's output on cache lines of its own: threads appending to buffers
// side by side would make each other slower than one thread alone.
struct alignas(64) part_text {
    std::string text;
    std::size_t done = 0; // items whose text is complete
    std::exception_ptr failure;
};

// Writes the text of items [0, count) to `out` in their order. `append(text,
// i)` adds item i's text; up to `threads` threads make it at once, in parts of
// `grain` consecutive items, each part into a buffer of its own, and the
// buffers are written in order, so the bytes are those of one thread making
// them all. When an item fails, the text of the items before it is written
// and its exception passes on. Once the stream has failed nothing more is made
// (the caller reports it). `written(i)` hears of each item whose text was
// handed to the stream, on the calling thread.
template <class Append, class Written>
void write_in_order(std::ostream& out, std::size_t count, std::size_t threads, std::size_t grain,
                    const Append& append, const Written& written)
{
    grain = std::max<std::size_t>(grain, 1);
    std::vector<part_text> parts(parts_for(count, grain, threads));
    for (std::size_t base = 0; base < count;) {
        const std::size_t used = parts_for(count - base, grain, threads);
        run_parts(used, threads, [&](std::size_t k) {
            part_text& p = parts[k];
            p.text.clear();
            p.done = 0;
            p.failure = nullptr;
            const std::size_t first = base + k * grain;
            const std::size_t last = std::min(first + grain, count);
            for (std::size_t i = first; i < last; ++i) {
                const std::size_t mark = p.text.size();
                try {
                    append(p.text, i);
                } catch (...) {
                    p.text.resize(mark);
                    p.failure = std::current_exception();
                    return;
                }
                ++p.done;
            }
        });
        for (std::size_t k = 0; k < used; ++k) {
            const part_text& p = parts[k];
            out.write(p.text.data(), static_cast<std::streamsize>(p.text.size()));
            if (!out)
                return;
            for (std::size_t j = 0; j < p.done; ++j)
                written(base + k * grain + j);
            if (p.failure)
                std::rethrow_exception(p.failure);
        }
        base += used * grain;
    }
}

template <class Append>
void write_in_order(std::ostream& out, std::size_t count, const work_sharing& sharing, const Append& append)
{
    write_in_order(out, count, sharing.threads, sharing.write_records, append, [](std::size_t) {});
}

} // namespace vantrel
