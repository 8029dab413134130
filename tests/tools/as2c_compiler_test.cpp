/*
 * Checks the compiler from three sides: source that must fail, where each case names the exact
 * file, line, column and full message of its diagnostic; source that must succeed, where the
 * action bytes are compared byte for byte with hand-worked encodings, including constant-pool
 * choices and the move to two-byte indexes; and the movie writer that wraps actions in a header
 * and tags. Each parameterised suite runs one TEST_P body per case. The lambda passed to each
 * instantiation turns the case's name field into the test's name, so the names must be unique and
 * use only letters, digits and underscores.
 */
#include "as2c/compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as2c/actions.h"
#include "as2c/swf_writer.h"

namespace {

using tarn::as2c::compile;
using tarn::as2c::CompileOptions;
using Bytes = std::vector<uint8_t>;

// ---- errors: file, line, column and message ----

struct ErrorCase {
    // Becomes the test's name through the instantiation's name generator, so it must be unique and
    // made only of letters, digits and underscores.
    const char* name;
    // A std::string rather than a C string, so cases built at run time, such as the nested
    // parentheses and the long chain, fit the same struct.
    std::string source;
    int line;
    // 1-based and counted in characters, pointing at the start of the offending token or
    // construct: in "var x = ;" column 9 is the ';', and in "\n  s = \"abc" the unterminated
    // string is reported at column 7, its opening quote.
    int column;
    const char* message; // the diagnostic's message, in full
};

class As2cErrors : public testing::TestWithParam<ErrorCase> { };

// Worked column for ColumnAfterUtf8: in "var s = 'é'; #" the '#' is byte 15 but character 14,
// because é takes two bytes and only one column.
TEST_P(As2cErrors, NamesThePlace)
{
    const ErrorCase& c = GetParam();
    auto r = compile(c.source, "in.as");
    ASSERT_FALSE(r.ok());
    // A failed compile must leave no partial output behind. Actions stays empty even when the
    // error comes after code that would compile.
    EXPECT_TRUE(r.actions.empty());
    // The diagnostic must report the file name passed to compile, not a path of its own.
    EXPECT_EQ(r.error->file, "in.as");
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_EQ(r.error->column, c.column);
    EXPECT_EQ(r.error->message, c.message);
}

// For DeepNesting the source starts with 1000 '(' from column 1, so column 150 means the 150th
// open parenthesis is the one rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, As2cErrors,
    testing::Values(
        ErrorCase {"MissingOperand", "var x = ;", 1, 9, "expected an expression but found ';'"},
        ErrorCase {"UnterminatedString", "var s = 1;\n  s = \"abc\n", 2, 7, "unterminated string"},
        ErrorCase {"UnterminatedComment", "x = 1; /* never\nclosed", 1, 8, "unterminated comment"},
        ErrorCase {"UnknownEscape", "var s = \"a\\qb\";", 1, 11, "unknown escape sequence '\\q'"},
        ErrorCase {"ShortUnicodeEscape", "s = '\\u00';", 1, 6, "malformed escape sequence"},
        ErrorCase {"NulEscape", "s = 'a\\0';", 1, 7, "a string cannot contain a NUL character"},
        ErrorCase {"UnpairedSurrogate", "s = '\\uD800x';", 1, 6, "unpaired surrogate in escape sequence"},
        ErrorCase {"InvalidUtf8", "x = 1;\ny = '\xC3(';", 2, 6, "the source is not valid UTF-8 here"},
        ErrorCase {"StrayCharacter", "x = 1 @ 2;", 1, 7, "unexpected character '@'"},
        // Columns count characters: the two-byte é is one column.
        ErrorCase {"ColumnAfterUtf8", "var s = '\xC3\xA9'; #", 1, 14, "unexpected character '#'"},
        ErrorCase {"MissingBrace", "var a = 1;\nif (a) {\n  b = 2;\n", 4, 1, "expected '}' but found end of file"},
        ErrorCase {"MissingSemicolon", "a = 1 b = 2;", 1, 7, "expected ';' but found 'b'"},
        ErrorCase {"BadTarget", "f() = 2;", 1, 1, "invalid assignment target"},
        ErrorCase {"BadIncrement", "\n  (a + 1)++;", 2, 10, "invalid increment target"},
        ErrorCase {"BreakOutsideLoop", "if (x) {\n  break;\n}", 2, 3, "'break' outside a loop or switch"},
        ErrorCase {"ContinueInSwitchOnly", "switch (x) { case 1: continue; }", 1, 22, "'continue' outside a loop"},
        ErrorCase {"TwoDefaults", "switch (x) {\ndefault: a();\ndefault: b(); }", 3, 1,
                   "more than one 'default' in a switch"},
        ErrorCase {"CaseOutsideSwitch", "x = 1;\ncase 2: y();", 2, 1, "unexpected 'case'"},
        ErrorCase {"StatementBeforeCase", "switch (x) { y(); }", 1, 14,
                   "expected 'case', 'default' or '}' but found 'y'"},
        ErrorCase {"ContinueInFunctionInLoop", "while (x) { f = function () { continue; }; }", 1, 31,
                   "'continue' outside a loop"},
        ErrorCase {"ReturnAtTopLevel", "return 1;", 1, 1, "'return' outside a function"},
        ErrorCase {"BreakOutOfTry", "while (1) { try { break; } catch (e) {} }", 1, 19,
                   "'break' cannot leave a try block"},
        ErrorCase {"TryWithoutHandler", "try { x(); }\ny = 1;", 2, 1, "expected 'catch' or 'finally' but found 'y'"},
        ErrorCase {"Unsupported", "with (x) { }", 1, 1, "'with' is not supported by this compiler"},
        ErrorCase {"DuplicateParameter", "function f(a, b, a) {}", 1, 18, "duplicate parameter 'a'"},
        ErrorCase {"NumberThenLetter", "x = 3in;", 1, 6, "identifier starts immediately after a number"},
        ErrorCase {"DeepNesting", std::string(1000, '(') + "1" + std::string(1000, ')'), 1, 150, "nesting is too deep"},
        // "x = 1+1+1...": the 440th "+" (column 6 + 2 * 439) is one too many.
        ErrorCase {"LongChain",
                   [] {
                       // Builds "x = 1" followed by 2500 copies of "+1". The error is raised at
                       // the first '+' past the limit, so only that column matters, not the
                       // chain's full length.
                       std::string s = "x = 1";
                       // 2500 terms are far past the limit, so the case still fails at the same
                       // column whatever follows the 440th '+'.
                       for (int i = 0; i < 2500; ++i)
                           s += "+1";
                       return s + ";";
                   }(),
                   1, 884, "expression is too long"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(As2cDiagnostic, PrintsFileLineColumn)
{
    auto r = compile("\n\n  var = 3;", "dir/boot.as");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->toString(), "dir/boot.as:3:7: error: expected a variable name but found '='");
}

// ---- byte-exact encodings, worked out by hand from the action format ----

struct EncodingCase {
    const char* name;
    const char* source;
    // When true, the compiler may emit a ConstantPool record and push pooled strings by index. The
    // false cases push every string inline.
    bool pool;
    // The complete action stream expected, up to and including its final zero byte.
    Bytes bytes;
};

class As2cEncoding : public testing::TestWithParam<EncodingCase> { };

TEST_P(As2cEncoding, Bytes)
{
    const EncodingCase& c = GetParam();
    // Only constantPool is set, and every other option keeps its default, so changing another
    // default can change these bytes.
    CompileOptions o;
    o.constantPool = c.pool;
    auto r = compile(c.source, "in.as", o);
    // On failure the diagnostic is printed, so the log shows the compile error rather than only an
    // empty comparison.
    ASSERT_TRUE(r.ok()) << r.error->toString();
    EXPECT_EQ(r.actions, c.bytes);
}

// Offsets in the case comments are byte positions from the start of the stream. A branch's signed
// 16-bit offset, stored low byte first, counts from the end of its five-byte record: in WhileBreak
// the Jump at 18 ends at 23, and 0xFFE9 = -23 lands on 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, As2cEncoding,
    testing::Values(
        EncodingCase {"TraceString", "trace(\"hi\");", false, {0x96, 0x04, 0x00, 0x00, 'h', 'i', 0x00, 0x26, 0x00}},
        // U+1F600 from a surrogate pair: one four-byte UTF-8 character.
        EncodingCase {"SurrogatePairEscape",
                      "trace(\"\\uD83D\\uDE00\");",
                      false,
                      {0x96, 0x06, 0x00, 0x00, 0xF0, 0x9F, 0x98, 0x80, 0x00, 0x26, 0x00}},
        EncodingCase {"TraceInteger", "trace(1);", false, {0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x26, 0x00}},
        EncodingCase {"TraceNegativeInteger",
                      "trace(-2);",
                      false,
                      {0x96, 0x05, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0x26, 0x00}},
        // 1.5 is 0x3FF8000000000000: the high 32 bits go first.
        EncodingCase {"TraceDouble",
                      "trace(1.5);",
                      false,
                      {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x26, 0x00}},
        EncodingCase {
            "TraceLiterals",
            "trace(true); trace(null); trace(undefined);",
            false,
            {0x96, 0x02, 0x00, 0x05, 0x01, 0x26, 0x96, 0x01, 0x00, 0x02, 0x26, 0x96, 0x01, 0x00, 0x03, 0x26, 0x00}},
        // "xy" is pushed twice: pooled. "a" twice too, but at one character
        // its index saves nothing; "b" once. Values pushed in a row share a
        // Push record.
        EncodingCase {"PoolOnlyWhereItSaves",
                      "a = \"xy\"; b = a + \"xy\";",
                      true,
                      {0x88, 0x05, 0x00, 0x01, 0x00, 'x',  'y',  0x00, // ConstantPool "xy"
                       0x96, 0x05, 0x00, 0x00, 'a',  0x00, 0x08, 0x00, // "a", constant 0
                       0x1D, // SetVariable
                       0x96, 0x06, 0x00, 0x00, 'b',  0x00, 0x00, 'a',  0x00, // "b", "a"
                       0x1C, // GetVariable
                       0x96, 0x02, 0x00, 0x08, 0x00, 0x47, 0x1D, 0x00}}, // + "xy", SetVariable
        // The most used string gets index 0 though it comes second.
        EncodingCase {"PoolOrdersByUse",
                      "x = \"aa\" + \"aa\"; y = \"bb\" + \"bb\" + \"bb\";",
                      true,
                      {0x88, 0x08, 0x00, 0x02, 0x00, 'b',  'b',  0x00, 'a',  'a',  0x00, 0x96, 0x07, 0x00,
                       0x00, 'x',  0x00, 0x08, 0x01, 0x08, 0x01, 0x47, 0x1D, 0x96, 0x07, 0x00, 0x00, 'y',
                       0x00, 0x08, 0x00, 0x08, 0x00, 0x47, 0x96, 0x02, 0x00, 0x08, 0x00, 0x47, 0x1D, 0x00}},
        // No merging across a label: the loop's branch lands on the second
        // push. "i < 2" after "var i = 0" at the loop top.
        EncodingCase {"NoMergeAcrossLabel",
                      "var i = 0; while (i < 2) i++;",
                      false,
                      {0x96, 0x08, 0x00, 0x00, 'i',  0x00, 0x07, 0x00, 0x00, 0x00, 0x00, // 0: "i", 0
                       0x3C, // 11: DefineLocal
                       0x96, 0x03, 0x00, 0x00, 'i',  0x00, 0x1C, // 12: i
                       0x96, 0x05, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, // 19: 2
                       0x48, 0x12, 0x9D, 0x02, 0x00, 0x11, 0x00, // 27: <, Not, If +17 (to 51)
                       0x96, 0x06, 0x00, 0x00, 'i',  0x00, 0x00, 'i',  0x00, // 34: "i", "i"
                       0x1C, 0x50, 0x1D, // 43: GetVariable, Increment, SetVariable
                       0x99, 0x02, 0x00, 0xD9, 0xFF, // 46: Jump -39 (to 12)
                       0x00}}, // 51
        EncodingCase {"WhileBreak",
                      "while (a) { break; }",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'a',  0x00, 0x1C, // 0: a
                       0x12, 0x9D, 0x02, 0x00, 0x0A, 0x00, // 7: Not, If +10 (to 23)
                       0x99, 0x02, 0x00, 0x05, 0x00, // 13: break: Jump +5 (to 23)
                       0x99, 0x02, 0x00, 0xE9, 0xFF, // 18: Jump -23 (to 0)
                       0x00}},
        EncodingCase {"ForInBreak",
                      "for (k in o) { break; }",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'o',  0x00, 0x1C, 0x55, // 0: o, Enumerate2
                       0x4C, 0x96, 0x01, 0x00, 0x02, 0x49, // 8: dup, null, Equals2
                       0x9D, 0x02, 0x00, 0x12, 0x00, // 14: If +18 (to 37)
                       0x96, 0x03, 0x00, 0x00, 'k',  0x00, 0x4D, 0x1D, // 19: k = name
                       0x99, 0x02, 0x00, 0x05, 0x00, // 27: break: Jump +5 (to 37)
                       0x99, 0x02, 0x00, 0xE3, 0xFF, // 32: Jump -29 (to 8)
                       0x96, 0x01, 0x00, 0x02, 0x49, 0x12, // 37: null, Equals2, Not
                       0x9D, 0x02, 0x00, 0xF5, 0xFF, // 43: If -11 (to 37)
                       0x00}},
        EncodingCase {"FunctionWithRegisterParameter",
                      "function f(a) { return a; }",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'f',  0x00, 0x8E, 0x0B, 0x00, 0x00, // DefineFunction2, no name
                       0x01, 0x00, 0x02, // one parameter, two registers
                       0x2A, 0x00, // suppress this, arguments, super
                       0x01, 'a',  0x00, // a in register 1
                       0x06, 0x00, // body size
                       0x96, 0x02, 0x00, 0x04, 0x01, 0x3E, 0x3C, 0x00}},
        EncodingCase {"FunctionPreloadsThis",
                      "function f() { return this; }",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'f',  0x00, 0x8E, 0x08, 0x00, 0x00,
                       0x00, 0x00, 0x02, 0x29, 0x00, // preload this, suppress arguments and super
                       0x06, 0x00, 0x96, 0x02, 0x00, 0x04, 0x01, 0x3E, 0x3C, 0x00}},
        // A parameter that a closure names stays in the activation object.
        EncodingCase {"CapturedParameterIsNamed",
                      "function f(a) { return function () { return a; }; }",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'f',  0x00, 0x8E, 0x0B, 0x00, 0x00, 0x01, 0x00,
                       0x01, 0x2A, 0x00, 0x00, 'a',  0x00, // a: no register
                       0x14, 0x00, 0x8E, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2A, 0x00, 0x08,
                       0x00, 0x96, 0x03, 0x00, 0x00, 'a',  0x00, 0x1C, 0x3E, 0x3E, 0x3C, 0x00}},
        // The movie goes to a level through GetURL2, as the authoring tool
        // compiles it: the level's name written out, or built at run time.
        EncodingCase {"LoadMovieNumIntoALevel",
                      "loadMovieNum(\"a.swf\", 1);",
                      false,
                      {0x96, 0x10, 0x00, 0x00, 'a', '.', 's',  'w',  'f',  0x00, 0x00, '_',
                       'l',  'e',  'v',  'e',  'l', '1', 0x00, 0x9A, 0x01, 0x00, 0x00, 0x00}},
        EncodingCase {"LoadMovieNumIntoAComputedLevel",
                      "loadMovieNum(u, n);",
                      false,
                      {0x96, 0x03, 0x00, 0x00, 'u',  0x00, 0x1C, 0x96, 0x0B, 0x00, 0x00, '_',  'l',  'e',
                       'v',  'e',  'l',  0x00, 0x00, 'n',  0x00, 0x1C, 0x47, 0x9A, 0x01, 0x00, 0x00, 0x00}},
        EncodingCase {"TryCatch",
                      "try { throw 1; } catch (e) { trace(e); }",
                      false,
                      {0x8F, 0x09, 0x00, 0x01, // Try, catch block
                       0x09, 0x00, 0x08, 0x00, 0x00, 0x00, 'e',  0x00, 0x96, 0x05, 0x00, 0x07, 0x01,
                       0x00, 0x00, 0x00, 0x2A, 0x96, 0x03, 0x00, 0x00, 'e',  0x00, 0x1C, 0x26, 0x00}}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Every string appears twice, so each is worth pooling, and all 300 go into one pool. The first
