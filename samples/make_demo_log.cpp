// Writes samples/demo.log: a capture made for the project, one page per display feature,
// each page telling in Dutch what it shows. Usage: make_demo_log <output file>
//
// The writer follows the cursor exactly as a terminal would, so that every text can be
// checked to stay on its row and every position is known without trying the log out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int ROWS = 24;
constexpr int COLUMNS = 40;

enum : unsigned char {
    BS = 0x08, TAB = 0x09, LF = 0x0A, VT = 0x0B, FF = 0x0C, CR = 0x0D,
    CURSOR_ON = 0x11, CURSOR_OFF = 0x14, ESC = 0x1B, HOME = 0x1E,
    FULL_BLOCK = 0x7F
};

[[noreturn]] void fail(const char *what, int page, int row, int col)
{
    fprintf(stderr, "make_demo_log: page %d, row %d, column %d: %s\n", page, row, col, what);
    exit(2);
}

// Characters that show as themselves on the PC: the Videotex codes [ ] ^ _ { | } ~ have
// other glyphs there, and a text that needs them would not read as written.
bool plain_text_char(char c)
{
    if (c < 0x20 || c > 0x7A) return false;
    return strchr("[]^_`", c) == nullptr;
}

class PageWriter {
public:
    explicit PageWriter(int number) : number_(number) {}

    const std::string &bytes() const { return bytes_; }
    int row() const { return row_; }
    int col() const { return col_; }

    // The page title on row 0, in yellow.
    void title(const char *text)
    {
        home();
        esc('C');
        char head[COLUMNS + 1];
        snprintf(head, sizeof head, "Pagina %d: ", number_);
        say((std::string(head) + text).c_str());
    }

    // Text that must end on its own row.
    void say(const char *text)
    {
        size_t n = strlen(text);
        if (col_ + (int)n > COLUMNS) fail("text runs past the end of the row", number_, row_, col_);
        flow(text);
    }

    // Text that may run on across the right edge of the page.
    void flow(const char *text)
    {
        for (const char *p = text; *p != '\0'; ++p) {
            if (!plain_text_char(*p)) fail("character that does not show as itself", number_, row_, col_);
            cell((unsigned char)*p);
        }
    }

    // One character cell of any code (mosaic codes included).
    void cell(unsigned char code)
    {
        if (code < 0x20 || code > 0x7F) fail("not a character code", number_, row_, col_);
        bytes_ += (char)code;
        step_right();
    }

    void cells(unsigned char code, int count)
    {
        for (int i = 0; i < count; ++i) cell(code);
    }

    // A serial attribute: escape and its code letter, one space cell at the cursor.
    void esc(char code)
    {
        bytes_ += (char)ESC;
        bytes_ += code;
        step_right();
    }

    // Column 0 of a row further down, by CR and LF as a service sends line ends; a row
    // further up is reached from the home position.
    void line(int row)
    {
        if (row < 0 || row >= ROWS) fail("no such row", number_, row, 0);
        if (row < row_) {
            home();
        } else if (col_ != 0) {
            control(CR);
        }
        while (row_ < row) control(LF);
    }

    // Further right on the same row, by tabs, which store nothing.
    void tab_to(int col)
    {
        if (col < col_ || col >= COLUMNS) fail("tab target behind the cursor", number_, row_, col);
        while (col_ < col) control(TAB);
    }

    void home() { control(HOME); }

    // A control byte, with its effect on the cursor.
    void control(unsigned char code)
    {
        bytes_ += (char)code;
        switch (code) {
        case BS: --col_; break;
        case TAB: ++col_; break;
        case LF: ++row_; break;
        case VT: --row_; break;
        case CR: col_ = 0; break;
        case HOME: row_ = 0; col_ = 0; break;
        case CURSOR_ON: case CURSOR_OFF: break;
        default: fail("control byte not used in the demo", number_, row_, col_);
        }
        wrap();
    }

    // Stops the generator when the cursor is not where the page's layout needs it.
    void expect_at(int row, int col) const
    {
        if (row_ != row || col_ != col) fail("cursor not where the layout expects it", number_, row, col);
    }

    // An escape as the very last byte of the page: the form feed that follows becomes its
    // code, and the next page is drawn without the page being cleared.
    void end_with_escape() { bytes_ += (char)ESC; }

private:
    void step_right()
    {
        ++col_;
        wrap();
    }

