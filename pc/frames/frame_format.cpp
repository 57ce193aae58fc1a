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
    std::unique_ptr<FrameReader> (*reader)(FrameSink &);
};

const FormatFacts FORMATS[] = {
    {FrameFormat::raw, "raw", TR_MARK("raster van 24 of 25 rijen van 40 bytes"), raw_grid_reader},
    {FrameFormat::ep1, "ep1", TR_MARK("EP1-pagina"), ep1_reader},
    {FrameFormat::epx, "epx", TR_MARK("EPX-bestand"), epx_reader},
    {FrameFormat::tti, "tti", TR_MARK("TTI-pagina"), tti_reader},
    {FrameFormat::edittf, "edittf", TR_MARK("edit.tf-link"), edittf_reader},
    {FrameFormat::json, "json", TR_MARK("JSON-frame"), json_frame_reader},
    {FrameFormat::t42, "t42", TR_MARK("T42-opname"), t42_reader},
    {FrameFormat::vdt, "vdt", TR_MARK("viewdata-stroom"), stream_reader},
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
FrameFormat detect_frame_format(std::string_view prefix, uint64_t file_size)
{
    if (prefix.size() > FRAME_DETECT_PREFIX) prefix = prefix.substr(0, FRAME_DETECT_PREFIX);
    if (looks_like_ep1(prefix)) return FrameFormat::ep1;
    if (looks_like_epx(prefix)) return FrameFormat::epx;
    if (looks_like_json_frame(prefix)) return FrameFormat::json;
    if (looks_like_tti(prefix)) return FrameFormat::tti;
    if (looks_like_edittf(prefix)) return FrameFormat::edittf;
    if (looks_like_t42(prefix, file_size)) return FrameFormat::t42;
    if (is_raw_grid_size(file_size) && !prefix.empty() && prefix[0] != '\x0C') return FrameFormat::raw;
    if (looks_like_stream(prefix)) return FrameFormat::vdt;
    return FrameFormat::unknown;
}

FrameFormat detect_frame_format(const std::string &bytes) { return detect_frame_format(bytes, bytes.size()); }

std::unique_ptr<FrameReader> frame_reader(FrameFormat format, FrameSink &sink)
{
    const FormatFacts *f = facts_of(format);
    return f == nullptr ? nullptr : f->reader(sink);
}

bool read_frames(FrameFormat format, const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    FrameCollector collector;
    std::unique_ptr<FrameReader> reader = frame_reader(format, collector);
    if (reader == nullptr) return frame_fault(fault, "byte 0", TR("onbekend formaat"));
    const bool read = reader->feed((const uint8_t *)bytes.data(), bytes.size(), fault) && reader->finish(fault);
    for (Frame &f : collector.frames) frames.push_back(std::move(f));
    return read;
}
