/*
 * Checks the parallel reading and writing helpers against their one-thread results.
 * lines_one_by_one gives the reference lines from line_reader; lines_in_pieces reads the same text
 * in runs from next_lines, splits each run with split_at_line_ends and walks each piece with a
 * line_cursor, and both must agree for every setting. run_parts is checked for which failure it
 * passes on, and write_in_order for writing items from 0 upwards in order and stopping at the
 * first failing one.
 */
#include "common/error.hpp"
#include "common/line_reader.hpp"
#include "common/parallel.hpp"
#include "test_support.hpp"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Comparing the ended flag catches a last line without a line end being confused with one that has
// it.
struct cut_line {
    std::string text;
    bool ended;
    bool operator==(const cut_line&) const = default;
};

std::vector<cut_line> lines_one_by_one(const std::string& text)
{
    std::istringstream in(text);
    line_reader reader(in);
    std::vector<cut_line> lines;
    std::string_view line;
    // The view points into the reader's data, so it is copied into a string before the next call.
    while (reader.next(line))
        lines.push_back({std::string(line), reader.last_line_ended()});
    return lines;
}

// The loader's way: runs of whole lines, cut into pieces, each piece read on its own.
std::vector<cut_line> lines_in_pieces(const std::string& text, std::size_t at_least, std::size_t pieces)
{
    std::istringstream in(text);
    line_reader reader(in);
    std::vector<cut_line> lines;
    std::string_view run;
    while (reader.next_lines(run, at_least)) {
        // Each run is split again into up to `pieces` parts at line ends, and every part must
        // yield whole lines on its own.
        for (const std::string_view piece : split_at_line_ends(run, pieces)) {
            line_cursor cursor(piece);
            std::string_view line;
            while (cursor.next(line))
                lines.push_back({std::string(line), cursor.last_line_ended()});
        }
    }
    return lines;
}

} // namespace

TEST(parallel_lines, runs_cut_into_pieces_give_the_lines_the_reader_gives_one_by_one)
{
    // The reader takes the stream in chunks of 256 KiB: a CR as the last byte
    // of the first chunk may be a lone CR or the start of a CR LF.
    const std::string long_line(std::size_t{1} << 18, 'x');
    // long_line.substr(1) has 262143 bytes, so the CR after it is byte 262144, the last of the
    // first 256 KiB chunk: in the eighth text an LF follows in the next chunk, in the ninth the CR
    // stands alone.
    const std::vector<std::string> texts = {
        "a\nbb\nccc\n",
        "a\r\nbb\r\n\r\nccc",
        "a\rbb\r\rccc\r",
        "mixed\r\nends\rhere\n\nand\r",
        "\n\n\r\n\r",
        "no line end at all",
        "",
        long_line.substr(1) + "\r\nnext\r\n" + long_line + "\rlast",
        long_line.substr(1) + "\rlone CR at the chunk's end\n",
    };
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const auto want = lines_one_by_one(texts[t]);
        // The largest at_least, 1 MiB, is more than any of these texts holds, while 1 asks for as
        // little as possible.
        for (const std::size_t at_least : {1, 2, 5, 64, 1 << 20})
            for (const std::size_t pieces : {1, 2, 3, 7})
                EXPECT_EQ(lines_in_pieces(texts[t], at_least, pieces), want)
                    << "text " << t << ", at least " << at_least << ", " << pieces << " pieces";
    }
}

TEST(parallel_lines, pieces_are_about_even_and_end_at_line_ends)
{
    const std::string text = "0123456789\n0123456789\r\n0123456789\r0123456789\n";
    // The 45 bytes split four ways give shares of about 11, and each piece stops at a line end, so
    // the four lines come out one per piece with the CR LF kept together.
    const auto pieces = split_at_line_ends(text, 4);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "0123456789\n");
    EXPECT_EQ(pieces[1], "0123456789\r\n");
    EXPECT_EQ(pieces[2], "0123456789\r");
    EXPECT_EQ(pieces[3], "0123456789\n");
    // A line longer than a share makes fewer pieces, never a cut inside a line.
    EXPECT_EQ(split_at_line_ends("one long line\nx\n", 8),
              (std::vector<std::string_view>{"one long line\n", "x\n"}));
}

TEST(parallel_parts, the_first_parts_failure_passes_on_whichever_failed_first)
{
    std::atomic<bool> later_failed{false};
    const std::string message = error_of([&] {
        run_parts(4, 2, [&](std::size_t k) {
            if (k == 3) {
                later_failed = true;
                throw error("part 3");
            }
            // Part 1 waits until part 3 has thrown, so part 3 fails first in time; the message
            // must still be part 1's.
            if (k == 1) {
                while (!later_failed)
                    std::this_thread::yield();
                throw error("part 1");
            }
        });
    });
    EXPECT_EQ(message, "part 1");
}

TEST(parallel_parts, write_in_order_gives_the_bytes_of_one_thread_and_stops_at_the_first_failure)
{
    const auto item = [](std::size_t i) {
        return "item " + std::to_string(i) + std::string(i % 5, '.') + "\n";
    };
    constexpr std::size_t count = 23;
    // Two item indexes that throw; a value equal to count means that item never comes.
    struct failing {
        std::size_t first; // no failure when past the count
        std::size_t second;
    };
    // No failure, a failure at item 0, two failures of which only item 9 may count, and a failure
    // at the last item.
    for (const failing f : {failing{count, count}, failing{0, count}, failing{9, 17}, failing{22, count}}) {
        for (const std::size_t threads : {1, 2, 3, 8}) {
            for (const std::size_t grain : {1, 2, 5, 100}) {
                std::ostringstream out;
                std::vector<std::size_t> written;
                const std::string message = error_of([&] {
                    write_in_order(
                        out, count, threads, grain,
                        [&](std::string& text, std::size_t i) {
                            // "half of it" is added before a possible throw and cut off after, so
                            // a failed item's partial text must never reach the stream.
                            text += "half of it";
                            if (i == f.first || i == f.second)
                                throw error("item " + std::to_string(i) + " failed");
                            text.resize(text.size() - 10);
                            text += item(i);
                        },
                        [&](std::size_t i) { written.push_back(i); });
                });
                // The items written are those before the first failure: for {9, 17} items 0 to 8
                // are written and the message is "item 9 failed", though item 17 throws as well.
                const std::size_t good = std::min(f.first, count);
                const std::string where =
                    std::to_string(threads) + " threads, grain " + std::to_string(grain);
                std::string want;
                for (std::size_t i = 0; i < good; ++i)
                    want += item(i);
                EXPECT_EQ(out.str(), want) << where;
                EXPECT_EQ(message, good == count ? "" : "item " + std::to_string(good) + " failed") << where;
                ASSERT_EQ(written.size(), good) << where;
                for (std::size_t i = 0; i < good; ++i)
                    EXPECT_EQ(written[i], i) << where;
            }
        }
    }
}

TEST(parallel_parts, write_in_order_makes_nothing_more_once_the_stream_has_failed)
{
    std::ostringstream out;
    // The stream has failed before anything is made, so only the work already handed out may run.
    out.setstate(std::ios::badbit);
    // Atomic because the threads make items at the same time.
    std::atomic<std::size_t> made{0};
    write_in_order(
        out, 1000, 2, 10,
        [&](std::string& text, std::size_t) {
            ++made;
            text += "x\n";
        },
        [](std::size_t) {});
    // One round: its parts of ten items each, for each of the two threads.
    EXPECT_EQ(made, 2 * parts_per_thread * 10);
}
