#include "pc/entry/services.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "pc/texts/catalogue.h"
#include "terminal/terminal_driver.h"

namespace {

const char OWN_FILE[] = "/kz-videotex/diensten";

std::string problem(const std::string &path, int line, const char *format, const std::string &word)
{
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, word);
    return path + ", " + TR("regel") + " " + std::to_string(line) + ": " + text;
}

// One line's words, up to a word that begins a comment.
std::vector<std::string> words_of(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        if (w[0] == '#') break;
        words.push_back(w);
    }
    return words;
}

}  // namespace

std::vector<std::string> service_files()
{
    std::vector<std::string> files;
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *home = getenv("HOME");
    // XDG_CONFIG_HOME counts only as an absolute path; a relative one is ignored, as XDG says.
    if (config != nullptr && config[0] == '/') files.push_back(std::string(config) + OWN_FILE);
    else if (home != nullptr && home[0] != '\0') files.push_back(std::string(home) + "/.config" + OWN_FILE);
    files.push_back(std::string(KZ_SYSCONFDIR) + OWN_FILE);
    return files;
}

std::vector<Service> read_services(const std::string &path, std::vector<std::string> &problems)
{
    std::vector<Service> services;
    std::ifstream in(path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::vector<std::string> words = words_of(line);
        if (words.empty()) continue;
        if (words.size() < 2) {
            problems.push_back(problem(path, number, TR("geen adres na %s"), words[0]));
            continue;
        }
        Service s;
        s.name = words[0];
        s.address = words[1];
        s.file = path;
        s.line = number;
        bool good = true;
        for (size_t i = 2; i < words.size() && good; ++i) {
            const std::string &w = words[i];
            if (w == "--telnet") {
                s.telnet = true;
            } else if (w.compare(0, 9, "afmelden=") == 0 && w.size() > 9) {
                s.log_off = w.substr(9);
            } else if ((w[0] == '/' && (w[1] == 'B' || w[1] == 'b')) && verbindo_takes_option(w.c_str()) != 0) {
                s.speed = w;
            } else if ((w[0] == '/' && (w[1] == 'S' || w[1] == 's')) && w.size() == 3 && w[2] >= '0' && w[2] <= '2') {
                s.screen = w;
            } else {
                problems.push_back(problem(path, number, TR("onbekende optie %s"), w));
                good = false;
            }
        }
        if (good) services.push_back(s);
    }
    return services;
}

bool find_service(const std::string &name, Service &service, std::vector<std::string> &problems)
{
    for (const std::string &file : service_files()) {
        for (const Service &s : read_services(file, problems)) {
            if (s.name == name) {
                service = s;
                return true;
            }
        }
    }
    return false;
}