    void wrap()
    {
        if (col_ < 0) { --row_; col_ = COLUMNS - 1; }
        if (col_ >= COLUMNS) { ++row_; col_ = 0; }
        if (row_ < 0) row_ = ROWS - 1;
        if (row_ >= ROWS) row_ = 0;
    }

    int number_;
    std::string bytes_;
    int row_ = 0, col_ = 0;
};

// The received byte that shows the sextants s (bit 0 top left ... bit 5 bottom right).
unsigned char sextant_byte(int s)
{
    return (unsigned char)(0x20 + (s & 0x1F) + ((s & 0x20) != 0 ? 0x40 : 0));
}

void page_contents(PageWriter &p)
{
    p.title("inhoud");
    p.line(2);
    p.say("Deze opname toont elk kenmerk van de");
    p.line(3);
    p.say("weergave op een eigen pagina.");
    static const char *const ENTRIES[] = {
        " 2  tekstkleuren",
        " 3  mozaiek-kleuren",
        " 4  alle 64 sextanten",
        " 5  nieuwe en zwarte achtergrond",
        " 6  knipperen en stilstaan",
        " 7  verborgen tekst en pagina-vlag",
        " 8  dubbele hoogte van tekst",
        " 9  dubbele hoogte van mozaiek",
        "10  cursor aan",
        "11  cursor uit",
        "12  omloop aan de vier randen",
        "13  einde met ESC en FF",
        "14  over pagina 13 heen getekend",
    };
    int row = 5;
    for (const char *entry : ENTRIES) {
        p.line(row++);
        p.esc('F');
        p.say(entry);
    }
    p.line(20);
    p.say("F8/PgDn verder, F7/PgUp terug, F3 einde.");
}

void page_text_colours(PageWriter &p)
{
    p.title("tekstkleuren");
    p.line(2);
    p.say("Zeven kleuren, elk met ESC en een code:");
    static const struct { char code; const char *text; } COLOURS[] = {
        {'A', "ESC A  rood"},    {'B', "ESC B  groen"}, {'C', "ESC C  geel"},
        {'D', "ESC D  blauw"},   {'E', "ESC E  magenta"}, {'F', "ESC F  cyaan"},
        {'G', "ESC G  wit"},
    };
    int row = 4;
    for (const auto &c : COLOURS) {
        p.line(row++);
        p.esc(c.code);
        p.say(c.text);
    }
    p.line(12);
    p.say("Alle zeven op een rij:");
    p.line(13);
    // Seven codes and seven names fill the row exactly; the cursor wraps to the next row.
    for (const auto &c : COLOURS) {
        p.esc(c.code);
        p.say(c.text + 7);
    }
    p.expect_at(14, 0);
    p.line(16);
    p.say("Een kleur geldt vanaf de cel van de code");
    p.line(17);
    p.say("tot het einde van de rij; de code zelf");
    p.line(18);
    p.say("is een spatie.");
    p.line(20);
    p.esc('B');
    p.say("groen tot het einde van deze rij");
    p.line(21);
    p.say("en deze rij is weer gewoon grijs.");
}

void page_mosaic_colours(PageWriter &p)
{
    p.title("mozaiek-kleuren");
    p.line(2);
    p.say("Zeven mozaiekkleuren, ESC Q tot ESC W:");
    static const struct { char alpha, mosaic; const char *text; } COLOURS[] = {
        {'A', 'Q', "ESC Q rood"},  {'B', 'R', "ESC R groen"}, {'C', 'S', "ESC S geel"},
        {'D', 'T', "ESC T blauw"}, {'E', 'U', "ESC U magenta"}, {'F', 'V', "ESC V cyaan"},
        {'G', 'W', "ESC W wit"},
    };
    int row = 4;
    for (const auto &c : COLOURS) {
        p.line(row++);
        p.esc(c.alpha);
        p.say(c.text);
        p.tab_to(15);
        p.esc(c.mosaic);
        p.cells(FULL_BLOCK, 23);
    }
    p.line(13);
    p.say("Hoofdletters blijven letters, ook midden");
    p.line(14);
    p.say("in een reeks blokjes:");
    p.line(16);
    p.esc('R');
    p.cells(FULL_BLOCK, 6);
    p.say(" TEKST IN GROEN ");
    p.cells(FULL_BLOCK, 6);
    p.line(18);
    p.say("Een mozaiekkleur geldt tot het einde van");
    p.line(19);
    p.say("de rij, net als een tekstkleur.");
}

