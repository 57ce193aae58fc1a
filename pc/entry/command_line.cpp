#include "pc/entry/command_line.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "display/frame.h"
#include "pc/texts/message_text.h"
#include "pc/texts/catalogue.h"
#include "pc/virtual/vpc.h"
#include "porttest/report.h"

namespace {

enum class Action { help, version, hand_back };

struct KnownOption {
    const char *name;
    Action action;
    bool takes_value;
    bool value_inline_only = false;   // only as "--name=value": "--name" alone has none
};

// Every "--" option each program knows; anything else beginning with "--" is refused.
const KnownOption PAGINO_OPTIONS[] = {
    {"--help", Action::help, false},
    {"--version", Action::version, false},
    {"--export", Action::hand_back, true},
    {"--reveal", Action::hand_back, false},
    {"--frames", Action::hand_back, true, true},
    {"--log", Action::hand_back, true},
    {"--picture", Action::hand_back, true},
};

const KnownOption VERBINDO_OPTIONS[] = {
    {"--help", Action::help, false},
    {"--version", Action::version, false},
    {"--telnet", Action::hand_back, false},
    {"--line", Action::hand_back, true},
    {"--diensten", Action::hand_back, false},
    {"--picture", Action::hand_back, true},
};

const KnownOption LINKORA_OPTIONS[] = {
    {"--help", Action::help, false},
    {"--version", Action::version, false},
    {"--alle", Action::hand_back, false},
    {"--irq-zoeken", Action::hand_back, false},
};

// The help texts are printf formats; a %s is the built-in machine's description.
const char PAGINO_HELP[] = TR_MARK(
    "Gebruik: pagino logbestand [/S0 | /S1 | /S2]\n"
    "         pagino --export MAP logbestand [/S0 | /S1 | /S2]\n"
    "         pagino --frames[=FORMAAT] BESTAND... [--export MAP | --log UIT]\n"
    "                [/S0 | /S1 | /S2]\n"
    "         pagino --help | --version\n"
    "\n"
    "Speelt een VideoTex-logbestand (de bytes die een dienst naar een terminal\n"
    "zond) pagina voor pagina af in de terminal. Het logbestand mag door een pijp\n"
    "komen; - is de standaardinvoer: cat kz.log | pagino -. Een bestand zonder\n"
    "form feed dat frames van een ander formaat bevat, opent als met --frames.\n"
    "\n"
    "  /S0            80 posities, de pagina van 40 in het midden (zonder optie)\n"
    "  /S1            40 posities, met brede letters en figuren\n"
    "  /S2            80 posities, met alleen brede figuren\n"
    "  --export MAP   schrijf zonder terminal elke pagina naar MAP: pagina-NNN.png,\n"
    "                 pagina-NNN.gif (als hij knippert), pagina-NNN.txt, index.html\n"
    "  --reveal       toon de verborgen tekst van elke pagina\n"
    "  --picture=BEELD\n"
    "                 pc (zonder optie): de pagina zoals PAGINO hem tekent;\n"
    "                 videotex: zoals een Videotex-terminal hem toont, in de\n"
    "                 terminal en in --export (mozaieken in 2 x 3 blokjes, dubbele\n"
    "                 hoogte, de Britse tekenset, volle kleuren)\n"
    "  --frames       toon frames van andere formaten als pagina's: rasters van 960,\n"
    "                 1000 of 1024 bytes, EP1/EPX, TTI, edit.tf-links, JSON-frames,\n"
    "                 T42, viewdata-stromen; het formaat volgt uit de inhoud\n"
    "  --frames=FORMAAT\n"
    "                 lees ze als FORMAAT: raw, ep1, epx, tti, edittf, json, t42\n"
    "                 of vdt\n"
    "  --log UIT      schrijf de frames als een nieuw logbestand UIT en stop\n"
    "  --help, -h     toon deze hulp\n"
    "  --version, -V  toon programma en versie\n"
    "  --             wat volgt is geen optie meer, bijv. pagino -- --oud.log\n"
    "\n"
    "Toetsen:\n"
    "  F8 of PgDn     volgende pagina\n"
    "  F7 of PgUp     vorige pagina\n"
    "  F3             einde\n"
    "  Ctrl-C         meteen einde, zoals het signaal SIGINT (afsluitstatus 130)\n"
    "  F2             toon of verberg de verborgen tekst\n"
    "  Elke andere toets laat de bel gaan en toont dezelfde pagina opnieuw.\n"
    "\n"
    "Instelling:\n"
    "  SCHERM         soort en grootte van het scherm: eerst M (monochroom),\n"
    "                 L (klein scherm) of C (kleur), dan de rijen op positie 2-3\n"
    "                 en de kolommen op positie 5-6, bijv. SCHERM=M,25,80\n"
    "\n"
    "Afsluitstatus: 0 na F3; 130 na Ctrl-C; 1 bij de gebruikstekst, een onbekende\n"
    "optie, een logbestand dat niet opengaat, frames die niet te lezen zijn en\n"
    "--export zonder MAP of met meer dan een logbestand.\n"
    "\n"
    "Meer in pagino(1).\n");

const char LINKORA_HELP[] = TR_MARK(
    "Gebruik: linkora [--alle] [--irq-zoeken]\n"
    "         linkora --help | --version\n"
    "\n"
    "Onderzoekt de seriele poorten COM1 tot en met COM4 (/dev/ttyS0 tot en met\n"
    "/dev/ttyS3) van deze computer: welke UART er zit, op welke IRQ een Hayes-modem\n"
    "antwoordt, en de IRQ van de muis. Het verslag gaat naar standaarduitvoer.\n"
    "De UART, zijn soort en zijn IRQ zegt de kernel (/sys/class/tty); het modem\n"
    "krijgt \"ATQ0E1V1\" op 1200 bit/s. De console van de kernel en poorten die een\n"
    "ander programma gebruikt, worden niet aangeraakt. Nodig: lid zijn van de groep\n"
    "dialout (of root). Na het onderzoek is elke poort zoals hij was.\n"
    "\n"
    "  --alle           zoek daarna ook een modem op /dev/ttyUSB* en /dev/ttyACM*\n"
    "  --irq-zoeken     laat de kernel de IRQ van elke poort zoeken (alleen root);\n"
    "                   daarna staat de poort weer op zijn oude IRQ\n"
    "  --help, -h       toon deze hulp\n"
    "  --version, -V    toon programma en versie\n"
    "\n"
    "Instellingen:\n"
    "  LINKORA_MACHINE  onderzoek in plaats daarvan een virtuele PC: een\n"
    "                   beschrijving, het pad van een bestand met een beschrijving,\n"
    "                   of standaard:\n"
    "  %s\n"
    "  LINKORA_TIME     bij een virtuele PC: real (zonder instelling), op de klok van\n"
    "                   de computer; virtual: op virtuele tijd, in milliseconden\n"
    "\n"
    "Afsluitstatus: 0 na het verslag; 1 bij een onbekende optie; 2 bij een ander\n"
    "argument (linkora leest er geen en onderzoekt dan niets), bij een\n"
    "beschrijving of een LINKORA_TIME die niet klopt, bij --irq-zoeken zonder root\n"
    "en bij --alle of --irq-zoeken met LINKORA_MACHINE.\n"
    "\n"
    "Meer in linkora(1), ook alle onderdelen van een beschrijving.\n");

const char VERBINDO_HELP[] = TR_MARK(
    "Gebruik: verbindo host:poort [logbestand] [/Bsnelheid] [/S0 | /S1 | /S2]\n"
    "         verbindo --telnet host:poort [logbestand] [opties]\n"
    "         verbindo --line APPARAAT nummer [logbestand] [opties]\n"
    "         verbindo dienst [logbestand] [opties]\n"
    "         verbindo --diensten\n"
    "         verbindo --help | --version\n"
    "\n"
    "Belt met de Hayes-modem van een virtuele PC (een 16550A op COM1, IRQ 4) een\n"
    "VideoTex-dienst en toont zijn pagina's in de terminal zoals PAGINO ze toont.\n"
    "\n"
    "  host:poort     wat de modem belt (ATDT host:poort): een TCP-verbinding,\n"
    "                 bijv. 127.0.0.1:6502 of [::1]:6502; zonder poort poort 23\n"
    "  dienst         een naam uit ~/.config/kz-videotex/diensten of\n"
    "                 /etc/kz-videotex/diensten: het adres en de opties van die regel\n"
    "  logbestand     een nieuw bestand met elke ontvangen byte (7 bits), voor\n"
    "                 pagino; een bestaand bestand wordt geweigerd\n"
    "  /Bsnelheid     1200 (zonder optie), 2400, 4800, 9600, 19200, 38400, 57600\n"
    "                 of 115200 bit/s\n"
    "  /S0 /S1 /S2    de weergave, als bij pagino\n"
    "  /C1            de modem op COM1 (de enige poort van deze PC)\n"
    "  --telnet       de verbinding spreekt telnet, voor diensten die bellers met\n"
    "                 telnet op volle snelheid bedienen\n"
    "  --line APPARAAT  de lijn van COM1 is het seriele apparaat APPARAAT (bijv.\n"
    "                 /dev/ttyUSB0) met een echte modem erachter; nummer is dan\n"
    "                 een telefoonnummer\n"
    "  --diensten     toon de diensten en het bestand van elk\n"
    "  --picture=BEELD\n"
    "                 pc (zonder optie): de pagina's zoals PAGINO ze tekent;\n"
    "                 videotex: zoals een Videotex-terminal ze toont\n"
    "  --help, -h     toon deze hulp\n"
    "  --version, -V  toon programma en versie\n"
    "  --             wat volgt is geen optie meer\n"
    "\n"
    "Toetsen:\n"
    "  letters, cijfers en tekens  gaan zoals getypt naar de dienst\n"
    "  # of Enter     de verzendtoets (0x5F)\n"
    "  Backspace      0x08; de pijltjes 0x08, 0x09, 0x0A en 0x0B\n"
    "  F3             ophangen (na de afmeldtoetsen van de dienst) en einde\n"
    "  F2             toon of verberg de verborgen tekst van de pagina\n"
    "  Ctrl-C         meteen einde, zoals het signaal SIGINT (afsluitstatus 130)\n"
    "  Elke andere toets laat de bel gaan.\n"
    "\n"
    "Afsluitstatus: 0 na F3; 1 bij de gebruikstekst, een onbekende optie, een adres\n"
    "dat er geen is, een logbestand dat al bestaat of niet gemaakt kan worden, en als\n"
    "het logbestand niet verder geschreven kon worden; 2 als er geen modem is of er\n"
    "geen verbinding komt.\n"
    "\n"
    "Meer in verbindo(1).\n");

struct ProgramFacts {
    const char *name;
    const char *version;   // the one the program itself shows
    const char *help;
    const KnownOption *options;
    size_t option_count;
};

ProgramFacts facts_of(FrontProgram program)
{
    if (program == FrontProgram::verbindo) {
        // The newest program of the toolkit has no version apart from the toolkit's.
        return {"verbindo", KZ_PROJECT_VERSION, VERBINDO_HELP, VERBINDO_OPTIONS,
                sizeof VERBINDO_OPTIONS / sizeof VERBINDO_OPTIONS[0]};
    }
    if (program == FrontProgram::linkora) {
        return {"linkora", LINKORA_VERSION, LINKORA_HELP, LINKORA_OPTIONS,
                sizeof LINKORA_OPTIONS / sizeof LINKORA_OPTIONS[0]};
    }
    return {"pagino", PAGINO_VERSION, PAGINO_HELP, PAGINO_OPTIONS,
            sizeof PAGINO_OPTIONS / sizeof PAGINO_OPTIONS[0]};
}

// The known option an argument names, as "--name" or, for one that takes a value,
// "--name=value"; `inline_value` then points after the "=". "-h" and "-V" are the short
// names every program's help and version have.
const KnownOption *known_option(const ProgramFacts &facts, const char *argument, const char *&inline_value)
{
    inline_value = nullptr;
    if (strcmp(argument, "-h") == 0) argument = "--help";
    if (strcmp(argument, "-V") == 0) argument = "--version";
    for (size_t i = 0; i < facts.option_count; ++i) {
        const KnownOption &o = facts.options[i];
        size_t n = strlen(o.name);
        if (strncmp(argument, o.name, n) != 0) continue;
        if (argument[n] == '\0') return &o;
        if (argument[n] == '=' && o.takes_value) {
            inline_value = argument + n + 1;
            return &o;
        }
    }
    return nullptr;
}

}  // namespace

