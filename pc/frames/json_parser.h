// A small strict JSON parser (RFC 8259) for the frame files: UTF-8 text, one value, no
// comments or trailing commas; strings come out as code points, numbers as their text.
#ifndef PC_FRAMES_JSON_PARSER_H
#define PC_FRAMES_JSON_PARSER_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum Kind { null_value, boolean, number, string, array, object } kind = null_value;
    bool truth = false;
    std::string number_text;
    std::u32string text;
    std::vector<JsonValue> items;                               // array
    std::vector<std::pair<std::u32string, JsonValue>> members;  // object, in file order

    // The member of an object of that name (the last one, as most parsers keep), or nullptr.
    const JsonValue *member(const char *name) const;
};

struct JsonFault {
    size_t line = 0, column = 0;   // from 1; the column counts bytes
    std::string message;           // Dutch
};

bool json_parse(const std::string &bytes, JsonValue &value, JsonFault &fault);

// The deepest nesting read; deeper only uses up the stack.
constexpr int JSON_MAX_DEPTH = 64;

// For a list read item by item: `text` holds what follows the list's "[" or an item's ","
// up to and with the "," or "]" that ends the next item, and begins at `line` and `column`
// of its file; the item is at `depth`. `next` is then the "," or "]".
bool json_parse_item(std::string_view text, size_t line, size_t column, int depth, JsonValue &value, char &next,
                     JsonFault &fault);
// A fault at byte `pos` of such a text.
bool json_fail_at(std::string_view text, size_t line, size_t column, size_t pos, const std::string &message, JsonFault &fault);

#endif
