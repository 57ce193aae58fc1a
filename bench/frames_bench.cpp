// What `pagino --frames REC.t42 --log OUT` costs against a bare table-driven reader of the
// same packets that writes the same log: a broadcast-like recording (8 magazines, 1,062
// pages and subpages) of each size asked for (MB, default 10 and 100), each program run
// as a process of its own, its wall time (best of three) and peak memory side by side.
//   frames_bench [MB...]        e.g. frames_bench 10 100 1000
//   frames_bench --bare IN OUT  the bare reader alone (what the bench runs)
//   frames_bench --write OUT MB  a recording alone, to try by hand
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// --- the bare reader: nothing but tables, a page per magazine, and the log's bytes ---

const uint8_t CODES[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F, 0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
// The value 0 to 15 that a byte stands for, or -1 when it is more than one bit away from every
// code.
int8_t hamming[256];
// The seven-bit character of a byte with odd parity; a byte with even parity reads as a space.
uint8_t character[256];

// Has to run before either table is used. The codes differ from each other in at least four bits,
// so a byte with one wrong bit is near a single code: 0x15 and 0x14 both give 0, while 0x16, two
// bits from its nearest codes, gives -1.
void make_tables()
{
    for (int b = 0; b < 256; ++b) {
        hamming[b] = -1;
        for (int v = 0; v < 16; ++v) {
            const int d = __builtin_popcount((unsigned)(b ^ CODES[v]));
            if (d == 0) {
                hamming[b] = (int8_t)v;
                break;
            }
            if (d == 1) hamming[b] = (int8_t)v;
        }
        // 0xC1 has three bits set and gives 0x41, 'A'; 0x41 itself has two and becomes a space.
        character[b] = __builtin_popcount((unsigned)b) % 2 == 1 ? (uint8_t)(b & 0x7F) : 0x20;
    }
}

struct BarePage {
    uint8_t cells[25 * 40];
};

// Keeps one screen for each magazine, page and subcode, in the order they first appear, and writes
// the log only after the last packet. A page sent several times is therefore in the log once, as
// it last stood.
int bare_reader(const char *in, const char *out)
{
    make_tables();
    const int fd = open(in, O_RDONLY);
    if (fd < 0) return 1;
    std::vector<BarePage> pages;
    std::unordered_map<uint32_t, int32_t> index;   // magazine, page, subcode to the page
    // The place in pages that each magazine is now filling, or -1 for none. Magazines run from 1
    // to 8, so entry 0 is not used.
    int32_t current[9];
    for (int32_t &c : current) c = -1;
    std::vector<uint8_t> block(1 << 20);
    size_t held = 0;
    ssize_t n;
    while ((n = read(fd, block.data() + held, block.size() - held)) > 0) {
        // Only whole packets of 42 bytes are handled. A full block of 1,048,576 bytes holds 24,966
        // of them and 4 bytes over, which move to the front for the next read to complete.
        const size_t have = held + (size_t)n, whole = have / 42 * 42;
        for (size_t at = 0; at < whole; at += 42) {
            const uint8_t *p = block.data() + at;
            const int low = hamming[p[0]], high = hamming[p[1]];
            // -1 has every bit set, so the OR is negative as soon as either byte is unreadable.
            if ((low | high) < 0) continue;
            // Three bits of magazine, where 0 means 8, then five bits of row: low 9 and high 2
            // give magazine 1, row 5.
            const int magazine = (low & 7) == 0 ? 8 : low & 7, row = low >> 3 | high << 1;
            if (row == 0) {
                // Closed before the header is checked, so that the rows after a damaged or skipped
                // header are dropped and do not land on the magazine's previous page.
                current[magazine] = -1;
                int d[6];
                bool good = true;
                for (int i = 0; i < 6; ++i) good = good && (d[i] = hamming[p[2 + i]]) >= 0;
                if (!good || hamming[p[8]] < 0 || hamming[p[9]] < 0) continue;
                if (d[1] > 9 || d[0] > 9) continue;
                // The top bit of d[3] is no part of the subcode; it is the erase flag tested
                // below. The result stays under 14 bits, which is why the key shifts the page
                // number by 14.
                const int subcode = d[2] | (d[3] & 7) << 4 | d[4] << 8 | (d[5] & 3) << 12;
                // emplace adds an entry only for a new key, and pages.size() is then the index the
                // new page is about to get. An index stays good when the vector grows and moves
                // its pages; a pointer would not.
                const auto found = index.emplace((uint32_t)((magazine << 8 | d[1] << 4 | d[0]) << 14 | subcode), (int32_t)pages.size());
                const int32_t slot = found.first->second;
                if (found.second) {
                    pages.emplace_back();
                    memset(pages.back().cells, ' ', sizeof pages.back().cells);
                } else if (d[3] & 8) {
                    // Without the erase flag, rows that are not sent again keep their earlier
                    // text.
                    memset(pages[(size_t)slot].cells, ' ', sizeof pages[(size_t)slot].cells);
                }
                current[magazine] = slot;
                // The first eight cells of the top row stay blank, since those bytes of a header
                // packet carry the page number, subcode and flags.
                for (int c = 8; c < 40; ++c) pages[(size_t)slot].cells[c] = character[p[2 + c]];
            } else if (row < 25 && current[magazine] >= 0) {
                uint8_t *cells = pages[(size_t)current[magazine]].cells + row * 40;
                for (int c = 0; c < 40; ++c) cells[c] = character[p[2 + c]];
            }
        }
        held = have - whole;
        memmove(block.data(), block.data() + whole, held);
    }
    close(fd);
    FILE *f = fopen(out, "wb");
    if (f == nullptr) return 1;
    for (const BarePage &page : pages) {
        fputc('\x0C', f);
        // Row 24 is stored but not written: the log takes rows 0 to 23, 960 cells without line
        // ends.
        for (int i = 0; i < 24 * 40; ++i) {
            const uint8_t c = page.cells[i] & 0x7F;
            if (c < 0x20) {
                // A control code becomes an escape and a letter: 1 is written as ESC A.
                fputc('\x1B', f);
                fputc(c + 0x40, f);
            } else {
                fputc(c, f);
            }
        }
    }
    return fclose(f) == 0 ? 0 : 1;
}

// --- the recording ---

uint8_t odd(uint8_t c) { return (uint8_t)(c | (__builtin_popcount(c) % 2 == 0 ? 0x80 : 0)); }

// 1,062 pages and subpages: 100 pages a magazine, and 33 or 32 of them with a second
// subpage.
// Each magazine sends its pages in turn, its packets interleaved with the other
// magazines', a page at a time, as a broadcast does.
void write_recording(const std::string &path, uint64_t bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) exit(1);
    std::vector<uint8_t> buffer;
    buffer.reserve(1 << 20);
    uint64_t written = 0, turn = 0;
    int next_page[9] = {0};
    while (written < bytes) {
        for (int magazine = 1; magazine <= 8 && written < bytes; ++magazine, ++turn) {
            // Six magazines go round 133 entries and two go round 132: 798 + 264 = 1,062.
            const int k = next_page[magazine]++ % (magazine <= 6 ? 133 : 132);
            // Entries from 100 on are second subpages of every third page: 100 is page 0, 101 is
            // page 3, 132 is page 96.
            const int page = k < 100 ? k : (k - 100) * 3, subcode = k < 100 ? 0 : 1;
            const int units = page % 10, tens = page / 10 % 10;
            uint8_t p[42];
            for (int row = 0; row < 25 && written < bytes; ++row) {
                // The reverse of the reader's split: row 5 of magazine 1 gives the values 9 and 2.
                p[0] = CODES[(magazine & 7) | (row & 1) << 3];
                p[1] = CODES[row >> 1];
                if (row == 0) {
                    // The flags are all zero, so the erase bit is never sent and a repeated page
                    // is overwritten row by row.
                    const int nibbles[8] = {units, tens, subcode & 15, 0, 0, 0, 0, 0};
                    for (int i = 0; i < 8; ++i) p[2 + i] = CODES[nibbles[i]];
                    char text[33];
                    snprintf(text, sizeof text, "KZ %d%d%d  tijd %06llu           ", magazine, tens, units, (unsigned long long)(turn % 1000000));
                    for (int c = 0; c < 32; ++c) p[10 + c] = odd((uint8_t)text[c]);
                } else {
                    for (int c = 0; c < 40; ++c) {
                        uint8_t v = (uint8_t)(0x20 + (row * 7 + c * 3 + page + (int)(turn % 7)) % 95);
                        if (c == 0) v = (uint8_t)(1 + row % 7);   // a colour code each row
                        p[2 + c] = odd(v);
                    }
                }
                buffer.insert(buffer.end(), p, p + 42);
                written += 42;
                // Written out while one more packet still fits, so the buffer never outgrows the
                // space reserved.
                if (buffer.size() >= (1 << 20) - 42) {
                    fwrite(buffer.data(), 1, buffer.size(), f);
                    buffer.clear();
                }
            }
        }
    }
    fwrite(buffer.data(), 1, buffer.size(), f);
    fclose(f);
}