void page_sextants(PageWriter &p)
{
    p.title("alle 64 sextanten");
    p.line(2);
    p.say("Een mozaiekcel heeft 2 x 3 blokjes: bit");
    p.line(3);
    p.say("0 linksboven, 1 rechtsboven, 2 en 3 in");
    p.line(4);
    p.say("het midden, 4 linksonder, 5 rechtsonder.");
    p.line(6);
    p.say("Bits 0 tot 63, zestien per rij:");
    for (int group = 0; group < 4; ++group) {
        p.line(8 + 2 * group);
        char label[8];
        snprintf(label, sizeof label, "%02d-%02d", group * 16, group * 16 + 15);
        p.esc('G');
        p.say(label);
        p.esc('W');
        for (int s = group * 16; s < group * 16 + 16; ++s) {
            p.cell(sextant_byte(s));
            p.cell(' ');
        }
    }
    p.line(16);
    p.say("De zes losse blokjes:");
    p.esc('S');
    for (int bit = 0; bit < 6; ++bit) {
        p.cell(sextant_byte(1 << bit));
        p.cell(' ');
    }
    p.line(18);
    p.say("Een los blokje is in 40 en 80 kolommen");
    p.line(19);
    p.say("een spatie; met /S2 (dubbele breedte)");
    p.line(20);
    p.say("is elke kolom van blokjes te zien.");
}

void page_backgrounds(PageWriter &p)
{
    p.title("nieuwe en zwarte achtergrond");
    p.line(2);
    p.say("ESC 5D: nieuwe achtergrond in de kleur");
    p.line(3);
    p.say("van de cel onder de cursor. ESC \\ maakt");
    p.line(4);
    p.say("de achtergrond weer zwart.");
    p.line(6);
    p.esc('A');
    p.esc(']');
    p.esc('C');
    p.say("geel op rood ");
    p.esc('\\');
    p.say("en weer zwart");
    p.line(8);
    p.esc('D');
    p.esc(']');
    p.esc('G');
    p.say("wit op blauw");
    p.line(10);
    p.esc('B');
    p.esc(']');
    p.esc('D');
    p.say("blauw op groen");
    p.line(12);
    p.esc('C');
    p.esc(']');
    p.esc('D');
    p.say("blauw op bruin (geel zonder licht)");
    p.line(14);
    p.esc(']');
    p.esc('D');
    p.say("blauw op grijs: de cel was grijs");
    p.line(16);
    p.esc('A');
    p.esc(']');
    p.esc('G');
    p.say("wit op rood ");
    p.esc('B');
    p.esc(']');
    p.esc('D');
    p.say("blauw op groen");
    p.line(18);
    p.esc('F');
    p.esc(']');
    p.esc('E');
    p.say("blokjes op cyaan:");
    p.esc('T');
    p.cells(FULL_BLOCK, 3);
    p.cell(' ');
    p.cells(sextant_byte(0x15), 3);
    p.cell(' ');
    p.cells(sextant_byte(0x2A), 3);
    p.line(20);
    p.say("Een kleurcode daarna houdt de nieuwe");
    p.line(21);
    p.say("achtergrond tot het einde van de rij.");
}

void page_flash(PageWriter &p)
{
    p.title("knipperen en stilstaan");
    p.line(2);
    p.say("ESC H laat knipperen, ESC I stilstaan.");
    p.line(4);
    p.esc('H');
    p.say("Dit knippert,");
    p.esc('I');
    p.say("dit staat stil.");
    p.line(6);
    p.esc('A');
    p.esc('H');
    p.say("rood knippert ");
    p.esc('B');
    p.say("groen staat stil");
    p.line(7);
    p.say("Ook een kleurcode stopt het knipperen.");
    p.line(9);
    p.say("Blokjes:");
    p.esc('S');
    p.esc('H');
    p.cells(FULL_BLOCK, 8);
    p.esc('I');
    p.cells(FULL_BLOCK, 8);
    p.line(10);
    p.say("links knipperen ze, rechts niet.");
    p.line(12);
    p.esc('D');
    p.esc(']');
    p.esc('H');
    p.esc('C');
    p.say("geel op blauw, stil");
    p.line(13);
    p.esc('D');
    p.esc(']');
    p.esc('C');
    p.esc('H');
    p.say("geel op blauw, knipperend");
    p.line(15);
    p.say("Knipperen is bit 7 van het attribuut;");
    p.line(16);
    p.say("het geldt tot het einde van de rij.");
}

