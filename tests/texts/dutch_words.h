// Dutch words the programs' texts use, none of them an English word: a text in English that
// still holds one was left untranslated.
#ifndef TESTS_TEXTS_DUTCH_WORDS_H
#define TESTS_TEXTS_DUTCH_WORDS_H

#include <ctype.h>

#include <set>
#include <string>
#include <vector>

// The Dutch words of the text, as they stand in it, but for the names that stay Dutch in
// English too (options, settings, the export's file names).
inline std::vector<std::string> dutch_words(std::string text)
{
    static const char *const names[] = {"--irq-zoeken", "--alle", "SCHERM", "standaard", "pagina-",
                                        "LINKORA_MACHINE", "LINKORA_TIME"};
    for (const char *name : names) {
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, std::string(name).size(), " ");
    }
    static const std::set<std::string> dutch = {
        "aan", "aangemaakt", "aanroep", "afgebroken", "afsluitstatus", "afwezig", "al", "alleen", "als", "andere",
        "antwoord", "apparaat", "bellen", "belt", "beschrijving", "bestaat", "bestand", "bestanden", "bij",
        "bijv", "binnen", "brede", "controleer", "dan", "dat", "de", "deze", "dezelfde", "dienst", "dit",
        "een", "eerste", "einde", "elke", "en", "er", "figuren", "fout", "gaat", "gebruik", "geen",
        "gegeven", "geheugen", "gelezen", "geldt", "gemaakt", "geopend", "gesprek", "gevonden", "geweigerd",
        "gewoon", "groot", "groter", "heeft", "het", "hij", "hulp", "ingebouwde", "instelling", "instellingen",
        "kan", "kiezen", "kiestoon", "klopt", "kolom", "kolommen", "koppelingen", "kunnen", "leeg", "lees",
        "lezen", "lijn", "logbestand", "logboek", "meer", "met", "muis", "naam", "naar", "niet",
        "nieuw", "nieuwe", "nummer", "om", "onbekend", "onbekende", "onderbroken", "onderzoek", "ongeldig",
        "ongeldige", "ontvangen", "ook", "op", "ophangen", "optie", "opties", "pagina", "paginas", "poort",
        "poorten", "posities", "regel", "rij", "rijen", "schijf", "scherm", "schrijf", "seriele", "snelheid",
        "staat", "te", "tekens", "tekst", "terug", "toets", "toetsen", "toon", "tot", "uit", "van", "verbinding",
        "verbonden", "verbroken", "verder", "verslag", "virtuele", "volgende", "voor", "vorige", "weer", "wordt",
        "worden", "zenden", "zijn", "zoals", "zoeken", "zonder",
    };
    std::vector<std::string> found;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        const unsigned char c = i < text.size() ? (unsigned char)text[i] : ' ';
        if (isalpha(c) || c == '\'') {
            word += (char)tolower(c);
            continue;
        }
        std::string bare;
        for (char w : word) {
            if (w != '\'') bare += w;
        }
        if (dutch.count(bare) != 0) found.push_back(word);
        word.clear();
    }
    return found;
}

#endif