std::string front_usage(FrontProgram program)
{
    const std::string help = TR(facts_of(program).help);
    return help.substr(0, help.find("\n\n") + 1);
}

const FrontOption *FrontCommandLine::find(const char *name) const
{
    for (size_t i = options.size(); i > 0; --i) {
        if (options[i - 1].name == name) return &options[i - 1];
    }
    return nullptr;
}

FrontCommandLine take_front_options(FrontProgram program, int &argc, char **argv)
{
    const ProgramFacts facts = facts_of(program);
    FrontCommandLine line;
    int kept = 1;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        const bool short_name = strcmp(argument, "-h") == 0 || strcmp(argument, "-V") == 0;
        if (options_ended || (strncmp(argument, "--", 2) != 0 && !short_name)) {
            argv[kept++] = argv[i];
            continue;
        }
        if (strcmp(argument, "--") == 0) {
            options_ended = true;
            continue;
        }
        const char *inline_value;
        const KnownOption *option = known_option(facts, argument, inline_value);
        line.answered = option == nullptr || option->action != Action::hand_back;
        if (option == nullptr) {
            fprintf(stderr, TR("%s: onbekende optie %s (zie %s --help)\n"), facts.name, message_text(argument, stderr).c_str(),
                    facts.name);
            line.exit_status = 1;
        } else if (option->action == Action::help) {
            printf(TR(facts.help), VPC_DEFAULT_DEVICES);
        } else if (option->action == Action::version) {
            printf("%s %s (%s %s)\n", facts.name, facts.version, KZ_PROJECT_NAME, KZ_PROJECT_VERSION);
        }
        if (line.answered) return line;

        FrontOption taken;
        taken.name = option->name;
        if (inline_value != nullptr) {
            taken.has_value = true;
            taken.value = inline_value;
        } else if (option->takes_value && !option->value_inline_only && i + 1 < argc) {
            taken.has_value = true;
            taken.value = argv[++i];
        }
        line.options.push_back(taken);
    }
    argc = kept;
    argv[argc] = nullptr;
    return line;
}
