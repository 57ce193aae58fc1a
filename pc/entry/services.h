// The services a user calls VERBINDO by name: one a line in the user's file
// ($XDG_CONFIG_HOME/kz-videotex/diensten, without it ~/.config/kz-videotex/diensten), then in
// the system's (/etc/kz-videotex/diensten):
//   naam adres [--telnet] [/Bsnelheid] [/Sn] [afmelden=TOETSEN]
// A word that begins with "#" begins a comment to the end of its line ("#" inside a word,
// as in afmelden=*90#, is the send key). The first line of a name counts.
#ifndef PC_ENTRY_SERVICES_H
#define PC_ENTRY_SERVICES_H

#include <string>
#include <vector>

struct Service {
    std::string name, address;
    bool telnet = false;
    std::string speed;     // "/B9600", or empty
    std::string screen;    // "/S1", or empty
    std::string log_off;   // the keys sent before hanging up; "#" the send key
    std::string file;      // where it is written
    int line = 0;
};

// The files looked in, the user's first.
std::vector<std::string> service_files();

// The services of one file, in order; a line that is no service is told in `problems`
// ("FILE, regel N: ..."). A file that is not there has none.
std::vector<Service> read_services(const std::string &path, std::vector<std::string> &problems);

// The service of that name in the first file that has it; false when none has.
bool find_service(const std::string &name, Service &service, std::vector<std::string> &problems);

#endif