// --- running and measuring ---

struct Measured {
    // Higher than a real run takes, so that the first attempt replaces it.
    double seconds = 1e9;
    double peak_mib = 0;
    int status = -1;
};

// The first argument must be a path, as execv does not search PATH, and the last must be the
// output file, which is deleted after each attempt.
Measured run(const std::vector<std::string> &args)
{
    Measured best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            std::vector<char *> argv;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // _exit leaves the stdio buffers copied from the parent unwritten; a plain exit could
            // print the table's text twice.
            _exit(127);
        }
        int status = 0;
        struct rusage usage;
        // wait4 gives the usage of this one child, where getrusage would mix all children so far.
        wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best.seconds) best.seconds = seconds;
        // Linux gives ru_maxrss in KiB.
        best.peak_mib = (double)usage.ru_maxrss / 1024.0;
        best.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        unlink(args.back().c_str());
    }
    return best;
}

// Whether the two files hold the same bytes; `pages`: the form feeds of the first.
bool same_file(const std::string &a, const std::string &b, size_t &pages)
{
    FILE *fa = fopen(a.c_str(), "rb"), *fb = fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    char x[65536], y[65536];
    pages = 0;
    while (same) {
        const size_t na = fread(x, 1, sizeof x, fa), nb = fread(y, 1, sizeof y, fb);
        // The bytes are compared only when both reads gave the same count, so a difference in
        // length also ends the loop.
        same = na == nb && memcmp(x, y, na) == 0;
        for (size_t i = 0; i < na; ++i) pages += x[i] == '\x0C';
        if (na == 0) break;
    }
    if (fa != nullptr) fclose(fa);
    if (fb != nullptr) fclose(fb);
    return same;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "--bare") == 0) return bare_reader(argv[2], argv[3]);
    if (argc == 4 && strcmp(argv[1], "--write") == 0) {
        // Rounded down to whole packets: 10 MB becomes 9,999,990 bytes.
        write_recording(argv[2], strtoull(argv[3], nullptr, 10) * 1000 * 1000 / 42 * 42);
        return 0;
    }
    std::vector<uint64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(strtoull(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10, 100};
    char self[4096];
    // readlink adds no terminating null, so one byte is held back for it.
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';
    char tmpl[] = "/tmp/kz-frames-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl, recording = dir + "/opname.t42";
    printf("T42 recording to a log: pagino --frames against a bare table-driven reader (best of 3, peak memory)\n");
    printf("%10s  %12s %12s  %12s %12s  %8s  %s\n", "recording", "pagino s", "pagino MiB", "bare s", "bare MiB", "time x", "same log");
    for (uint64_t mb : sizes) {
        write_recording(recording, mb * 1000 * 1000 / 42 * 42);
        const Measured ours = run({PAGINO_PATH, "--frames", recording, "--log", dir + "/ours.log"});
        const Measured bare = run({self, "--bare", recording, dir + "/bare.log"});
        // Once more, kept, to compare the logs.
        pid_t a = fork();
        if (a == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl(PAGINO_PATH, PAGINO_PATH, "--frames", recording.c_str(), "--log", (dir + "/ours.log").c_str(), (char *)nullptr);
            _exit(127);
        }
        waitpid(a, nullptr, 0);
        // Runs in this process, as nothing is timed here; its log stays for the comparison.
        bare_reader(recording.c_str(), (dir + "/bare.log").c_str());
        size_t pages = 0;
        const bool same = same_file(dir + "/ours.log", dir + "/bare.log", pages);
        printf("%7llu MB  %12.3f %12.1f  %12.3f %12.1f  %8.2f  %s, %zu pages%s\n", (unsigned long long)mb, ours.seconds, ours.peak_mib,
               bare.seconds, bare.peak_mib, ours.seconds / bare.seconds, same ? "yes" : "NO", pages,
               ours.status != 0 || bare.status != 0 ? " (a run failed)" : "");
        fflush(stdout);
        unlink((dir + "/ours.log").c_str());
        unlink((dir + "/bare.log").c_str());
        unlink(recording.c_str());
    }
    // rmdir removes only an empty directory, hence the unlinks at the end of each size.
    rmdir(dir.c_str());
    return 0;
}
