#include "pc/frames/frame_format.h"

#include "common/shown_text.h"
#include "pc/frames/edittf_reader.h"
#include "pc/frames/ep1_reader.h"
#include "pc/frames/json_frame_reader.h"
#include "pc/frames/raw_grid_reader.h"
#include "pc/frames/stream_reader.h"
#include "pc/frames/t42_reader.h"
#include "pc/frames/tti_reader.h"

namespace {

struct FormatFacts {
    FrameFormat format;
    const char *name;
    const char *description;
    bool (*read)(const std::string &, FrameList &, FrameFault &);
};

const FormatFacts FORMATS[] = {
    {FrameFormat::raw, "raw", TR_MARK("raster van 24 of 25 rijen van 40 bytes"), read_raw_grid},
    {FrameFormat::ep1, "ep1", TR_MARK("EP1-pagina"), read_ep1},
    {FrameFormat::epx, "epx", TR_MARK("EPX-bestand"), read_epx},
    {FrameFormat::tti, "tti", TR_MARK("TTI-pagina"), read_tti},
    {FrameFormat::edittf, "edittf", TR_MARK("edit.tf-link"), read_edittf},
    {FrameFormat::json, "json", TR_MARK("JSON-frame"), read_json_frames},
    {FrameFormat::t42, "t42", TR_MARK("T42-opname"), read_t42},
    {FrameFormat::vdt, "vdt", TR_MARK("viewdata-stroom"), read_stream},
};

const FormatFacts *facts_of(FrameFormat format)
{
    for (const FormatFacts &f : FORMATS) {
        if (f.format == format) return &f;
    }
    return nullptr;
}

}  // namespace

const char *frame_format_name(FrameFormat format)
{
    const FormatFacts *f = facts_of(format);
    return f == nullptr ? "?" : f->name;
}

const char *frame_format_description(FrameFormat format)
{
    const FormatFacts *f = facts_of(format);
    return f == nullptr ? TR("onbekend formaat") : TR(f->description);
}

FrameFormat frame_format_named(const std::string &name)
{
    for (const FormatFacts &f : FORMATS) {
        if (name == f.name) return f.format;
    }
    return FrameFormat::unknown;
}

std::string frame_format_names()
{
    std::string names;
    for (const FormatFacts &f : FORMATS) {
        if (!names.empty()) names += ", ";
        names += f.name;
    }
    return names;
}

// Magic bytes first, then the text forms, then what only the size and the bytes' pattern
// tell. A grid-sized file that begins with a form feed is a stream: a grid's first cell is
// hardly ever the teletext code 0x0C.
FrameFormat detect_frame_format(const std::string &bytes)
{
    if (looks_like_ep1(bytes)) return FrameFormat::ep1;
    if (looks_like_epx(bytes)) return FrameFormat::epx;
    if (looks_like_json_frame(bytes)) return FrameFormat::json;
    if (looks_like_tti(bytes)) return FrameFormat::tti;
    if (looks_like_edittf(bytes)) return FrameFormat::edittf;
    if (looks_like_t42(bytes)) return FrameFormat::t42;
    if (is_raw_grid_size(bytes.size()) && bytes[0] != '\x0C') return FrameFormat::raw;
    if (looks_like_stream(bytes)) return FrameFormat::vdt;
    return FrameFormat::unknown;
}

bool read_frames(FrameFormat format, const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    const FormatFacts *f = facts_of(format);
    if (f == nullptr) return frame_fault(fault, "byte 0", TR("onbekend formaat"));
    return f->read(bytes, frames, fault);
}
