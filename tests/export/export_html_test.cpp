// index.html as the export writes it: the log's name in its title, the list of pages and the
// structure of each page's section.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/export/export_support.h"

namespace {

// Every byte sequence is UTF-8, none a control character other than the newline.
bool valid_utf8_text(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = (unsigned char)s[i];
        size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; ++k) {
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
        }
        const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < smallest[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0)) return false;
        i += n;
    }
    return true;
}

std::string between(const std::string &s, const std::string &open, const std::string &close)
{
    size_t from = s.find(open);
    if (from == std::string::npos) return "(no " + open + ")";
    from += open.size();
    return s.substr(from, s.find(close, from) - from);
}

size_t count(const std::string &s, const std::string &what, size_t from = 0, size_t to = std::string::npos)
{
    size_t n = 0;
    for (size_t at = s.find(what, from); at != std::string::npos && at < to; at = s.find(what, at + 1)) ++n;
    return n;
}

struct TitleCase {
    const char *name;
    std::string folder, file;   // where the log lies, as given on the command line
    std::string title;          // as index.html shows it (escaped)
};

void PrintTo(const TitleCase &c, std::ostream *os) { *os << c.name; }

class ExportHtmlTitle : public ::testing::TestWithParam<TitleCase> {};

// The title and heading are the log's own name, without its folder, as valid UTF-8.
TEST_P(ExportHtmlTitle, IsTheLogsNameAsText)
{
    const TitleCase &tc = GetParam();
    TempDirectory dir;
    if (!tc.folder.empty()) mkdir(dir.file(tc.folder).c_str(), 0755);
    const std::string log = tc.folder.empty() ? tc.file : tc.folder + "/" + tc.file;
    write_file(dir.file(log), "kop\x0C" "een");
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", log});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::string html = read_file(dir.file("uit/index.html"));
    EXPECT_TRUE(valid_utf8_text(html));
    EXPECT_EQ(between(html, "<title>", "</title>"), tc.title);
    EXPECT_EQ(between(html, "<h1>", "</h1>"), tc.title);
}

INSTANTIATE_TEST_SUITE_P(Names, ExportHtmlTitle,
    ::testing::Values(TitleCase{"in_a_folder", "logs", "KZ.LOG", "KZ.LOG"},
                      TitleCase{"utf8", "", "caf\xC3\xA9.log", "caf\xC3\xA9.log"},
                      TitleCase{"latin1", "", "caf\xE9.log", "caf\xC3\xA9.log"},
                      TitleCase{"broken_utf8", "", "a\xE2\x82.log", "a\xC3\xA2\xEF\xBF\xBD.log"},
                      TitleCase{"control_characters", "", "a\x1B[2J\x7F.log", "a\xEF\xBF\xBD[2J\xEF\xBF\xBD.log"},
                      TitleCase{"markup", "", "<b>&\"x\".log", "&lt;b&gt;&amp;&quot;x&quot;.log"}),
    [](const ::testing::TestParamInfo<TitleCase> &p) { return std::string(p.param.name); });

// One list item per page, named by the page's first line of text ("Pagina N" for a page
// without text), linking to its section; each section holds one screen of one row div per
// screen row, every div closed inside the section.
TEST(ExportHtmlStructure, OneItemAndOneWholeSectionPerPage)
{
    struct Layout {
        const char *option;
        int rows;
    } layouts[] = {{"/S0", 25}, {"/S1", 25}, {"/S2", 25}};
    const std::string log = "kop\x0C" "\r\n\n   Eerste <regel> & meer  \r\nTweede regel"
                            "\x0C"
                            "\x1B" "S\x7F\x7F\x7F\x1BX" "geheim"
                            "\x0C" "\r\n\x1B" "Dblauw";
    const char *labels[] = {"Eerste &lt;regel&gt; &amp; meer", "Pagina 2", "blauw"};
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.option);
        TempDirectory dir;
        write_file(dir.file("KZ.LOG"), log);
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG", layout.option});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string html = read_file(dir.file("uit/index.html"));
        EXPECT_TRUE(valid_utf8_text(html));
        const std::string list = between(html, "<ol>", "</ol>");
        EXPECT_EQ(count(list, "<li>"), 3u);
        EXPECT_EQ(count(list, "</li>"), 3u);
        EXPECT_EQ(html.find("Pagina 0"), std::string::npos);
        for (int page = 1; page <= 3; ++page) {
            char name[16];
            snprintf(name, sizeof name, "pagina-%03d", page);
            EXPECT_EQ(count(list, std::string("<li><a href=\"#") + name + "\">" + labels[page - 1] + "</a></li>\n"), 1u)
                << list;
            const size_t from = html.find(std::string("<section id=\"") + name + "\">");
            ASSERT_NE(from, std::string::npos) << name;
            const size_t to = html.find("</section>", from);
            ASSERT_NE(to, std::string::npos) << name;
            EXPECT_EQ(count(html, "<section", from + 1, to), 0u) << name;
            EXPECT_EQ(count(html, "<div class=\"scherm", from, to), 1u) << name;
            EXPECT_EQ(count(html, "<div>", from, to), (size_t)layout.rows) << name;
            EXPECT_EQ(count(html, "</div>", from, to), (size_t)layout.rows + 1) << name;
            EXPECT_EQ(count(html, "<span", from, to), count(html, "</span>", from, to)) << name;
            EXPECT_NE(html.find(std::string("<h2>Pagina ") + std::to_string(page) + " van 3</h2>", from), std::string::npos);
        }
        EXPECT_EQ(count(html, "<section"), 3u);
        EXPECT_EQ(count(html, "</section>"), 3u);
    }
}

}  // namespace
