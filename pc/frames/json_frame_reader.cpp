#include "pc/frames/json_frame_reader.h"

#include <stdio.h>

#include "common/shown_text.h"
#include "pc/frames/edittf_reader.h"
#include "pc/frames/frame_grid.h"
#include "pc/frames/json_parser.h"
#include "pc/frames/stream_reader.h"
#include "pc/texts/formatted.h"

namespace {

bool is_type(const std::u32string &type, const char *name)
{
    std::u32string wanted;
    for (const char *p = name; *p != '\0'; ++p) wanted += (char32_t)*p;
    return type == wanted;
}

std::string ascii(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) out += c >= 0x20 && c < 0x7F ? (char)c : '?';
    return out;
}

// Each character one byte, as the service sends it.
bool bytes_of(const std::u32string &text, const std::string &place, std::string &out, FrameFault &fault)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0xFF) {
            char code[16];
            snprintf(code, sizeof code, "U+%04X", (unsigned)text[i]);
            return frame_fault(fault, place + formatted(TR(", teken %zu"), i + 1),
                               formatted(TR("teken %s past niet in een byte"), code));
        }
        out += (char)text[i];
    }
    return true;
}

std::string title_of(const JsonValue &frame)
{
    const JsonValue *pid = frame.member("pid");
    if (pid == nullptr || pid->kind != JsonValue::object) return std::string();
    std::string title;
    const JsonValue *page = pid->member("page-no");
    if (page != nullptr && page->kind == JsonValue::number) title = page->number_text;
    const JsonValue *id = pid->member("frame-id");
    if (id != nullptr && id->kind == JsonValue::string) title += ascii(id->text);
    return title;
}

