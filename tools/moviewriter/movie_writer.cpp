/*
 * Turns the line-oriented movie description into a MovieDescription, and that into SWF bytes.
 * parseDescription reads one directive per line into defaults it resets first. It compiles each
 * "actions" file with as2c as it meets it, and it stops at the first bad line. writeMovie writes
 * the header fields and the tags in a fixed order, and on request zlib-compresses everything after
 * the eight-byte header. The helpers in the anonymous namespace trim and split directive text,
 * parse whole integers, and write little-endian values, tag headers and the bit-packed RECT.
 */
#include "movie_writer.h"

#include "as2c/compiler.h"
#include "swf/swf_movie.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tarn::moviewriter {
namespace {

// A trailing '\r' is dropped too, so descriptions with CRLF line ends parse the same.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Splits off the first word; rest keeps what follows, trimmed.
std::string_view firstWord(std::string_view line, std::string_view& rest)
{
    // Words split on blanks and tabs only; for a line without one, the whole line is the word and
    // rest is empty.
    std::size_t end = line.find_first_of(" \t");
    std::string_view word = line.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view {} : trim(line.substr(end));
    return word;
}

// Succeeds only when the whole text is a number, and an empty text fails. A leading '-' is
// accepted, so callers check ranges themselves. For base 16 an optional "0x" or "0X" is skipped
// first.
bool parseInt(std::string_view s, long long& out, int base = 10)
{
    if (base == 16 && (s.starts_with("0x") || s.starts_with("0X")))
        s.remove_prefix(2);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc {} && p == s.data() + s.size() && !s.empty();
}

// Little-endian, as SWF stores integers: put16(out, 0x1234) appends 0x34 then 0x12.
void put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putTag(std::vector<std::uint8_t>& out, unsigned code, const std::vector<std::uint8_t>& body)
{
    // The long form is always allowed; the short one keeps small files small.
    if (body.size() < 0x3f) {
        // Short header: the code sits in the top ten bits and the length in the low six. Code 9
        // with a 3-byte body gives 9 << 6 | 3 = 0x0243, written 43 02.
        put16(out, code << 6 | unsigned(body.size()));
    } else {
        // A length of 0x3f marks the long form, whose real length follows as 32 bits; a body of
        // exactly 63 bytes therefore goes here too.
        put16(out, code << 6 | 0x3f);
        put32(out, std::uint32_t(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

// RECT with the smallest signed field width that holds all four values, or
// leastBits when that is wider.
void putRect(std::vector<std::uint8_t>& out, std::int32_t xMin, std::int32_t xMax, std::int32_t yMin, std::int32_t yMax,
             unsigned leastBits = 1)
{
    unsigned nbits = std::clamp(leastBits, 1u, 31u);
    for (std::int32_t v : {xMin, xMax, yMin, yMax}) {
        // A two's-complement field of need bits holds -2^(need-1) to 2^(need-1)-1. Example: 550
        // pixels is 11000 twips, and 8192 <= 11000 < 16384, so need is 15. A height of 400 pixels
        // (8000 twips) needs 14, so nbits ends at 15.
        unsigned need = 1;
        while (need < 31 && (v >= (std::int32_t(1) << (need - 1)) || v < -(std::int32_t(1) << (need - 1))))
            ++need;
        nbits = std::max(nbits, need);
    }
    std::uint64_t acc = 0;
    unsigned accBits = 0;
    // Appends the low count bits of value, most significant first, emitting each full byte; fields
    // run across byte boundaries.
    auto push = [&](std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) {
            acc = acc << 1 | ((value >> i) & 1u);
            if (++accBits == 8) {
                out.push_back(std::uint8_t(acc));
                acc = 0;
                accBits = 0;
            }
        }
    };
    // Five bits give the field width, then the four fields follow; a negative value keeps only its
    // low nbits bits. With nbits 15 that is 5 + 60 = 65 bits.
    push(nbits, 5);
    for (std::int32_t v : {xMin, xMax, yMin, yMax})
        push(std::uint32_t(v), nbits);
    // Pads the last partial byte with zero bits on the right: the 65-bit example ends in a ninth
    // byte that holds one data bit.
    if (accBits)
        out.push_back(std::uint8_t(acc << (8 - accBits)));
}

} // namespace

bool parseDescription(std::string_view text, MovieDescription& out, std::string& error, const std::string& baseDir)
{
    // Resetting first means every field not named in the text keeps its default, even when out
    // held an earlier result.
    out = MovieDescription {};
    int lineNo = 0;
    int actionsLine = 0; // the last "actions" directive, for the version check
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        // Blank and comment lines are counted too, so error numbers match the file's lines.
        ++lineNo;
        std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view {} : text.substr(nl + 1);
        std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::string_view rest;
        std::string_view word = firstWord(line, rest);
        if (word == "version") {
            long long v;
            if (!parseInt(rest, v) || v < 1 || v > 255)
                return fail("version must be 1 to 255");
            out.version = std::uint8_t(v);
        } else if (word == "size") {
            std::string_view h;
            std::string_view w = firstWord(rest, h);
            long long wv, hv;
            // Both numbers must be present: "size 400" leaves h empty, and parseInt rejects it.
            if (!parseInt(w, wv) || !parseInt(h, hv) || wv < 0 || hv < 0 || wv > 100000 || hv > 100000)
                return fail("size wants two pixel counts");
            out.width = int(wv);
            out.height = int(hv);
        } else if (word == "sizebits") {
            long long v;
            if (!parseInt(rest, v) || v < 1 || v > 31)
                return fail("sizebits must be 1 to 31");
            out.sizeBits = int(v);
        } else if (word == "rate") {
            std::string r(rest);
            char* end = nullptr;
            double v = std::strtod(r.c_str(), &end);
            // *end must be the terminator, so trailing text is rejected, and !(v >= 0) also
            // rejects NaN. The bound keeps the integer part within the high byte of the 8.8 rate
            // field.
            if (r.empty() || *end || !(v >= 0) || v >= 256)
                return fail("rate must be 0 to 255.99");
            out.rate = v;
        } else if (word == "background") {
            std::string_view hex = rest;
            if (hex.starts_with("#"))
                hex.remove_prefix(1);
            long long v;
            // Exactly six characters must follow the optional '#'; the value is stored as
            // 0xRRGGBB.
            if (hex.size() != 6 || !parseInt(hex, v, 16))
                return fail("background wants #RRGGBB");
            out.background = std::uint32_t(v);
        } else if (word == "attributes") {
            // An "attributes" line with no words still sets the optional, so writeMovie writes a
            // FileAttributes tag holding 0.
            std::uint32_t flags = 0;
            while (!rest.empty()) {
                std::string_view next;
                std::string_view name = firstWord(rest, next);
                long long v;
                if (name == "as3")
                    flags |= swf::kAttrActionScript3;
                else if (name == "network")
                    flags |= swf::kAttrUseNetwork;
                else if (name == "metadata")
                    flags |= swf::kAttrHasMetadata;
                else if (parseInt(name, v, name.starts_with("0x") ? 16 : 10) && v >= 0 && v <= 0xffffffffLL)
                    flags |= std::uint32_t(v);
                else
                    return fail("unknown attribute '" + std::string(name) + "'");
                rest = next;
            }
            out.attributes = flags;
        } else if (word == "compress") {
            if (rest == "zlib")
                out.compress = true;
            else if (rest == "none")
                out.compress = false;
            else
                return fail("compress wants zlib or none");
        } else if (word == "frame") {
            // An empty label is kept, and writeMovie writes no FrameLabel tag for it.
            out.frames.push_back(FrameDescription {std::string(rest), {}, {}});
        } else if (word == "script") {
            // A script or actions line before any frame directive opens an unlabelled first frame.
            if (out.frames.empty())
                out.frames.emplace_back();
            // Verbatim: leading blanks of the directive are gone, the rest stays.
            out.frames.back().scriptLines.emplace_back(rest);
        } else if (word == "actions") {
            if (rest.empty())
                return fail("actions wants an ActionScript file");
            std::string path(rest);
            // Relative paths are joined to baseDir. A leading '/' or any ':' (such as a drive
            // letter) keeps the path as given.
            if (!baseDir.empty() && path.front() != '/' && path.find(':') == std::string::npos)
                path = baseDir + "/" + path;
            std::ifstream in(path, std::ios::binary);
            if (!in)
                return fail("cannot read " + path);
            std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            as2c::CompileResult compiled = as2c::compile(source, path);
            if (!compiled.ok())
                return fail(compiled.error->toString());
            if (out.frames.empty())
                out.frames.emplace_back();
            // Each actions directive gives its own DoAction body, and the bodies keep the order
            // they were met in.
            out.frames.back().actions.push_back(std::move(compiled.actions));
            actionsLine = lineNo;
        } else {
            return fail("unknown directive '" + std::string(word) + "'");
        }
    }
    // Checked after all lines because "version" may come after the actions; the error is reported
    // at the last actions line.
    if (actionsLine && out.version < as2c::kMinSwfVersion) {
        lineNo = actionsLine;
        return fail("actions need version " + std::to_string(as2c::kMinSwfVersion) + " or later");
    }
    return true;
}

std::vector<std::uint8_t> writeMovie(const MovieDescription& described)
{
    std::vector<std::uint8_t> body;
    // Pixels become twips, 20 to a pixel. A sizeBits of 0 becomes 1, which lets putRect pick the
    // width.
    putRect(body, 0, described.width * 20, 0, described.height * 20, unsigned(std::max(described.sizeBits, 1)));
    // Frame rate as 8.8 fixed point: 24 gives 6144 (0x1800), and 23.976 rounds to 6138.
    put16(body, unsigned(std::lround(described.rate * 256)) & 0xffff);
    // With no frames one frame is still written, holding only ShowFrame.
    std::size_t frameCount = described.frames.empty() ? 1 : described.frames.size();
    put16(body, unsigned(std::min<std::size_t>(frameCount, 0xffff)));

    if (described.attributes) {
        std::vector<std::uint8_t> t;
        put32(t, *described.attributes);
        putTag(body, swf::kTagFileAttributes, t);
    }
    // A background that is present but zero still writes a tag; the colour goes out as red, green
    // and blue bytes.
    if (described.background) {
        std::uint32_t c = *described.background;
        putTag(body, swf::kTagSetBackgroundColor, {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
    }
    for (std::size_t i = 0; i < frameCount; ++i) {
        if (i < described.frames.size()) {
            const FrameDescription& f = described.frames[i];
            if (!f.label.empty()) {
                // The label bytes plus a terminating zero.
                std::vector<std::uint8_t> t(f.label.begin(), f.label.end());
                t.push_back(0);
                putTag(body, swf::kTagFrameLabel, t);
            }
            for (const std::vector<std::uint8_t>& actions : f.actions)
                putTag(body, swf::kTagDoAction, actions);
            if (!f.scriptLines.empty()) {
                // Every script line gets a '\n', the last one included.
                std::string joined;
                for (const std::string& l : f.scriptLines)
                    joined += l + "\n";
                putTag(body, swf::kTagTestScript, std::vector<std::uint8_t>(joined.begin(), joined.end()));
            }
        }
        putTag(body, swf::kTagShowFrame, {});
    }
    putTag(body, swf::kTagEnd, {});

    // 'C' marks a compressed file and 'F' an uncompressed one; the version byte follows the three
    // letters.
    std::vector<std::uint8_t> out = {std::uint8_t(described.compress ? 'C' : 'F'), 'W', 'S', described.version};
    // The length counts the eight header bytes and the uncompressed body, in both forms.
    put32(out, std::uint32_t(8 + body.size()));
    if (!described.compress) {
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    // compressBound sizes a buffer for any input; compress2 then sets packedSize to the bytes
    // actually used, and only those are kept.
    uLongf packedSize = compressBound(uLong(body.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), Z_BEST_COMPRESSION);
    out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    return out;
}

} // namespace tarn::moviewriter
