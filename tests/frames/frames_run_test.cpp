// `pagino --frames` as a user runs it: a file of every format written as one log (--log),
// that log and the frames exported page for page alike and as PAGINO replays the log on the
// virtual PC, and bad input refused with a message naming the file and the place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/export/export_support.h"
#include "tests/frames/frame_fixtures.h"

namespace {

struct FrameFile {
    std::string name;
    std::string bytes;
    std::vector<std::string> streams;   // what it must give
};

std::vector<FrameFile> one_file_of_each_format()
{
    const TestGrid a = sample_grid(), b = other_grid();
    TestGrid t42_grid = a;
    for (int c = 0; c < 8; ++c) t42_grid.cells[(size_t)c] = ' ';
    for (uint8_t &cell : t42_grid.cells) cell &= 0x7F;
    const std::string sa = expected_stream(a), sb = expected_stream(b);
    return {
        {"raster.bin", a.rows(25), {sa}},
        {"pagina.ep1", ep1_file(b), {sb}},
        {"twee.epx", epx_file({b, a}), {sb, sa}},
        {"carrousel.tti", tti_page("10001", a) + tti_page("10002", b), {sa, sb}},
        {"links.txt", "https://edit.tf/#0:" + edittf_hash(b, 24).substr(2) + "\n", {sb}},
        {"frame.json", "{\"pid\": {\"page-no\": 7, \"frame-id\": \"a\"}, \"content\": {\"type\": \"rawV\", \"data\": \"\\u001bCgeel\\r\\n\\u001bM\\u001bW\\u007f\\u007f\"}}",
         {"\x0C\x1B" "Cgeel\r\n\x1BM\x1BW\x7F\x7F"}},
        {"opname.t42", t42_page(1, 0x00, 0, t42_grid), {expected_stream(t42_grid)}},
        {"sessie.vdt", "\x1B" "Avooraf\x0C\x1B" "Bpagina", {"\x0C\x1B" "Avooraf\x0C\x1B" "Bpagina"}},
    };
}

std::vector<std::string> frames_arguments(const std::vector<FrameFile> &files)
{
    std::vector<std::string> args;
    for (const FrameFile &f : files) args.push_back(f.name);
    return args;
}

size_t form_feeds(const std::string &s)
{
    size_t n = 0;
    for (char c : s) n += c == '\x0C';
    return n;
}

// The export's clock shows the file's time: the same time on both sides.
const int HOUR = 9, MINUTE = 41, SECOND = 7;

// A text screen without the clock, which says when the run was.
std::string without_clock(std::string text)
{
    size_t clock = text.find("Logboek");
    if (clock != std::string::npos && clock < text.find('\n')) text.erase(clock, text.find('\n') - clock);
    return text;
}

}  // namespace