// 256 are reachable with a one-byte index.
TEST(As2cConstantPool, SwitchesToSixteenBitIndexesAfter256Strings)
{
    // Each string twice: trace("sN" + "sN").
    std::string src;
    // 300 strings go past the 256 that one-byte indexes reach. With equal use counts the indexes
    // follow first use, so "sN" gets index N.
    for (int i = 0; i < 300; ++i)
        src += "trace(\"s" + std::to_string(i) + "\" + \"s" + std::to_string(i) + "\");\n";
    // Default options are used. The expected bytes below only match if those defaults pool
    // repeated strings.
    auto r = compile(src, "in.as");
    ASSERT_TRUE(r.ok());
    // Looks for a subsequence anywhere in the output, so the test does not depend on the pool's
    // layout or on the neighbouring statements.
    auto has = [&](const Bytes& b) {
        return std::search(r.actions.begin(), r.actions.end(), b.begin(), b.end()) != r.actions.end();
    };
    // "s255": the last one-byte index
    EXPECT_TRUE(has({0x96, 0x04, 0x00, 0x08, 0xFF, 0x08, 0xFF, 0x47, 0x26}));
    // "s256" and "s299": two-byte indexes
    EXPECT_TRUE(has({0x96, 0x06, 0x00, 0x09, 0x00, 0x01, 0x09, 0x00, 0x01, 0x47, 0x26}));
    // 299 is 0x012B, written low byte first as 0x2B 0x01.
    EXPECT_TRUE(has({0x96, 0x06, 0x00, 0x09, 0x2B, 0x01, 0x09, 0x2B, 0x01, 0x47, 0x26}));
}

