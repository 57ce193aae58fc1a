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

bool read_frame(const JsonValue &frame, const std::string &where, FrameList &frames, FrameFault &fault)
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
    } else if (is_type(type->text, "edit.tf")) {
        FrameGrid grid;
        if (!edittf_link_grid(ascii(data->text), data_place, grid, fault)) return false;
        out.stream = grid_to_stream(grid);
    } else {
        return frame_fault(fault, prefix + "content.type",
                           formatted(TR("soort \"%s\" kan pagino niet lezen (wel rawV, rawT en edit.tf)"),
                                     ascii(type->text).c_str()));
    }
    frames.push_back(out);
    return true;
}

}  // namespace

bool looks_like_json_frame(const std::string &bytes)
{
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
    return i < bytes.size() && (bytes[i] == '{' || bytes[i] == '[');
}

bool read_json_frames(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    JsonValue root;
    JsonFault json_fault;
    if (!json_parse(bytes, root, json_fault)) {
        return frame_fault(fault, formatted(TR("regel %zu, kolom %zu"), (size_t)json_fault.line, (size_t)json_fault.column),
                           formatted(TR("geen JSON: %s"), json_fault.message.c_str()));
    }
    if (root.kind != JsonValue::array) return read_frame(root, std::string(), frames, fault);
    if (root.items.empty()) return frame_fault(fault, TR("het bestand"), TR("een lege lijst, zonder frames"));
    for (size_t i = 0; i < root.items.size(); ++i) {
        if (!read_frame(root.items[i], "[" + std::to_string(i) + "]", frames, fault)) return false;
    }
    return true;
}