TEST(FramesRun, EveryFormatBecomesOneLogThatShowsTheSameScreensAsTheFrames)
{
    TempDirectory dir;
    const std::vector<FrameFile> files = one_file_of_each_format();
    std::string log;
    for (const FrameFile &f : files) {
        write_file(dir.file(f.name), f.bytes);
        set_mtime(dir.file(f.name), HOUR, MINUTE, SECOND);
        for (const std::string &s : f.streams) log += s;
    }
    const size_t pages = form_feeds(log);

    std::vector<std::string> args = {"--frames"};
    for (const std::string &a : frames_arguments(files)) args.push_back(a);
    std::vector<std::string> to_log = args;
    to_log.insert(to_log.end(), {"--log", "alles.log"});
    ProgramRun written = run_pagino_binary(dir.path(), to_log);
    ASSERT_EQ(written.exit_code, 0) << written.out << written.err;
    EXPECT_EQ(written.out, std::to_string(pages) + " pagina's geschreven in alles.log\n");
    EXPECT_EQ(written.err, "");
    ASSERT_EQ(read_file(dir.file("alles.log")), log);
    set_mtime(dir.file("alles.log"), HOUR, MINUTE, SECOND);

    std::vector<std::string> to_export = {"--export", "uit-frames"};
    to_export.insert(to_export.end(), args.begin(), args.end());
    ProgramRun from_frames = run_pagino_binary(dir.path(), to_export);
    ASSERT_EQ(from_frames.exit_code, 0) << from_frames.out << from_frames.err;
    ProgramRun from_log = run_pagino_binary(dir.path(), {"--export", "uit-log", "alles.log"});
    ASSERT_EQ(from_log.exit_code, 0) << from_log.out << from_log.err;
    EXPECT_EQ(from_frames.out, std::to_string(pages) + " pagina's geschreven in uit-frames\n");

    const std::vector<std::string> names = directory_entries(dir.file("uit-frames"));
    ASSERT_EQ(names, directory_entries(dir.file("uit-log")));
    const std::vector<std::string> dumps = page_dumps(log, pages, {}, nullptr);
    ASSERT_EQ(dumps.size(), pages);
    for (size_t i = 0; i < pages; ++i) {
        char name[32];
        snprintf(name, sizeof name, "pagina-%03zu", i + 1);
        for (const char *ext : {".png", ".txt"}) {
            EXPECT_EQ(read_file(dir.file("uit-frames/" + std::string(name) + ext)),
                      read_file(dir.file("uit-log/" + std::string(name) + ext)))
                << name << ext;
        }
        EXPECT_EQ(without_clock(read_file(dir.file("uit-frames/" + std::string(name) + ".txt"))),
                  without_clock(dump_text_lines(dumps[i])))
            << name;
    }
    // The export is named after the frame files, not after the log it made of them.
    const std::string html = read_file(dir.file("uit-frames/index.html"));
    EXPECT_NE(html.find("raster.bin pagina.ep1"), std::string::npos);
    // Its list of pages names those that have a number or name in their file, after the
    // page's first line of text.
    struct Named {
        int page;
        const char *title;   // null: none
    } named[] = {{1, nullptr}, {5, "P100/01"}, {6, "P100/02"}, {8, "7a"}, {9, "P100"}, {10, nullptr}};
    for (const Named &n : named) {
        char link[48];
        snprintf(link, sizeof link, "<li><a href=\"#pagina-%03d\">", n.page);
        const size_t at = html.find(link);
        ASSERT_NE(at, std::string::npos) << link;
        const size_t from = at + strlen(link);
        const std::string label = html.substr(from, html.find("</a></li>", from) - from);
        if (n.title != nullptr) {
            const std::string suffix = std::string(" (") + n.title + ")";
            EXPECT_TRUE(label.size() > suffix.size() && label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
                << label;
        } else {
            EXPECT_NE(label.back(), ')') << label;
        }
    }
}

TEST(FramesRun, AFormatNamedOnTheCommandLineIsReadAsThatFormatAndOptionsReachPagino)
{
    TempDirectory dir;
    // A 1000-byte grid that begins with a form feed is taken for a stream unless named.
    TestGrid g = sample_grid();
    g.cells[0] = 0x0C;
    write_file(dir.file("raster"), g.rows(25));
    ProgramRun told = run_pagino_binary(dir.path(), {"--frames=raw", "raster", "--log", "raster.log"});
    ASSERT_EQ(told.exit_code, 0) << told.err;
    EXPECT_EQ(read_file(dir.file("raster.log")), expected_stream(g));
    ProgramRun guessed = run_pagino_binary(dir.path(), {"--frames", "raster", "--log", "stroom.log"});
    ASSERT_EQ(guessed.exit_code, 0) << guessed.err;
    EXPECT_EQ(read_file(dir.file("stroom.log")), g.rows(25));

    ProgramRun exported = run_pagino_binary(dir.path(), {"--export", "uit", "--frames=raw", "raster", "/S1"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    ProgramRun from_log = run_pagino_binary(dir.path(), {"--export", "uit-log", "raster.log", "/S1"});
    ASSERT_EQ(from_log.exit_code, 0) << from_log.err;
    const std::vector<std::string> dumps = page_dumps(expected_stream(g), 1, {"/S1"}, nullptr);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(without_clock(read_file(dir.file("uit/pagina-001.txt"))), without_clock(dump_text_lines(dumps[0])));
}

namespace {

std::string gone_directory;
void remove_working_directory()
{
    if (rmdir(gone_directory.c_str()) != 0) _exit(120);
}

}  // namespace

// The frames' log in memory is handed to PAGINO by a path of its own, which needs no working
// directory: one that is gone does not matter.
TEST(FramesRun, FramesExportFromAWorkingDirectoryThatIsGone)
{
    TempDirectory dir;
    write_file(dir.file("raster.bin"), sample_grid().rows(25));
    gone_directory = dir.file("weg");
    ASSERT_EQ(mkdir(gone_directory.c_str(), 0755), 0);
    ProgramRun run = run_pagino_binary(gone_directory, {"--export", dir.file("uit"), "--frames", dir.file("raster.bin")}, nullptr,
                                       remove_working_directory);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(read_file(dir.file("uit/pagina-001.txt")).find("Logboek"), std::string::npos);
}

TEST(FramesRun, AnExistingLogIsNeverOverwritten)
{
    TempDirectory dir;
    write_file(dir.file("raster.bin"), sample_grid().rows(24));
    write_file(dir.file("oud.log"), "van iemand anders");
    ProgramRun run = run_pagino_binary(dir.path(), {"--frames", "raster.bin", "--log", "oud.log"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "pagino: oud.log bestaat al; --log schrijft alleen een nieuw bestand\n");
    EXPECT_EQ(read_file(dir.file("oud.log")), "van iemand anders");
}

TEST(FramesRun, ALogThatCannotBeMadeIsToldWhy)
{
    struct Place {
        const char *log;
        const char *why;
    };
    for (const Place &p : {Place{"weg/nieuw.log", "bestaat niet"},
                           Place{"raster.bin/nieuw.log", "een deel van het pad is geen map"}}) {
        SCOPED_TRACE(p.log);
        TempDirectory dir;
        write_file(dir.file("raster.bin"), sample_grid().rows(24));
        ProgramRun run = run_pagino_binary(dir.path(), {"--frames", "raster.bin", "--log", p.log});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, std::string("pagino: kan ") + p.log + " niet maken: " + p.why + "\n");
    }
}

struct RefusedCase {
    const char *name;
    std::string file;                    // written as the file named in `args`, when not empty
    std::vector<std::string> args;
    std::string said;                    // standard error, or standard output for a file not there
};

class RefusedFrames : public ::testing::TestWithParam<size_t> {};

std::vector<RefusedCase> refused_cases()
{
    const TestGrid a = sample_grid();
    std::string hash = edittf_hash(a, 25);
    hash[700] = '!';
    return {
        {"truncated_ep1", ep1_file(a).substr(0, 900), {"--frames", "f.ep1"},
         "pagino: f.ep1, byte 900: afgekapt: de pagina heeft 960 bytes vanaf byte 6 (gelezen als EP1-pagina)\n"},
        {"wrong_size_raw", a.rows(24) + "xy", {"--frames=raw", "f.bin"},
         "pagino: f.bin, lengte 962: een raster heeft 960, 1000 of 1024 bytes (gelezen als raster van 24 of 25 rijen van 40 bytes)\n"},
        {"broken_base64", hash, {"--frames", "f.txt"},
         "pagino: f.txt, regel 1, teken 701: geen base64url-teken in de pagina (gelezen als edit.tf-link)\n"},
        {"tti_row_out_of_range", "PN,10000\nOL,1,a\nOL,31,b\n", {"--frames", "f.tti"},
         "pagino: f.tti, regel 3: rij 31 valt buiten de pagina (0 tot en met 29) (gelezen als TTI-pagina)\n"},
        {"json_not_json", "{\"content\": nee}", {"--frames", "f.json"},
         "pagino: f.json, regel 1, kolom 13: geen JSON: onbekende waarde (verwacht: een object, lijst, tekst, getal, true, false of null) (gelezen als JSON-frame)\n"},
        {"t42_without_header", t42_row(1, 1, "a"), {"--frames=t42", "f.t42"},
         "pagino: f.t42, byte 0: geen kopregel (pakket met rij 0): geen pagina te vinden (gelezen als T42-opname)\n"},
        {"format_cannot_be_told", "Een brief.\n", {"--frames", "f.txt"},
         "pagino: van f.txt is het formaat niet te herkennen; noem het met --frames=FORMAAT (raw, ep1, epx, tti, edittf, json, t42, vdt)\n"},
        {"unknown_format_name", "", {"--frames=teletekst", "f.txt"},
         "pagino: onbekend formaat \"teletekst\" bij --frames (wel: raw, ep1, epx, tti, edittf, json, t42, vdt)\n"},
        {"no_file", "", {"--frames", "/S1"}, "pagino: --frames zonder bestand (zie pagino --help)\n"},
        {"log_without_frames", "", {"--log", "x.log", "f.bin"}, "pagino: --log hoort bij --frames (zie pagino --help)\n"},
        {"log_and_export", "", {"--frames", "f.bin", "--log", "x.log", "--export", "uit"}, "pagino: --log en --export gaan niet samen\n"},
        {"log_without_name", "", {"--frames", "f.bin", "--log"}, "pagino: --log zonder bestandsnaam\n"},
        {"file_not_there", "", {"--frames", "weg.tti"}, "Onbekend bestand weg.tti\n"},
        {"a_directory", "", {"--frames", "."}, "Onbekend bestand .\n"},
    };
}

TEST_P(RefusedFrames, GetAMessageAndExitStatusOneAndNothingIsWritten)
{
    const RefusedCase c = refused_cases()[GetParam()];
    TempDirectory dir;
    if (!c.file.empty()) write_file(dir.file(c.args.back()), c.file);
    for (bool exporting : {false, true}) {
        std::vector<std::string> args = c.args;
        if (exporting) args.insert(args.begin(), {"--export", "uit"});
        ProgramRun run = run_pagino_binary(dir.path(), args);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
        if (c.name == std::string("log_and_export") && !exporting) continue;
        EXPECT_EQ(c.said, c.said.compare(0, 7, "pagino:") == 0 ? run.err : run.out) << (exporting ? "export" : "terminal");
    }
    EXPECT_FALSE(file_exists(dir.file("uit")));
    EXPECT_FALSE(file_exists(dir.file("x.log")));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedFrames, ::testing::Range<size_t>(0, refused_cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) { return refused_cases()[p.param].name; });

// A file with no form feed shows PAGINO nothing; one the frame readers recognise is opened
// as --frames opens it, with a line that says so. Logs, and what no reader recognises, are
// left as they are.
TEST(FramesRun, AFileWithoutAFormFeedThatIsFramesOpensAsFramesAndSaysSo)
{
    TempDirectory dir;
    const TestGrid a = sample_grid(), b = other_grid();
    struct Case {
        const char *name;
        std::string bytes;
        const char *format;   // the message's description; null: a log, opened as it is
    } cases[] = {
        {"kaal.bin", a.rows(24), "raster van 24 of 25 rijen van 40 bytes"},
        {"pagina.ep1", ep1_file(b), "EP1-pagina"},
        {"carrousel.tti", tti_page("10001", a) + tti_page("10002", b), "TTI-pagina"},
        {"links.txt", "https://edit.tf/#0:" + edittf_hash(b, 24).substr(2) + "\n", "edit.tf-link"},
        {"gewoon.log", "\x0C" "Hallo", nullptr},
        {"tekst.log", "gewoon tekst zonder form feed", nullptr},
        {"kop.log", "\x1B" "Avooraf zonder pagina", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        write_file(dir.file(k.name), k.bytes);
        set_mtime(dir.file(k.name), HOUR, MINUTE, SECOND);
        const std::string plain = std::string("uit-") + k.name, framed = std::string("frames-") + k.name;
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", plain, k.name});
        EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
        if (k.format == nullptr) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        EXPECT_EQ(run.err, std::string("pagino: ") + k.name + " heeft geen paginascheiding (form feed) en is een " +
                               k.format + ": geopend als met --frames\n");
        ProgramRun as_frames = run_pagino_binary(dir.path(), {"--export", framed, "--frames", k.name});
        ASSERT_EQ(as_frames.exit_code, 0) << as_frames.out << as_frames.err;
        EXPECT_EQ(run.out, std::regex_replace(as_frames.out, std::regex(framed), plain));
        const std::vector<std::string> names = directory_entries(dir.file(framed));
        ASSERT_EQ(directory_entries(dir.file(plain)), names);
        for (const std::string &n : names) {
            EXPECT_EQ(read_file(dir.file(plain + "/" + n)), read_file(dir.file(framed + "/" + n))) << n;
        }
    }
}

namespace {

// What the child's standard input carries: a pipe whose writer sends these bytes and ends.
std::string piped_input;

void input_from_a_pipe()
{
    int p[2];
    if (pipe(p) != 0) _exit(126);
    if (fork() == 0) {
        close(p[0]);
        for (size_t done = 0; done < piped_input.size();) {
            const ssize_t n = write(p[1], piped_input.data() + done, piped_input.size() - done);
            if (n <= 0) _exit(1);
            done += (size_t)n;
        }
        _exit(0);
    }
    close(p[1]);
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
}

}  // namespace

// A log, or frames, through a pipe: exported as the file itself is, page for page ("-" is
// standard input; /dev/stdin is the same pipe).
TEST(FramesRun, WhatComesThroughAPipeIsExportedAsTheFileIs)
{
    TempDirectory dir;
    std::string log = demo_log();
    write_file(dir.file("demo.log"), log);
    write_file(dir.file("carrousel.tti"), tti_page("10001", sample_grid()) + tti_page("10002", other_grid()));
    write_file(dir.file("kaal.bin"), sample_grid().rows(24));
    struct Case {
        const char *file;
        std::vector<std::string> from_file, from_pipe;   // after "--export DIR"
        std::string said;                                // on standard error, from the pipe
    } cases[] = {
        {"demo.log", {"demo.log"}, {"-"}, ""},
        {"demo.log", {"demo.log", "/S1"}, {"/dev/stdin", "/S1"}, ""},
        {"carrousel.tti", {"--frames", "carrousel.tti"}, {"--frames", "-"}, ""},
        {"carrousel.tti", {"--frames=tti", "carrousel.tti", "/S2"}, {"--frames=tti", "/S2", "/dev/stdin"}, ""},
        {"kaal.bin", {"--frames", "kaal.bin"}, {"-"},
         "pagino: - heeft geen paginascheiding (form feed) en is een raster van 24 of 25 rijen van 40 bytes: geopend "
         "als met --frames\n"},
    };
    int n = 0;
    for (const Case &k : cases) {
        const std::string from_file = "uit-bestand-" + std::to_string(n), from_pipe = "uit-pijp-" + std::to_string(n);
        ++n;
        SCOPED_TRACE(from_pipe);
        std::vector<std::string> args = {"--export", from_file};
        args.insert(args.end(), k.from_file.begin(), k.from_file.end());
        ProgramRun file_run = run_pagino_binary(dir.path(), args);
        ASSERT_EQ(file_run.exit_code, 0) << file_run.out << file_run.err;
        args = {"--export", from_pipe};
        args.insert(args.end(), k.from_pipe.begin(), k.from_pipe.end());
        piped_input = read_file(dir.file(k.file));
        ProgramRun pipe_run = run_pagino_binary(dir.path(), args, nullptr, input_from_a_pipe);
        ASSERT_EQ(pipe_run.exit_code, 0) << pipe_run.out << pipe_run.err;
        EXPECT_EQ(pipe_run.err, k.said);
        const std::vector<std::string> names = directory_entries(dir.file(from_file));
        ASSERT_EQ(directory_entries(dir.file(from_pipe)), names);
        ASSERT_GT(names.size(), 2u);
        // The clock shows the file's time for the file, the time it was read for the pipe.
        for (const std::string &name : names) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
            EXPECT_EQ(without_clock(read_file(dir.file(from_pipe + "/" + name))),
                      without_clock(read_file(dir.file(from_file + "/" + name))))
                << name;
        }
    }
}

// PAGINO reaches 512 pages of a log (and says so when it is shown); the export and --log
// take every frame.
TEST(FramesRun, MoreFramesThanPaginoReachesAreAllExported)
{
    TempDirectory dir;
    std::string links;
    TestGrid g;
    for (int i = 0; i < 513; ++i) {
        g.put(0, 0, std::to_string(i));
        links += edittf_hash(g, 24) + "\n";
    }
    write_file(dir.file("veel.txt"), links);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "--frames", "veel.txt"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "513 pagina's geschreven in uit\n");
    EXPECT_NE(read_file(dir.file("uit/pagina-513.txt")).find("512"), std::string::npos);
    ProgramRun written = run_pagino_binary(dir.path(), {"--frames", "veel.txt", "--log", "veel.log"});
    EXPECT_EQ(written.out, "513 pagina's geschreven in veel.log\n");
    EXPECT_EQ(written.err, "");
}

namespace {

// Writes `bytes` into the FIFO at `path` from a process of its own, and ends.
pid_t write_into_fifo(const std::string &path, const std::string &bytes)
{
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) _exit(1);
            done += (size_t)n;
        }
        _exit(fd >= 0 ? 0 : 1);
    }
    return writer;
}

}  // namespace