// A record's length is a 16-bit field, so the pool record holds at most 65535 bytes. A two-byte
// count plus 65 entries of 1001 bytes (1000 characters and a NUL) is 65067, and a 66th entry would
// make 66068.
TEST(As2cConstantPool, PushesInlineOnceThePoolIsFull)
{
    // Each string is 1000 bytes, pushed twice; 65 of them fill the
    // 65535-byte record.
    std::string src;
    for (int i = 0; i < 70; ++i) {
        // 997 'a's plus a three-digit number from 100 to 169 make every string exactly 1000 bytes
        // and all of them distinct.
        std::string s = "\"" + std::string(997, 'a') + std::to_string(100 + i) + "\"";
        src += "trace(" + s + " + " + s + ");\n";
    }
    auto r = compile(src, "in.as");
    ASSERT_TRUE(r.ok());
    // The pool is the first record of the output.
    ASSERT_EQ(r.actions[0], 0x88);
    // Little-endian record length: 2 + 65 * 1001 = 65067.
    EXPECT_EQ(r.actions[1] | (r.actions[2] << 8), 2 + 65 * 1001);
    // Low byte of the entry count. The 65 entries that fit are counted, not all 70 strings.
    EXPECT_EQ(r.actions[3], 65);
    // i = 69 gives the 70th string, one of the five left out of the full pool.
    std::string last = std::string(997, 'a') + "169";
    // One Push record with the text twice: 2 * (1 + 1000 + 1) = 2004 bytes.
    Bytes inlinePush {0x96, 0xD4, 0x07};
    // Each inline string is a zero type byte, the text and a NUL. Both copies share one Push
    // record, whose length 2004 = 0x07D4 appears low byte first as 0xD4 0x07.
    for (int k = 0; k < 2; ++k) {
        inlinePush.push_back(0x00);
        inlinePush.insert(inlinePush.end(), last.begin(), last.end());
        inlinePush.push_back(0);
    }
    EXPECT_NE(std::search(r.actions.begin(), r.actions.end(), inlinePush.begin(), inlinePush.end()), r.actions.end());
}