void page_conceal(PageWriter &p)
{
    p.title("verborgen tekst");
    p.line(2);
    p.say("ESC > verbergt de rest van de rij en zet");
    p.line(3);
    p.say("de pagina-vlag aan. ESC X verbergt ook,");
    p.line(4);
    p.say("maar zonder vlag.");
    p.line(6);
    p.say("Antwoord:");
    p.esc('>');
    p.say("42, verborgen met ESC >");
    p.line(8);
    p.say("Code:");
    p.esc('X');
    p.say("1234");
    p.esc('B');
    p.say("en weer zichtbaar in groen");
    p.line(9);
    p.say("Een kleurcode maakt de tekst zichtbaar.");
    p.line(11);
    p.say("Blokjes:");
    p.esc('S');
    p.cells(FULL_BLOCK, 6);
    p.esc('X');
    p.cells(FULL_BLOCK, 6);
    p.esc('S');
    p.cells(FULL_BLOCK, 6);
    p.line(12);
    p.say("de middelste zes zijn verborgen.");
    p.line(14);
    p.say("Verborgen cellen zijn zwart op zwart.");
}

void page_double_text(PageWriter &p)
{
    p.title("dubbele hoogte van tekst");
    p.line(2);
    p.say("ESC M: de rij eronder wordt een kopie");
    p.line(3);
    p.say("van deze rij zodra de cursor daar komt.");
    p.line(4);
    p.say("Tekstcellen worden spaties, de kleuren");
    p.line(5);
    p.say("blijven: een balk van twee rijen hoog.");
    p.line(7);
    p.esc('M');
    p.esc('B');
    p.esc(']');
    p.esc('C');
    p.say(" DUBBELE HOOGTE (kopie bij LF) ");
    p.line(10);
    p.esc('M');
    p.esc('L');
    p.esc('A');
    p.esc(']');
    p.esc('G');
    p.say(" ESC M en dan ESC L: geen kopie ");
    p.line(13);
    // Exactly 40 cells: the wrap past column 39 brings the cursor onto the marked row.
    p.esc('M');
    p.esc('D');
    p.esc(']');
    p.esc('G');
    p.say(" kopie door omloop na kolom 39      ");
    p.expect_at(14, 0);
    p.line(16);
    p.say("Een ESC M op rij 23 doet niets: er is");
    p.line(17);
    p.say("geen rij onder.");
    p.line(23);
    p.esc('M');
    p.esc('E');
    p.esc(']');
    p.esc('G');
    p.say(" rij 23 ");
}

void page_double_mosaic(PageWriter &p)
{
    p.title("dubbele hoogte van mozaiek");
    p.line(2);
    p.say("Mozaiekcellen houden in de kopie hun");
    p.line(3);
    p.say("code: de blokjes worden twee rijen hoog.");
    p.line(5);
    p.esc('M');
    p.esc('C');
    p.say("Groot:");
    p.esc('Q');
    static const int FIGURE[] = {0x3F, 0x3F, 0x00, 0x15, 0x2A, 0x00, 0x0C, 0x0C, 0x00, 0x30,
                                 0x03, 0x00, 0x3F, 0x21, 0x3F, 0x00, 0x07, 0x38, 0x00, 0x3F};
    for (int s : FIGURE) p.cell(sextant_byte(s));
    p.line(8);
    p.esc('M');
    static const char MOSAIC[] = {'Q', 'R', 'S', 'T', 'U', 'V', 'W'};
    for (char code : MOSAIC) {
        p.esc(code);
        p.cells(FULL_BLOCK, 4);
    }
    p.line(11);
    p.say("Tekst in de rij wordt in de kopie een");
    p.line(12);
    p.say("spatie; de blokjes blijven:");
    p.line(14);
    p.esc('M');
    p.esc('G');
    p.say("TEKST");
    p.esc('W');
    p.cells(FULL_BLOCK, 5);
    p.esc('G');
    p.say("TEKST");
    p.esc('W');
    p.cells(FULL_BLOCK, 5);
    p.line(17);
    p.say("Na de kopie geschreven blokjes komen er");
    p.line(18);
    p.say("niet bij: rechts staan ze maar een keer.");
    p.line(20);
    p.esc('M');
    p.esc('V');
    p.cells(FULL_BLOCK, 8);
    p.line(21);
    // Back up onto the copied row; what is written there now is not copied again.
    p.control(VT);
    p.tab_to(14);
    p.cells(FULL_BLOCK, 8);
}

