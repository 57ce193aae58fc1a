#include "pc/frames/json_parser.h"

#include <string.h>

#include "common/shown_text.h"

namespace {

class Parser {
public:
    // `line` and `column`: where the text's first byte stands in its file.
    Parser(std::string_view text, JsonFault &fault, size_t line = 1, size_t column = 1)
        : s_(text), fault_(fault), line_(line), column_(column)
    {
    }

    bool document(JsonValue &value)
    {
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        blanks();
        if (!parse_value(value, 0)) return false;
        blanks();
        if (pos_ != s_.size()) return fail(TR("na de waarde volgt nog tekst"));
        return true;
    }

    // A list's item at `depth` and the "," or "]" after it, which ends the text.
    bool item(JsonValue &value, int depth, char &next)
    {
        blanks();
        if (!parse_value(value, depth)) return false;
        blanks();
        if (pos_ + 1 != s_.size() || (peek() != ',' && peek() != ']')) return fail(TR("verwacht: \",\" of \"]\""));
        next = peek();
        return true;
    }

    bool fail_at(size_t pos, const std::string &message)
    {
        pos_ = pos;
        return fail(message);
    }

private:
    std::string_view s_;
    JsonFault &fault_;
    size_t line_, column_;
    size_t pos_ = 0;

    bool fail(const std::string &message)
    {
        size_t line = line_, column = column_;
        for (size_t i = 0; i < pos_ && i < s_.size(); ++i) {
            if (s_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        fault_.line = line;
        fault_.column = column;
        fault_.message = message;
        return false;
    }

    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return at_end() ? '\0' : s_[pos_]; }

    void blanks()
    {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++pos_;
    }

    bool word(const char *w)
    {
        size_t n = strlen(w);
        if (s_.compare(pos_, n, w) != 0) return fail(TR("onbekende waarde (verwacht: een object, lijst, tekst, getal, true, false of null)"));
        pos_ += n;
        return true;
    }

    bool parse_value(JsonValue &v, int depth)
    {
        if (depth > JSON_MAX_DEPTH) return fail(TR("te diep genest"));
        if (at_end()) return fail(TR("het bestand houdt op waar een waarde hoort"));
        switch (peek()) {
        case '{': return parse_object(v, depth);
        case '[': return parse_array(v, depth);
        case '"': v.kind = JsonValue::string; return parse_string(v.text);
        case 't': v.kind = JsonValue::boolean; v.truth = true; return word("true");
        case 'f': v.kind = JsonValue::boolean; return word("false");
        case 'n': v.kind = JsonValue::null_value; return word("null");
        default: return parse_number(v);
        }
    }

    bool parse_object(JsonValue &v, int depth)
    {
        v.kind = JsonValue::object;
        ++pos_;
        blanks();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            blanks();
            if (peek() != '"') return fail(TR("verwacht: een naam tussen aanhalingstekens"));
            std::u32string name;
            if (!parse_string(name)) return false;
            blanks();
            if (peek() != ':') return fail(TR("verwacht: \":\" na de naam"));
            ++pos_;
            blanks();
            JsonValue member;
            if (!parse_value(member, depth + 1)) return false;
            v.members.emplace_back(name, std::move(member));
            blanks();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return fail(TR("verwacht: \",\" of \"}\""));
        }
    }

    bool parse_array(JsonValue &v, int depth)
    {
        v.kind = JsonValue::array;
        ++pos_;
        blanks();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            blanks();
            JsonValue item;
            if (!parse_value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            blanks();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return fail(TR("verwacht: \",\" of \"]\""));
        }
    }

    bool hex4(uint32_t &out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = peek();
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return fail(TR("\\u zonder vier hexadecimale cijfers"));
            out = out << 4 | (uint32_t)d;
            ++pos_;
        }
        return true;
    }

    // One UTF-8 character, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8(char32_t &out)
    {
        const uint8_t b = (uint8_t)s_[pos_];
        int extra = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (extra < 0) return fail(TR("geen geldige UTF-8"));
        uint32_t cp = b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (pos_ + (size_t)k >= s_.size() || ((uint8_t)s_[pos_ + (size_t)k] & 0xC0) != 0x80) return fail(TR("geen geldige UTF-8"));
            cp = cp << 6 | ((uint8_t)s_[pos_ + (size_t)k] & 0x3F);
        }
        const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail(TR("geen geldige UTF-8"));
        pos_ += (size_t)extra + 1;
        out = cp;
        return true;
    }

    bool parse_string(std::u32string &out)
    {
        ++pos_;
        for (;;) {
            if (at_end()) return fail(TR("tekst zonder sluitend aanhalingsteken"));
            const uint8_t b = (uint8_t)peek();
            if (b == '"') {
                ++pos_;
                return true;
            }
            if (b < 0x20) return fail(TR("stuurteken in een tekst (schrijf het als \\u00XX)"));
            if (b >= 0x80) {
                char32_t cp;
                if (!utf8(cp)) return false;
                out += cp;
                continue;
            }
            ++pos_;
            if (b != '\\') {
                out += (char32_t)b;
                continue;
            }
            const char e = peek();
            ++pos_;
            switch (e) {
            case '"': out += U'"'; break;
            case '\\': out += U'\\'; break;
            case '/': out += U'/'; break;
            case 'b': out += U'\b'; break;
            case 'f': out += U'\f'; break;
            case 'n': out += U'\n'; break;
            case 'r': out += U'\r'; break;
            case 't': out += U'\t'; break;
            case 'u': {
                uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(TR("losse tweede helft van een UTF-16-paar"));
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (s_.compare(pos_, 2, "\\u") != 0) return fail(TR("eerste helft van een UTF-16-paar zonder tweede"));
                    pos_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return fail(TR("eerste helft van een UTF-16-paar zonder tweede"));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                out += (char32_t)cp;
                break;
            }
            default:
                --pos_;
                return fail(TR("onbekende \\-code in een tekst"));
            }
        }
    }

    bool digits()
    {
        size_t start = pos_;
        while (!at_end() && peek() >= '0' && peek() <= '9') ++pos_;
        return pos_ > start;
    }

    bool parse_number(JsonValue &v)
    {
        const size_t start = pos_;
        if (peek() == '-') ++pos_;
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return fail(TR("onbekende waarde (verwacht: een object, lijst, tekst, getal, true, false of null)"));
        }
        if (peek() == '.') {
            ++pos_;
            if (!digits()) return fail(TR("getal zonder cijfers na de punt"));
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) return fail(TR("getal zonder cijfers in de exponent"));
        }
        v.kind = JsonValue::number;
        v.number_text = std::string(s_.substr(start, pos_ - start));
        return true;
    }
};

}  // namespace

bool json_parse_item(std::string_view text, size_t line, size_t column, int depth, JsonValue &value, char &next,
                     JsonFault &fault)
{
    value = JsonValue();
    return Parser(text, fault, line, column).item(value, depth, next);
}

bool json_fail_at(std::string_view text, size_t line, size_t column, size_t pos, const std::string &message, JsonFault &fault)
{
    return Parser(text, fault, line, column).fail_at(pos, message);
}

const JsonValue *JsonValue::member(const char *name) const
{
    std::u32string wanted;
    for (const char *p = name; *p != '\0'; ++p) wanted += (char32_t)(unsigned char)*p;
    for (size_t i = members.size(); i > 0; --i) {
        if (members[i - 1].first == wanted) return &members[i - 1].second;
    }
    return nullptr;
}

bool json_parse(const std::string &bytes, JsonValue &value, JsonFault &fault)
{
    value = JsonValue();
    return Parser(bytes, fault).document(value);
}