bool read_frame(const JsonValue &frame, const std::string &where, FrameSink &sink, FrameFault &fault)
{
    const std::string prefix = where.empty() ? std::string() : where + ".";
    if (frame.kind != JsonValue::object) return frame_fault(fault, where.empty() ? std::string(TR("het bestand")) : where, TR("geen object"));
    const JsonValue *content = frame.member("content");
    if (content == nullptr || content->kind != JsonValue::object) {
        return frame_fault(fault, prefix + "content", TR("ontbreekt of is geen object"));
    }
    const JsonValue *type = content->member("type");
    const JsonValue *data = content->member("data");
    if (type == nullptr || type->kind != JsonValue::string) {
        return frame_fault(fault, prefix + "content.type", TR("ontbreekt of is geen tekst"));
    }
    if (data == nullptr || data->kind != JsonValue::string) {
        return frame_fault(fault, prefix + "content.data", TR("ontbreekt of is geen tekst"));
    }
    const std::string data_place = prefix + "content.data";
    Frame out;
    out.title = title_of(frame);
    if (is_type(type->text, "rawV")) {
        std::string bytes;
        if (!bytes_of(data->text, data_place, bytes, fault)) return false;
        out.stream = stream_as_frame(bytes);
    } else if (is_type(type->text, "rawT")) {
        std::string bytes;
        if (!bytes_of(data->text, data_place, bytes, fault)) return false;
        if (bytes.empty() || bytes.size() % GRID_COLUMNS != 0 || bytes.size() > (size_t)(GRID_MAX_ROWS * GRID_COLUMNS)) {
            return frame_fault(fault, data_place,
                               formatted(TR("een raster (rawT) heeft rijen van 40 tekens, hoogstens 25; dit heeft %zu tekens"),
                                         bytes.size()));
        }
        FrameGrid grid;
        grid.rows = (int)(bytes.size() / GRID_COLUMNS);
        for (size_t i = 0; i < bytes.size(); ++i) grid.cells[i] = (uint8_t)bytes[i];
        out.stream = grid_to_stream(grid);
        out.last_row = grid_last_row(grid);
    } else if (is_type(type->text, "edit.tf")) {
        FrameGrid grid;
        if (!edittf_link_grid(ascii(data->text), data_place, grid, fault)) return false;
        out.stream = grid_to_stream(grid);
        out.last_row = grid_last_row(grid);
    } else {
        return frame_fault(fault, prefix + "content.type",
                           formatted(TR("soort \"%s\" kan pagino niet lezen (wel rawV, rawT en edit.tf)"),
                                     ascii(type->text).c_str()));
    }
    sink.frame(out.stream, out.title, out.last_row);
    return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string json_place(const JsonFault &f)
{
    return formatted(TR("regel %zu, kolom %zu"), (size_t)f.line, (size_t)f.column);
}

// A list of frames is read an item at a time, each item held whole; anything else is one
// document, held whole. Faults are said as reading it whole would say them: the first
// fault of the JSON itself, else the first frame that cannot be read.
class JsonReader : public FrameReader {
public:
    explicit JsonReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &fault) override
    {
        for (size_t i = 0; i < n; ++i) {
            if (!take((char)bytes[i], fault)) return false;
        }
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        switch (state_) {
        case State::start:
        case State::whole: return read_whole(fault);
        case State::item: {
            JsonValue value;
            JsonFault f;
            char next;
            // The file ends inside the list: where it ends, unless the item itself is wrong.
            if (json_parse_item(held_, line_, column_, 1, value, next, f) || f.message.empty()) {
                json_fail_at(held_, line_, column_, held_.size(), TR("verwacht: \",\" of \"]\""), f);
            }
            return json_fault(f, fault);
        }
        case State::after: break;
        }
        if (frame_fault_.place.empty() && items_ == 0) return frame_fault(fault, TR("het bestand"), TR("een lege lijst, zonder frames"));
        if (!frame_fault_.place.empty()) {
            fault = frame_fault_;
            return false;
        }
        return true;
    }

private:
    enum class State { start, whole, item, after };
    FrameSink &sink_;
    State state_ = State::start;
    std::string held_;        // the file so far (start, whole) or the item so far (item)
    size_t line_ = 1, column_ = 1;   // of held_'s first byte (item), of the next byte (after)
    // The item's shape so far, to see where it ends.
    int depth_ = 0;
    bool in_text_ = false, escaped_ = false;
    size_t items_ = 0;
    FrameFault frame_fault_;   // the first frame that could not be read

    bool json_fault(const JsonFault &f, FrameFault &fault)
    {
        return frame_fault(fault, json_place(f), formatted(TR("geen JSON: %s"), f.message.c_str()));
    }

    static void advance(char c, size_t &line, size_t &column)
    {
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }

    bool too_large(FrameFault &fault, const std::string &place, const std::string &what)
    {
        return frame_fault(fault, place,
                           formatted(TR("%s is groter dan %zu MiB; zo groot wordt het niet gelezen"), what.c_str(),
                                     (size_t)(JSON_LARGEST >> 20)));
    }

    bool take(char c, FrameFault &fault)
    {
        switch (state_) {
        case State::start: {
            if (held_.size() >= JSON_LARGEST) return whole_too_large(fault);
            held_ += c;
            const bool in_mark = held_.size() <= 3 && std::string_view("\xEF\xBB\xBF", held_.size()) == held_;
            if (in_mark || is_blank(c)) return true;
            if (c != '[') {
                state_ = State::whole;
                return true;
            }
            for (char b : held_) advance(b, line_, column_);
            held_.clear();
            state_ = State::item;
            return true;
        }
        case State::whole:
            if (held_.size() >= JSON_LARGEST) return whole_too_large(fault);
            held_ += c;
            return true;
        case State::item: return take_in_item(c, fault);
        case State::after:
            if (!is_blank(c)) {
                JsonFault f;
                json_fail_at(std::string_view(&c, 1), line_, column_, 0, TR("na de waarde volgt nog tekst"), f);
                return json_fault(f, fault);
            }
            advance(c, line_, column_);
            return true;
        }
        return true;
    }

    bool take_in_item(char c, FrameFault &fault)
    {
        held_ += c;
        if (in_text_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                in_text_ = false;
            }
        } else if (c == '"') {
            in_text_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if ((c == '}' || c == ']') && depth_ > 0) {
            --depth_;
        } else if (depth_ == 0 && (c == ',' || c == ']' || c == '}')) {
            return end_item(fault);
        }
        if (held_.size() > JSON_LARGEST) {
            // A fault of the JSON before the limit is told as it would be.
            JsonValue value;
            JsonFault f;
            char next;
            if (!json_parse_item(held_, line_, column_, 1, value, next, f) && !at_held_end(f, line_, column_)) {
                return json_fault(f, fault);
            }
            return too_large(fault, "[" + std::to_string(items_) + "]", TR("het frame"));
        }
        return true;
    }

    // Whether a fault is where the held bytes end: the file goes on there.
    bool at_held_end(const JsonFault &f, size_t line, size_t column) const
    {
        for (char b : held_) advance(b, line, column);
        return f.line == line && f.column == column;
    }

    bool whole_too_large(FrameFault &fault)
    {
        JsonValue root;
        JsonFault f;
        if (!json_parse(held_, root, f) && !at_held_end(f, 1, 1)) return json_fault(f, fault);
        return too_large(fault, "byte " + std::to_string(JSON_LARGEST),
                         TR("een JSON-bestand dat geen lijst van frames is, wordt in zijn geheel gelezen, en dit"));
    }

    bool end_item(FrameFault &fault)
    {
        JsonValue value;
        JsonFault f;
        char next = held_.back();
        const bool empty_list = items_ == 0 && next == ']' && held_.find_first_not_of(" \t\n\r") == held_.size() - 1;
        if (!empty_list) {
            if (!json_parse_item(held_, line_, column_, 1, value, next, f)) return json_fault(f, fault);
            if (frame_fault_.place.empty()) read_frame(value, "[" + std::to_string(items_) + "]", sink_, frame_fault_);
            ++items_;
        }
        for (char b : held_) advance(b, line_, column_);
        held_.clear();
        state_ = next == ',' ? State::item : State::after;
        return true;
    }

    bool read_whole(FrameFault &fault)
    {
        JsonValue root;
        JsonFault json_fault;
        if (!json_parse(held_, root, json_fault)) {
            return frame_fault(fault, json_place(json_fault), formatted(TR("geen JSON: %s"), json_fault.message.c_str()));
        }
        return read_frame(root, std::string(), sink_, fault);
    }
};

}  // namespace

bool looks_like_json_frame(std::string_view bytes)
{
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && is_blank(bytes[i])) ++i;
    return i < bytes.size() && (bytes[i] == '{' || bytes[i] == '[');
}

std::unique_ptr<FrameReader> json_frame_reader(FrameSink &sink) { return std::make_unique<JsonReader>(sink); }
