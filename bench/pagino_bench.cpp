// PAGINO's drawing speed on the virtual PC, without the key waits:
// - DecodeAndDraw: a large log (1,000 pages of dense colour and mosaic) through decode_byte
//   and render_update into video memory, in each display mode; figures in bytes per second.
// - PageFlip: what one move to a page costs: rewind and seek the log file, clear the page
//   store, the form feed (which brings the blank frame back) and one 1 KB page decoded and
//   drawn byte by byte, read from the file as the replay reads it.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "bench/dense_log.h"
#include "console/screen.h"
#include "display/renderer.h"
#include "pc/virtual/vpc.h"
#include "videotex/decoder.h"
#include "videotex/page_store.h"

namespace {

// The screen as the replay sets it up for a display mode, on a colour PC.
void open_display(int16_t mode)
{
    VpcMachine machine;
    vpc_boot(machine);
    screen_open();
    set_display_mode(mode);
    clear_page();
}

void close_display()
{
    display_shutdown();
    screen_close();
}

void BM_DecodeAndDraw(benchmark::State &state)
{
    static const std::string log = large_log(1000);
    const int16_t mode = (int16_t)state.range(0);
    open_display(mode);
    PageUpdate update{};
    int64_t cells = 0;
    const uint64_t calls_before = vpc_stats().machine_calls;
    for (auto _ : state) {
        for (char c : log) {
            decode_byte((uint8_t)c, update);
            render_update(update);
            if (update.count > 0) cells += update.count;
        }
        benchmark::DoNotOptimize(update);
    }
    const double bytes = (double)state.iterations() * (double)log.size();
    state.SetBytesProcessed((int64_t)bytes);
    state.counters["log_bytes"] = (double)log.size();
    state.counters["cells_per_byte"] = (double)cells / bytes;
    state.counters["machine_calls_per_byte"] = (double)(vpc_stats().machine_calls - calls_before) / bytes;
    state.counters["writes_outside"] = (double)vpc_stats().video_writes_outside;
    close_display();
}
BENCHMARK(BM_DecodeAndDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PageFlip(benchmark::State &state)
{
    // Three pages of about 1 KB behind a header; the flip shows the middle one.
    std::string page = dense_page(3).substr(1);
    page.resize(1024, 'x');
    const std::string log = "kop\r\n\x0c" + dense_page(1).substr(1) + "\x0c" + page + "\x0c" + dense_page(5).substr(1);
    const long page_start = (long)(log.find('\x0c', log.find('\x0c') + 1) + 1);

    char path[] = "/tmp/pagino_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, log.data(), log.size()) != (ssize_t)log.size()) {
        state.SkipWithError("cannot write the log file");
        return;
    }
    close(fd);
    FILE *file = fopen(path, "rb");
    open_display((int16_t)state.range(0));
    PageUpdate update{};
    long bytes = 0;
    for (auto _ : state) {
        rewind(file);
        fseek(file, page_start, SEEK_SET);
        clear_page();
        decode_byte(0x0C, update);
        render_update(update);
        for (;;) {
            int c = fgetc(file);
            if (c == EOF || is_page_break((int16_t)c)) break;
            decode_byte((int16_t)c, update);
            render_update(update);
            ++bytes;
        }
    }
    state.counters["page_bytes"] = (double)bytes / (double)state.iterations();
    state.counters["writes_outside"] = (double)vpc_stats().video_writes_outside;
    close_display();
    fclose(file);
    unlink(path);
}
BENCHMARK(BM_PageFlip)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