void page_cursor_on(PageWriter &p)
{
    p.title("cursor aan");
    p.line(2);
    p.say("0x11 zet de cursor aan, 0x14 zet hem");
    p.line(3);
    p.say("uit; het wissen van een pagina ook.");
    p.line(5);
    p.say("De cursor staat nu achter de vraag:");
    p.line(7);
    p.esc('C');
    p.say("Uw keuze: ");
    p.control(CURSOR_ON);
}

void page_cursor_off(PageWriter &p)
{
    p.title("cursor uit");
    p.control(CURSOR_ON);
    p.line(2);
    p.say("Deze pagina zette de cursor eerst aan");
    p.line(3);
    p.say("(0x11) en aan het einde weer uit (0x14):");
    p.line(4);
    p.say("er is geen cursor meer te zien.");
    p.line(6);
    p.esc('C');
    p.say("Uw keuze: ");
    p.control(CURSOR_OFF);
}

void page_wrapping(PageWriter &p)
{
    p.title("omloop aan de vier randen");
    p.line(2);
    p.flow("Rechts: deze zin is langer dan een rij en loopt vanzelf door op de volgende rij.");
    if (p.row() != 4) fail("the sentence must end on the row below", 12, p.row(), p.col());
    p.line(5);
    p.say("Links: 0x08 in kolom 0 gaat naar kolom");
    p.line(6);
    p.say("39 van de rij erboven, zie rechts:");
    p.line(7);
    p.control(BS);
    p.cell('*');
    p.say("(dit * staat op rij 6, kolom 39)");

    p.line(9);
    p.say("Boven: 0x0B op rij 0 gaat naar rij 23:");
    p.line(10);
    p.say("de onderste rij kwam daar zo terecht.");
    p.home();
    p.control(VT);
    p.say("Rij 23, bereikt met 0x0B vanaf rij 0");

    p.line(12);
    p.say("Onder: LF op rij 23 gaat naar rij 0;");
    p.line(13);
    p.say("zo kwam de tekst op rij 20 terecht.");
    p.line(23);
    p.control(LF);
    for (int i = 0; i < 20; ++i) p.control(LF);
    p.expect_at(20, 0);
    p.say("Rij 20: LF op rij 23, dan 20 keer LF");

    p.line(16);
    p.say("Hoek: 0x08 op rij 0, kolom 0 gaat naar");
    p.line(17);
    p.say("rij 23, kolom 39: zie het * rechtsonder.");
    p.line(18);
    p.say("Het teken erna liep door naar rij 0,");
    p.line(19);
    p.say("kolom 0: de + linksboven.");
    p.home();
    p.control(BS);
    p.cell('*');
    p.cell('+');
}

void page_escape_form_feed(PageWriter &p)
{
    p.title("einde met ESC en FF");
    p.line(2);
    p.say("Deze pagina eindigt met ESC en FF (de");
    p.line(3);
    p.say("bytes 1B 0C). Na ESC is de FF een code");
    p.line(4);
    p.say("zonder werking: de pagina wordt bij de");
    p.line(5);
    p.say("volgende niet gewist.");
    p.line(7);
    p.say("Pagina 14 komt over deze tekst heen.");
    p.end_with_escape();
}

void page_drawn_over(PageWriter &p)
{
    p.title("over pagina 13 heen");
    p.line(10);
    p.say("Hierboven staat nog de tekst van");
    p.line(11);
    p.say("pagina 13: de FF na de ESC wiste niets.");
    p.line(13);
    p.say("Dit is de laatste pagina. F8 geeft een");
    p.line(14);
    p.say("piep, F7 gaat terug, F3 stopt.");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_demo_log <output file>\n");
        return 2;
    }
    typedef void (*PageMaker)(PageWriter &);
    static const PageMaker PAGES[] = {
        page_contents, page_text_colours, page_mosaic_colours, page_sextants,
        page_backgrounds, page_flash, page_conceal, page_double_text,
        page_double_mosaic, page_cursor_on, page_cursor_off, page_wrapping,
        page_escape_form_feed, page_drawn_over,
    };

    // Before the first form feed: a line that the replay skips and never shows.
    std::string log = "KZ VideoTex demo-opname: alle kenmerken van de weergave, een per pagina.\r\n";
    int number = 1;
    for (PageMaker make : PAGES) {
        PageWriter page(number);
        make(page);
        if (page.bytes().find((char)FF) != std::string::npos) fail("form feed inside the page", number, 0, 0);
        log += (char)FF;
        log += page.bytes();
        ++number;
    }

    FILE *out = fopen(argv[1], "wb");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    bool ok = fwrite(log.data(), 1, log.size(), out) == log.size();
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
