#include "tests/terminal/verbindo_run.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "terminal/terminal_driver.h"
#include "tests/replay/golden_log.h"
#include "tests/replay/pagino_run.h"

namespace {

// golden_log_line's form without its "log <name>" head, and nothing after the count of an
// empty run of bytes, so that no line of a golden file ends in a blank.
std::string bytes_line(const std::string &bytes)
{
    std::string line = golden_log_line(true, "", bytes);
    line = line.substr(line.find(" ("));
    if (bytes.empty()) line = line.substr(0, line.find(':')) + "\n";
    return line;
}

// The key chooser's view of the run in progress (one run per child process).
struct Chooser {
    const VerbindoRun *run = nullptr;
    VpcScriptedRemote *far = nullptr;
    TestModem *modem = nullptr;
    size_t expected = 0;     // far-end bytes due before it closes
    size_t next = 0;
    int64_t start = 0, last_key = 0, quiet_since = -1, dialled = -1;
    bool fifo_at_keys = true;
};
Chooser chooser;

bool connected_ever()
{
    if (chooser.modem != nullptr) return chooser.modem->connect_time() >= 0;
    return chooser.far != nullptr && chooser.far->connected_ever();
}

int64_t connect_time()
{
    return chooser.modem != nullptr ? chooser.modem->connect_time() : chooser.far->connect_time();
}

// Everything the far end had is on its way or there.
bool far_end_idle()
{
    if (chooser.modem != nullptr) return chooser.modem->idle();
    return chooser.far->handed_over().size() >= chooser.expected;
}

// The dial is seen at the program's key checks, which it makes all the time it dials.
void note_dial(int64_t now)
{
    if (chooser.dialled >= 0) return;
    if (chooser.modem != nullptr && chooser.modem->dial_time() >= 0) chooser.dialled = chooser.modem->dial_time();
    if (chooser.far != nullptr && chooser.far->dials() > 0) chooser.dialled = now;
}

uint32_t choose_key()
{
    const int64_t now = vpc_now_us();
    const VerbindoRun &run = *chooser.run;
    note_dial(now);
    if (chooser.next >= run.keys.size()) {
        return now - chooser.last_key > run.limit_us ? VPC_STOP_RUN : VPC_NO_KEY_YET;
    }
    if (now - chooser.start > run.limit_us) return VPC_STOP_RUN;
    const SessionKey &k = run.keys[chooser.next];
    int64_t base = -1;
    switch (k.when) {
    case SessionKey::after_start:
        base = chooser.start;
        break;
    case SessionKey::after_connect:
        if (connected_ever()) base = connect_time();
        break;
    case SessionKey::while_dialling:
        if (chooser.dialled >= 0 && !connected_ever()) base = chooser.dialled;
        break;
    case SessionKey::when_quiet:
        if (connected_ever() && far_end_idle() && vpc_next_line_event_us() < 0) {
            if (chooser.quiet_since < 0) chooser.quiet_since = now;
            base = chooser.quiet_since;
        } else {
            chooser.quiet_since = -1;
        }
        break;
    }
    if (base < 0 || now - base < k.delay_us) return VPC_NO_KEY_YET;
    ++chooser.next;
    chooser.last_key = now;
    if (!vpc_uart_state(run.far_port > 0 ? run.far_port : 1).fifo_enabled) chooser.fifo_at_keys = false;
    chooser.quiet_since = -1;
    return k.key;
}

struct Snapshot {
    VpcUartState uart[4];
    PcFarPtr vectors[256];
    uint8_t mask;
};

Snapshot snapshot()
{
    Snapshot s;
    for (int p = 1; p <= 4; ++p) s.uart[p - 1] = vpc_uart_state(p);
    for (int v = 0; v < 256; ++v) s.vectors[v] = vpc_vector((uint8_t)v);
    s.mask = vpc_pic_mask();
    return s;
}

std::string differences(const Snapshot &a, const Snapshot &b)
{
    std::ostringstream s;
    for (int p = 0; p < 4; ++p) {
        const VpcUartState &x = a.uart[p], &y = b.uart[p];
        if (x.ier != y.ier || x.mcr != y.mcr || x.lcr != y.lcr || x.dll != y.dll || x.dlm != y.dlm ||
            x.fifo_enabled != y.fifo_enabled) {
            s << "COM" << p + 1 << " registers differ; ";
        }
    }
    for (int v = 0; v < 256; ++v) {
        if (a.vectors[v].offset != b.vectors[v].offset || a.vectors[v].segment != b.vectors[v].segment) {
            s << "vector " << v << " differs; ";
        }
    }
    if (a.mask != b.mask) s << "mask differs; ";
    return s.str();
}

std::string read_file(const std::string &path, bool &exists)
{
    std::ifstream in(path, std::ios::binary);
    exists = (bool)in;
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

const std::string EXISTING_TEXT = "een eerdere sessie\x0C";

VerbindoResult run_here(const VerbindoRun &run)
{
    RunDirectory dir;
    if (!run.existing_file.empty()) dir.write(run.existing_file, EXISTING_TEXT);
    std::shared_ptr<VpcScriptedRemote> far;
    if (run.far_port > 0) {
        far = std::make_shared<VpcScriptedRemote>(run.answer, run.answer_after_us);
        for (const FarEndChunk &c : run.far_bytes) far->add_bytes(c.after_us, c.bytes);
        if (run.close_after_us >= 0) far->close_at(run.close_after_us);
        vpc_set_remote(run.far_port, far);
    }
    if (run.modem) vpc_set_serial_line(1, run.line ? run.line : run.modem);
    vpc_boot(run.machine);
    chooser.run = &run;
    chooser.far = far.get();
    chooser.modem = run.modem.get();
    for (const FarEndChunk &c : run.far_bytes) {
        if (run.close_after_us < 0 || c.after_us < run.close_after_us) chooser.expected += c.bytes.size();
    }
    chooser.start = vpc_now_us();
    chooser.last_key = chooser.start;
    vpc_choose_keys(choose_key);

    VerbindoResult r;
    r.screen_before = vpc_screen_dump();
    const Snapshot before = snapshot();
    r.run = vpc_run_main(verbindo_main, "VERBINDO", run.args);
    note_dial(vpc_now_us());
    if (chooser.dialled >= 0) r.dial_to_end_us = vpc_now_us() - chooser.dialled;
    r.midnight_flag = vpc_memory()[0x470];
    r.screen_after = vpc_screen_dump();
    r.restore_report = differences(before, snapshot());
    r.restored = r.restore_report.empty();
    r.fifo_at_keys = chooser.fifo_at_keys && !run.keys.empty();
    // The log is the second argument that is no option.
    int plain = 0;
    for (const std::string &a : run.args) {
        if (a.empty() || a[0] == '/') continue;
        if (++plain == 2) r.log = read_file(dir.path() + "/" + a, r.log_exists);
    }
    if (!run.existing_file.empty()) {
        bool exists = false;
        r.existing_after = read_file(dir.path() + "/" + run.existing_file, exists);
    }
    if (far) {
        r.far_sent = far->sent();
        r.far_handed = far->handed_over();
        r.far_number = far->number();
        r.far_dials = far->dials();
        r.far_hangups = far->hangups();
    }
    r.line_heard = vpc_line_heard(run.far_port > 0 ? run.far_port : 1);
    if (run.modem) {
        r.far_sent = run.modem->far_heard();
        r.far_number = run.modem->number();
        r.far_dials = run.modem->dial_time() >= 0 ? 1 : 0;
        r.far_hangups = run.modem->hangups();
        r.line_heard = run.modem->heard();
        vpc_set_serial_line(1, nullptr);
    }
    vpc_set_remote(run.far_port > 0 ? run.far_port : 1, nullptr);
    return r;
}

std::string serialise(const VerbindoResult &r)
{
    std::string out;
    put_field(out, std::to_string(r.run.exit_code) + " " + (r.run.finished ? "1" : "0") + " " +
                 (r.log_exists ? "1" : "0") + " " + std::to_string(r.far_dials) + " " +
                 std::to_string(r.far_hangups) + " " + (r.restored ? "1" : "0") + " " + (r.fifo_at_keys ? "1" : "0") +
                 " " + std::to_string(r.dial_to_end_us) + " " + std::to_string(r.midnight_flag));
    for (const std::string *f : {&r.run.out, &r.run.err, &r.screen_before, &r.screen_after, &r.log,
                                 &r.existing_after, &r.far_sent, &r.far_handed, &r.far_number,
                                 &r.line_heard, &r.restore_report}) {
        put_field(out, *f);
    }
    put_field(out, std::to_string(r.run.screens.size()));
    for (const std::string &s : r.run.screens) put_field(out, s);
    return out;
}

bool deserialise(const std::string &in, VerbindoResult &r)
{
    size_t pos = 0;
    std::string numbers, count;
    if (!get_field(in, pos, numbers)) return false;
    int finished = 0, log_exists = 0, restored = 0, fifo = 0;
    long long dial_to_end = -1;
    if (sscanf(numbers.c_str(), "%d %d %d %d %d %d %d %lld %d", &r.run.exit_code, &finished, &log_exists, &r.far_dials,
               &r.far_hangups, &restored, &fifo, &dial_to_end, &r.midnight_flag) != 9) {
        return false;
    }
    r.fifo_at_keys = fifo != 0;
    r.dial_to_end_us = dial_to_end;
    r.run.finished = finished != 0;
    r.log_exists = log_exists != 0;
    r.restored = restored != 0;
    for (std::string *f : {&r.run.out, &r.run.err, &r.screen_before, &r.screen_after, &r.log, &r.existing_after,
                           &r.far_sent, &r.far_handed, &r.far_number, &r.line_heard, &r.restore_report}) {
        if (!get_field(in, pos, *f)) return false;
    }
    if (!get_field(in, pos, count)) return false;
    r.run.screens.resize((size_t)strtoull(count.c_str(), nullptr, 10));
    for (std::string &s : r.run.screens) {
        if (!get_field(in, pos, s)) return false;
    }
    return pos == in.size();
}

const char *state_name(VpcRemote::State s)
{
    switch (s) {
    case VpcRemote::State::connected: return "connected";
    case VpcRemote::State::busy: return "busy";
    case VpcRemote::State::no_answer: return "no answer";
    case VpcRemote::State::no_carrier: return "no carrier";
    case VpcRemote::State::no_dialtone: return "no dialtone";
    case VpcRemote::State::error: return "error";
    default: return "dialling";
    }
}

std::string key_label(uint16_t key)
{
    if (key >= 0x20 && key < 0x7F) return std::string("'") + (char)key + "'";
    switch (key) {
    case 0x0008: return "Backspace";
    case 0x000D: return "Enter";
    case 0x4800: return "Up";
    case 0x4B00: return "Left";
    case 0x4D00: return "Right";
    case 0x5000: return "Down";
    default: return key_name(key);
    }
}

std::string when_label(const SessionKey &k)
{
    const std::string ms = std::to_string(k.delay_us / 1000) + " ms";
    switch (k.when) {
    case SessionKey::after_start: return ms + " after the start";
    case SessionKey::after_connect: return ms + " after the far end answered";
    case SessionKey::while_dialling: return ms + " into the dial";
    default: return ms + " after the line went quiet";
    }
}

}  // namespace

VpcMachine VerbindoRun::default_machine()
{
    VpcMachine m;
    m.screen_text = {"C:\\KZ>VERBINDO"};
    m.cursor_row = 1;
    m.com[0].kind = VpcUartKind::u16550a;
    m.com[0].irq = 4;
    m.com[0].line = VpcLineDevice::hayes_modem;
    return m;
}

VerbindoResult run_verbindo(const VerbindoRun &run)
{
    std::string bytes;
    VerbindoResult result;
    if (!bytes_from_child([&] { return serialise(run_here(run)); }, bytes) || !deserialise(bytes, result)) {
        result.run.exit_code = -2;
        result.run.out = "(the run's process failed)";
    }
    return result;
}

std::string far_end_bytes(const VerbindoRun &run)
{
    std::string all;
    for (const FarEndChunk &c : run.far_bytes) {
        if (run.close_after_us < 0 || c.after_us < run.close_after_us) all += c.bytes;
    }
    return all;
}

std::string describe_session(const VerbindoRun &run, const VerbindoResult &result)
{
    std::ostringstream s;
    s << "command: VERBINDO";
    for (const std::string &a : run.args) s << " " << a;
    s << "\n";
    if (run.far_port > 0) {
        s << "far end on COM" << run.far_port << ": " << state_name(run.answer) << " after "
          << run.answer_after_us / 1000 << " ms";
        if (run.close_after_us >= 0) s << ", closes " << run.close_after_us / 1000 << " ms after";
        s << "\n";
        for (const FarEndChunk &c : run.far_bytes) s << "  at " << c.after_us / 1000 << " ms" << bytes_line(c.bytes);
    } else {
        s << "far end: none\n";
    }
    s << "keys:";
    for (const SessionKey &k : run.keys) s << " " << key_label(k.key) << " (" << when_label(k) << ")";
    s << (run.keys.empty() ? " (none)\n" : "\n");
    s << "exit code: " << result.run.exit_code << (result.run.finished ? "" : " (stopped)") << "\n";
    s << "far end heard" << bytes_line(result.far_sent);
    s << (result.log_exists ? "log written" + bytes_line(result.log) : std::string("log: none\n"));
    s << "--- standard output (" << result.run.out.size() << " bytes)\n" << escaped(result.run.out);
    s << "--- standard error (" << result.run.err.size() << " bytes)\n" << escaped(result.run.err);
    const size_t total = result.run.screens.size();
    for (size_t i = 0; i < total; ++i) {
        std::string title = "screen " + std::to_string(i + 1) + " of " + std::to_string(total) + "; then " +
                            (i < run.keys.size() ? key_label(run.keys[i].key) : std::string("the run stops"));
        s << screen_section(title, result.run.screens[i]);
    }
    s << screen_section("screen after the run", result.screen_after);
    return s.str();
}
