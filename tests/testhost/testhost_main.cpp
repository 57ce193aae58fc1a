// testhost: the tests' Videotex service, also for trying a terminal by hand, e.g.
//   build/tests/testhost/testhost --pages samples/demo.log --bps 1200
// then build/verbindo 127.0.0.1:PORT with the port it prints.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/testhost/videotex_host.h"

namespace {

const char USAGE[] =
    "usage: testhost [options]\n"
    "Listens on 127.0.0.1 on a port the system chooses, prints \"port N\", serves callers.\n"
    "  --pages FILE        the pages of a log (split at each form feed), numbered from 1\n"
    "  --page NN=TEXT      page NN, with escapes \\f \\r \\n \\e \\\\ \\xHH\n"
    "  --play FILE         sends FILE as it is on connecting (a capture), instead of page 1\n"
    "  --bps N             paces the bytes at N bit/s, 10 bits a byte (default 1200);\n"
    "                      0: as fast as TCP takes them\n"
    "  --telnet            a telnet server, at full speed unless --bps is given\n"
    "  --parity            even parity in bit 7 of every data byte\n"
    "  --cut N             closes the connection after N data bytes\n"
    "  --refuse            nothing listens on the port printed\n"
    "  --never-accept      a call to the port is never answered\n"
    "  --sessions N        ends after N callers have gone (default 1)\n"
    "  --lifetime S        ends after S seconds at the latest (default 120)\n"
    "  --port-file FILE    also writes \"port N\" to FILE\n"
    "  --received FILE     records every byte received, as received\n"
    "  --sent FILE         records the data bytes sent, bit 7 cleared, without telnet\n"
    "A caller gets the first page on connecting, the next after the send key (0x5F, '_')\n"
    "and page NN after \"*NN\" and the send key.\n";

bool read_file(const char *path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

[[noreturn]] void bad(const char *what, const char *arg)
{
    fprintf(stderr, "testhost: %s: %s\n%s", what, arg, USAGE);
    exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    TestHostConfig c;
    bool bps_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) bad("missing value", argv[i]);
            return argv[++i];
        };
        if (a == "--pages") {
            const char *path = value();
            std::string log;
            if (!read_file(path, log)) bad("cannot read", path);
            for (auto &p : test_host_pages_of_log(log)) c.pages[p.first] = p.second;
        } else if (a == "--page") {
            const char *v = value();
            const char *eq = strchr(v, '=');
            if (eq == nullptr || eq == v) bad("give --page NN=TEXT", v);
            c.pages[atoi(v)] = test_host_unescape(eq + 1);
        } else if (a == "--play") {
            const char *path = value();
            if (!read_file(path, c.play)) bad("cannot read", path);
            c.has_play = true;
        } else if (a == "--bps") {
            c.bit_rate = atoi(value());
            bps_given = true;
        } else if (a == "--telnet") {
            c.telnet = true;
        } else if (a == "--parity") {
            c.parity = true;
        } else if (a == "--cut") {
            c.cut_after = atol(value());
        } else if (a == "--refuse") {
            c.refuse = true;
        } else if (a == "--never-accept") {
            c.never_accept = true;
        } else if (a == "--sessions") {
            c.sessions = atoi(value());
        } else if (a == "--lifetime") {
            c.lifetime_s = atof(value());
        } else if (a == "--port-file") {
            c.port_file = value();
        } else if (a == "--received") {
            c.received_file = value();
        } else if (a == "--sent") {
            c.sent_file = value();
        } else if (a == "--help") {
            fputs(USAGE, stdout);
            return 0;
        } else {
            bad("unknown option", argv[i]);
        }
    }
    if (c.telnet && !bps_given) c.bit_rate = 0;
    if (c.bit_rate < 0 || c.sessions < 1 || c.lifetime_s <= 0) bad("bad value", "--bps, --sessions or --lifetime");
    return test_host_run(c, 1);
}
