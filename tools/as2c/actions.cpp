/*
 * Builds action bytecode as a flat byte vector of records, each a one-byte code, a little-endian
 * 16-bit payload length and the payload, with every length checked against 0xFFFF and TooLarge
 * thrown past it. ActionWriter merges pushes that follow one another into one Push record, and
 * writes branches with blank offsets that finish fills from the positions bound to their labels.
 * ConstantPool works in two passes: while counting, indexOf only tallies each string and returns
 * nothing, so every string is written inline; choose then keeps only the strings that save bytes,
 * and later indexOf calls return their indices for pushString.
 */
#include "actions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn::as2c {

// Low byte first: 0x1234 is appended as 0x34, 0x12; bits above 16 are dropped.
void appendU16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Little-endian, lowest byte first, four bytes in all.
void appendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>((v >> (8 * k)) & 0xFF));
}

// The text followed by one zero byte, so the text itself must hold no zero.
void appendString(std::vector<uint8_t>& out, std::string_view s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

std::optional<uint16_t> ConstantPool::indexOf(std::string_view s)
{
    // Counting pass: a string seen for the first time gets a zero count and its order of first
    // sight, which choose uses to break ties; no index is given yet.
    if (counting_) {
        auto it = uses_.find(s);
        if (it == uses_.end())
            it = uses_.emplace(std::string(s), Use {0, uses_.size()}).first;
        ++it->second.count;
        return std::nullopt;
    }
    // After choose, only strings that were kept have an index; for the rest the caller writes the
    // text inline.
    if (auto it = index_.find(s); it != index_.end())
        return it->second;
    return std::nullopt;
}

// Ends the counting pass for good: from here indexOf looks strings up and no longer counts them.
void ConstantPool::choose()
{
    counting_ = false;
    std::vector<std::pair<std::string, Use>> order(uses_.begin(), uses_.end());
    // Most used first, ties in order of first use, so the busiest strings get the low indices that
    // fit in one byte.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
    });
    // Starts at 2 for the 16-bit string count that leads the pool's payload.
    size_t payload = 2;
    for (const auto& [s, use] : order) {
        // Inline, each push holds the type byte, the text and its zero; from
        // the pool, the type byte and a one- or two-byte index, and the text
        // and its zero once in the pool.
        size_t indexBytes = strings_.size() < 256 ? 1 : 2;
        // For "x" used 3 times: inline 3 × 3 = 9 bytes, pooled 2 + 3 × 2 = 8, so it is pooled;
        // used twice it is 6 against 6, and a tie stays inline.
        size_t inlineBytes = use.count * (s.size() + 2);
        size_t pooledBytes = s.size() + 1 + use.count * (1 + indexBytes);
        if (pooledBytes >= inlineBytes)
            continue;
        // The pool record's payload and its string count must both fit in 16 bits; a string that
        // would overflow either is left inline.
        if (strings_.size() >= 0xFFFF || payload + s.size() + 1 > 0xFFFF)
            continue;
        index_.emplace(s, static_cast<uint16_t>(strings_.size()));
        strings_.push_back(s);
        payload += s.size() + 1;
    }
}

// The pool as one record of its own (the count, then each string with its zero), written by a
// fresh writer so that it can be placed ahead of the code that uses it.
std::vector<uint8_t> ConstantPool::action() const
{
    std::vector<uint8_t> payload;
    appendU16(payload, static_cast<unsigned>(strings_.size()));
    for (const auto& s : strings_)
        appendString(payload, s);
    ActionWriter w;
    w.record(op::ConstantPool, payload);
    return w.finish();
}

