// Encoding of AVM1 action records: the byte layer under the code generator.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::as2c {

namespace op {
// One-byte actions (no payload).
constexpr uint8_t End = 0x00, Play = 0x06, Stop = 0x07, Subtract = 0x0B, Multiply = 0x0C, Divide = 0x0D, Not = 0x12,
                  Pop = 0x17, GetVariable = 0x1C, SetVariable = 0x1D, Trace = 0x26, Throw = 0x2A, GetTime = 0x34,
                  Delete = 0x3A, Delete2 = 0x3B, DefineLocal = 0x3C, CallFunction = 0x3D, Return = 0x3E, Modulo = 0x3F,
                  NewObject = 0x40, DefineLocal2 = 0x41, InitArray = 0x42, InitObject = 0x43, TypeOf = 0x44,
                  Enumerate = 0x46, Add2 = 0x47, Less2 = 0x48, Equals2 = 0x49, ToNumber = 0x4A, ToString = 0x4B,
                  PushDuplicate = 0x4C, StackSwap = 0x4D, GetMember = 0x4E, SetMember = 0x4F, Increment = 0x50,
                  Decrement = 0x51, CallMethod = 0x52, NewMethod = 0x53, InstanceOf = 0x54, Enumerate2 = 0x55,
                  BitAnd = 0x60, BitOr = 0x61, BitXor = 0x62, BitLShift = 0x63, BitRShift = 0x64, BitURShift = 0x65,
                  StrictEquals = 0x66, Greater = 0x67;
// Actions with a payload (code >= 0x80).
constexpr uint8_t StoreRegister = 0x87, ConstantPool = 0x88, DefineFunction2 = 0x8E, Try = 0x8F, Push = 0x96,
                  Jump = 0x99, GetURL2 = 0x9A, If = 0x9D;
} // namespace op

// DefineFunction2 flags, as the 16-bit little-endian field reads.
namespace fn {
constexpr uint16_t PreloadThis = 0x0001, SuppressThis = 0x0002, PreloadArguments = 0x0004, SuppressArguments = 0x0008,
                   PreloadSuper = 0x0010, SuppressSuper = 0x0020, PreloadRoot = 0x0040, PreloadParent = 0x0080,
                   PreloadGlobal = 0x0100;
}

// Strings of one DoAction gathered into its ConstantPool action. Code is
// generated twice: the first time the pool only counts how often each string
// is pushed (and every push is inline); then it keeps the strings for which
// an index is shorter than the text, most used first so that they get the
// one-byte indexes, as many as the record holds (65535 entries and bytes).
class ConstantPool {
public:
    // While counting: records the use, answers nullopt. Else: the index of s,
    // or nullopt when s is pushed inline.
    std::optional<uint16_t> indexOf(std::string_view s);
    // Ends counting and chooses the strings.
    void choose();
    bool empty() const { return strings_.empty(); }
    // The whole ConstantPool action record.
    std::vector<uint8_t> action() const;

private:
    struct Use {
        size_t count = 0;
        size_t first = 0;
    };
    bool counting_ = true;
    std::map<std::string, Use, std::less<>> uses_;
    std::vector<std::string> strings_;
    std::map<std::string, uint16_t, std::less<>> index_;
};

// Thrown when a branch or a block outgrows its 16-bit size field.
struct TooLarge {
    std::string what;
};

class ActionWriter {
public:
    using Label = int;

    explicit ActionWriter(ConstantPool* pool = nullptr)
        : pool_(pool)
    {
    }

    void op(uint8_t code)
    {
        bytes_.push_back(code);
        openPush_ = npos;
    }
    // A record with a payload; the length field is filled in.
    void record(uint8_t code, const std::vector<uint8_t>& payload);

    // Values pushed one after another share one Push record, unless a label
    // lies between them.
    void pushString(std::string_view s);
    void pushNumber(double v); // an integer entry when the value is one, else a double
    void pushInt(int32_t v);
    void pushDouble(double v);
    void pushBool(bool v);
    void pushNull();
    void pushUndefined();
    void pushRegister(uint8_t r);
    void storeRegister(uint8_t r);

    Label newLabel();
    void bind(Label l);
    void jump(Label l) { branch(op::Jump, l); }
    void branchIfTrue(Label l) { branch(op::If, l); }

    struct FunctionHeader {
        std::string name;
        uint8_t registerCount = 0;
        uint16_t flags = 0;
        std::vector<std::pair<uint8_t, std::string>> params; // register (0: none), name
    };
    // DefineFunction2 with the finished body that follows it.
    void defineFunction2(const FunctionHeader& h, const std::vector<uint8_t>& body);

    // Try with its finished blocks; an empty optional block is left out.
    // The caught value goes to catchRegister when it is non-zero, else to the
    // variable catchName.
    void tryBlock(const std::vector<uint8_t>& tryBody, const std::vector<uint8_t>* catchBody,
                  const std::vector<uint8_t>* finallyBody, const std::string& catchName, uint8_t catchRegister);

    // Resolves the branches and hands out the bytes. Throws TooLarge.
    std::vector<uint8_t> finish();

    size_t size() const { return bytes_.size(); }

private:
    void branch(uint8_t code, Label l);
    void pushEntry(uint8_t type, const std::vector<uint8_t>& data);

    static constexpr size_t npos = static_cast<size_t>(-1);

    ConstantPool* pool_;
    std::vector<uint8_t> bytes_;
    size_t openPush_ = npos; // start of a Push record that ends the bytes and may take more values
    std::vector<long> labels_; // position, or -1 while unbound
    std::vector<std::pair<size_t, Label>> fixups_; // offset field position, target
};

void appendU16(std::vector<uint8_t>& out, unsigned v);
void appendU32(std::vector<uint8_t>& out, uint32_t v);
void appendString(std::vector<uint8_t>& out, std::string_view s); // with its terminating zero

} // namespace tarn::as2c