// ---- the movie around the actions ----

TEST(As2cMovie, DefaultHeaderAndTags)
{
    // Default MovieOptions and an action stream holding only a zero byte. The expected bytes pin
    // down the defaults: version 8, 550 by 400 pixels, 24 fps, a white background and a
    // FileAttributes tag.
    Bytes movie = tarn::as2c::writeMovie({0x00}, {});
    Bytes expected {'F',  'W',  'S',  8,    39,   0,    0,    0,    0x78,
                    0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, // 550 x 400 px in twips, 15-bit fields
                    0x00, 0x18, 0x01, 0x00, // 24 fps, one frame
                    0x44, 0x11, 0x00, 0x00, 0x00, 0x00, // FileAttributes
                    0x43, 0x02, 0xFF, 0xFF, 0xFF, // SetBackgroundColor
                    0x01, 0x03, 0x00, // DoAction
                    0x40, 0x00, 0x00, 0x00}; // ShowFrame, End
    // The length field 39 at byte 4 is the size of the whole uncompressed movie, header included.
    EXPECT_EQ(movie, expected);
}

TEST(As2cMovie, Version7HasNoFileAttributesAndTakesSizeAndColour)
{
    tarn::as2c::MovieOptions o;
    // Below version 8 no FileAttributes tag is written, as its absence from the expected bytes
    // shows.
    o.version = 7;
    o.width = 100; // 2000 twips: 12-bit fields
    o.height = 50; // 1000 twips
    // 0xRRGGBB, written as the three bytes 0x10 0x20 0x30.
    o.background = 0x102030;
    Bytes movie = tarn::as2c::writeMovie({0x00}, o);
    // 5 + 4 * 12 = 53 bits: 01100 000000000000 011111010000 000000000000 001111101000
    Bytes expected {'F',  'W',  'S',  7,    31,   0,    0,    0,    0x60, 0x00, 0x3E, 0x80, 0x00, 0x1F, 0x40, 0x00,
                    0x18, 0x01, 0x00, 0x43, 0x02, 0x10, 0x20, 0x30, 0x01, 0x03, 0x00, 0x40, 0x00, 0x00, 0x00};
    // 31 bytes in all: six fewer than the default movie for the missing FileAttributes tag, and
    // two fewer because 53 bits fit in 7 bytes where 65 bits needed 9.
    EXPECT_EQ(movie, expected);
}

TEST(As2cMovie, DoActionTagUsesTheLongFormFrom63Bytes)
{
    // 62 bytes is the largest body the two-byte short header can carry, so the tag is 2 + 62 = 64
    // bytes.
    Bytes shortTag = tarn::as2c::doActionTag(Bytes(62, 0));
    EXPECT_EQ(shortTag.size(), 64u);
    EXPECT_EQ(shortTag[0], 0x3E);
    EXPECT_EQ(shortTag[1], 0x03);
    // At 63 bytes the six-bit length would equal the long-form marker 0x3F, so the header grows to
    // six bytes with a 32-bit length: 6 + 63 = 69.
    Bytes longTag = tarn::as2c::doActionTag(Bytes(63, 0));
    ASSERT_EQ(longTag.size(), 69u);
    EXPECT_EQ(Bytes(longTag.begin(), longTag.begin() + 6), (Bytes {0x3F, 0x03, 0x3F, 0x00, 0x00, 0x00}));
}

} // namespace