// Every record goes through here, so every payload length is checked against the 16-bit field.
void ActionWriter::record(uint8_t code, const std::vector<uint8_t>& payload)
{
    if (payload.size() > 0xFFFF)
        throw TooLarge {"action record"};
    bytes_.push_back(code);
    appendU16(bytes_, static_cast<unsigned>(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    // Any other record closes the open push, so a later push cannot be merged past it.
    openPush_ = npos;
}

// While the last record written is a Push, the new value's type byte and data are added to its
// payload and its length field is rewritten; otherwise, or when the length would pass 0xFFFF, a
// new Push record is started.
void ActionWriter::pushEntry(uint8_t type, const std::vector<uint8_t>& data)
{
    // openPush_ is the offset of that record's code byte; its length sits in the two bytes after
    // it.
    if (openPush_ != npos) {
        size_t length = bytes_[openPush_ + 1] | (bytes_[openPush_ + 2] << 8);
        size_t grown = length + 1 + data.size();
        if (grown <= 0xFFFF) {
            bytes_[openPush_ + 1] = static_cast<uint8_t>(grown & 0xFF);
            bytes_[openPush_ + 2] = static_cast<uint8_t>(grown >> 8);
            bytes_.push_back(type);
            bytes_.insert(bytes_.end(), data.begin(), data.end());
            return;
        }
    }
    std::vector<uint8_t> payload {type};
    payload.insert(payload.end(), data.begin(), data.end());
    size_t start = bytes_.size();
    record(op::Push, payload);
    // Set after record, which has just cleared it, so only this new Push record is open.
    openPush_ = start;
}

// Uses the pool index when the string was kept: a one-byte index below 256, otherwise two bytes;
// without a pool or a kept entry the text goes inline.
void ActionWriter::pushString(std::string_view s)
{
    if (pool_) {
        if (auto i = pool_->indexOf(s)) {
            if (*i < 256) {
                pushEntry(8, {static_cast<uint8_t>(*i)});
            } else {
                std::vector<uint8_t> d;
                appendU16(d, *i);
                pushEntry(9, d);
            }
            return;
        }
    }
    std::vector<uint8_t> d;
    appendString(d, s);
    pushEntry(0, d);
}

// Whole numbers in the 32-bit range go as integers; negative zero goes as a double, because an
// integer would lose its sign.
void ActionWriter::pushNumber(double v)
{
    if (std::isfinite(v) && v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0 &&
        !(v == 0 && std::signbit(v))) {
        pushInt(static_cast<int32_t>(v));
    } else {
        pushDouble(v);
    }
}

void ActionWriter::pushInt(int32_t v)
{
    std::vector<uint8_t> d;
    appendU32(d, static_cast<uint32_t>(v));
    pushEntry(7, d);
}

// The double's bit pattern is copied unchanged, NaN and infinities included.
void ActionWriter::pushDouble(double v)
{
    // Two little-endian 32-bit halves, the high half first.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::vector<uint8_t> d;
    appendU32(d, static_cast<uint32_t>(bits >> 32));
    appendU32(d, static_cast<uint32_t>(bits));
    pushEntry(6, d);
}

void ActionWriter::pushBool(bool v)
{
    pushEntry(5, {static_cast<uint8_t>(v ? 1 : 0)});
}
void ActionWriter::pushNull()
{
    pushEntry(2, {});
}
void ActionWriter::pushUndefined()
{
    pushEntry(3, {});
}
void ActionWriter::pushRegister(uint8_t r)
{
    pushEntry(4, {r});
}
void ActionWriter::storeRegister(uint8_t r)
{
    record(op::StoreRegister, {r});
}

ActionWriter::Label ActionWriter::newLabel()
{
    // A label starts unbound as -1 until bind gives it an offset.
    labels_.push_back(-1);
    return static_cast<Label>(labels_.size() - 1);
}

// The label points at the next byte to be written; binding it again moves it.
void ActionWriter::bind(Label l)
{
    labels_[static_cast<size_t>(l)] = static_cast<long>(bytes_.size());
    // A merged push could straddle the landing point, and a branch landing there would then skip
    // part of it.
    openPush_ = npos; // a branch may land here
}

// Writes the branch with a zero offset and records where its two offset bytes are, for finish to
// fill in.
void ActionWriter::branch(uint8_t code, Label l)
{
    record(code, {0, 0});
    fixups_.emplace_back(bytes_.size() - 2, l);
}

// The body follows the record instead of sitting in its payload, so its size is checked here
// separately; the payload ends with that size.
void ActionWriter::defineFunction2(const FunctionHeader& h, const std::vector<uint8_t>& body)
{
    if (body.size() > 0xFFFF)
        throw TooLarge {"function body"};
    std::vector<uint8_t> p;
    appendString(p, h.name);
    appendU16(p, static_cast<unsigned>(h.params.size()));
    p.push_back(h.registerCount);
    appendU16(p, h.flags);
    // Each parameter is its register number, then its name.
    for (const auto& [reg, name] : h.params) {
        p.push_back(reg);
        appendString(p, name);
    }
    appendU16(p, static_cast<unsigned>(body.size()));
    record(op::DefineFunction2, p);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
}

// Each body goes after the record in order try, catch, finally; a null body is absent, with size 0
// and its flag clear.
void ActionWriter::tryBlock(const std::vector<uint8_t>& tryBody, const std::vector<uint8_t>* catchBody,
                            const std::vector<uint8_t>* finallyBody, const std::string& catchName,
                            uint8_t catchRegister)
{
    size_t catchSize = catchBody ? catchBody->size() : 0;
    size_t finallySize = finallyBody ? finallyBody->size() : 0;
    if (tryBody.size() > 0xFFFF || catchSize > 0xFFFF || finallySize > 0xFFFF)
        throw TooLarge {"try block"};
    uint8_t flags = 0;
    if (catchBody)
        flags |= 0x01;
    if (finallyBody)
        flags |= 0x02;
    // A nonzero register sets 0x04 and stores the caught value there; register 0 means it is
    // stored under catchName.
    if (catchBody && catchRegister != 0)
        flags |= 0x04;
    std::vector<uint8_t> p {flags};
    appendU16(p, static_cast<unsigned>(tryBody.size()));
    appendU16(p, static_cast<unsigned>(catchSize));
    appendU16(p, static_cast<unsigned>(finallySize));
    if (flags & 0x04)
        p.push_back(catchRegister);
    else
        appendString(p, catchName);
    record(op::Try, p);
    bytes_.insert(bytes_.end(), tryBody.begin(), tryBody.end());
    if (catchBody)
        bytes_.insert(bytes_.end(), catchBody->begin(), catchBody->end());
    if (finallyBody)
        bytes_.insert(bytes_.end(), finallyBody->begin(), finallyBody->end());
}

// Must run after every label a branch uses is bound; it returns a copy of the bytes and leaves
// them in the writer.
std::vector<uint8_t> ActionWriter::finish()
{
    for (auto [at, label] : fixups_) {
        long target = labels_[static_cast<size_t>(label)];
        // Offsets count from the end of the branch record.
        long offset = target - static_cast<long>(at + 2);
        // An unbound label (-1) or an offset beyond 16 signed bits throws; for offset bytes at 13,
        // the record ends at 15, so a label at 20 gives 5.
        if (target < 0 || offset < -32768 || offset > 32767)
            throw TooLarge {"branch"};
        // Through int16_t so that a backward jump of -3 is stored as 0xFFFD.
        auto u = static_cast<uint16_t>(static_cast<int16_t>(offset));
        bytes_[at] = static_cast<uint8_t>(u & 0xFF);
        bytes_[at + 1] = static_cast<uint8_t>(u >> 8);
    }
    fixups_.clear();
    return bytes_;
}

} // namespace tarn::as2c