// A pipe has no size to tell a format by: its first bytes tell it, and a format that cannot
// be told is said once they have come, though the pipe goes on.
TEST(FramesRun, FramesFromAPipeAreToldByTheirFirstBytes)
{
    TempDirectory dir;
    std::string t42, want;
    for (int page = 0; page < 40; ++page) {
        TestGrid g;
        g.put(1, 0, "pagina " + std::to_string(page));
        for (int repeat = 0; repeat < 40; ++repeat) t42 += t42_page(1 + page % 8, (page / 10) << 4 | page % 10, 0, g);
        want += expected_stream(g);
    }
    ASSERT_GT(t42.size(), (size_t)65536);
    ASSERT_EQ(mkfifo(dir.file("opname").c_str(), 0600), 0);
    const pid_t writer = write_into_fifo(dir.file("opname"), t42);
    ProgramRun run = run_pagino_binary(dir.path(), {"--frames", "opname", "--log", "opname.log"});
    int status = -1;
    waitpid(writer, &status, 0);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "40 pagina's geschreven in opname.log\n");
    EXPECT_EQ(read_file(dir.file("opname.log")), want);

    // The test holds the pipe open: a program that waited for its end would never end.
    ASSERT_EQ(mkfifo(dir.file("brief").c_str(), 0600), 0);
    const int fd = open(dir.file("brief").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string text(65536, 'a');
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    ProgramRun told = run_pagino_binary(dir.path(), {"--frames", "brief"});
    close(fd);
    EXPECT_EQ(told.exit_code, 1);
    EXPECT_EQ(told.err, "pagino: van brief is het formaat niet te herkennen; noem het met --frames=FORMAAT (raw, ep1, epx, tti, "
                        "edittf, json, t42, vdt)\n");
}

TEST(FramesRun, AnEpxFileWithMoreRecordsThanItsCountIsReadFromTheFrontAndSaysSo)
{
    TempDirectory dir;
    const TestGrid a = sample_grid(), b = other_grid();
    std::string epx = epx_file({a, b});
    epx[3] = 1;
    write_file(dir.file("twee.epx"), epx);
    ProgramRun run = run_pagino_binary(dir.path(), {"--frames", "twee.epx", "--log", "een.log"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "pagino: twee.epx, byte 1016: het bestand noemt 1 pagina's, maar daarna volgen nog 1008 bytes (1 pagina's "
                       "van 1008 bytes); die zijn niet gelezen\n");
    EXPECT_EQ(read_file(dir.file("een.log")), expected_stream(a));
}
