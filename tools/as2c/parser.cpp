/*
 * Builds the syntax tree for a whole program from the lexer's tokens by recursive descent.
 * statement dispatches on the first token. Expressions descend from expression through assignment,
 * conditional, ten binary precedence levels, unary and postfix down to primary. The Parser holds
 * the token vector, a cursor i_ that never moves past the final End token, and depth_, a nesting
 * counter that the recursive entry points and each link of an operator or member chain raise, so
 * very deep or long input ends in a CompileError. The first syntax error throws, and nothing is
 * recovered.
 */
#include "parser.h"

#include <cmath>

#include "diagnostic.h"
#include "lexer.h"

namespace tarn::as2c {
namespace {

// Deeper nesting than this is refused with an error rather than risking the
// native stack.
constexpr int kMaxDepth = 450;

class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : t_(std::move(tokens))
    {
    }

    // Parses statements until the End token. The Program node takes the first token's position,
    // which is End's position for empty input.
    NodePtr program()
    {
        auto prog = std::make_unique<Node>(Kind::Program, peek().pos);
        while (peek().type != Tok::End)
            prog->kids.push_back(statement());
        return prog;
    }

private:
    // Counts one nesting level for as long as it lives. A guard made past kMaxDepth throws at the
    // given position.
    struct DepthGuard {
        Parser& p;
        DepthGuard(Parser& parser, SourcePos pos)
            : p(parser)
        {
            if (++p.depth_ > kMaxDepth)
                throw CompileError(pos, "nesting is too deep");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // Reads beyond the end clamp to the last token, which tokenize always makes End, so lookahead
    // never goes out of range.
    const Token& peek(size_t ahead = 0) const
    {
        size_t k = std::min(i_ + ahead, t_.size() - 1);
        return t_[k];
    }
    // Once the cursor reaches End it stays there, so repeated calls keep returning End.
    const Token& next()
    {
        const Token& t = t_[i_];
        if (i_ + 1 < t_.size())
            ++i_;
        return t;
    }
    bool isPunct(const char* p, size_t ahead = 0) const
    {
        return peek(ahead).type == Tok::Punct && peek(ahead).text == p;
    }
    bool isKeyword(const char* k, size_t ahead = 0) const
    {
        return peek(ahead).type == Tok::Keyword && peek(ahead).text == k;
    }
    bool acceptPunct(const char* p)
    {
        if (!isPunct(p))
            return false;
        next();
        return true;
    }
    bool acceptKeyword(const char* k)
    {
        if (!isKeyword(k))
            return false;
        next();
        return true;
    }

    // Names the found token in error messages: literals by their kind, and everything else by its
    // quoted text.
    static std::string describe(const Token& t)
    {
        switch (t.type) {
        case Tok::End:
            return "end of file";
        case Tok::String:
            return "string";
        case Tok::Number:
            return "number";
        default:
            return "'" + t.text + "'";
        }
    }
    [[noreturn]] void unexpected(const std::string& wanted)
    {
        throw CompileError(peek().pos, "expected " + wanted + " but found " + describe(peek()));
    }
    void expectPunct(const char* p)
    {
        if (!acceptPunct(p))
            unexpected(std::string("'") + p + "'");
    }
    // Keywords are not accepted, so 'var if' reports that a variable name was expected.
    std::string identifier(const char* what)
    {
        if (peek().type != Tok::Identifier)
            unexpected(what);
        return next().text;
    }
    // A missing ';' is allowed before '}', at the end of the file, or where the next token starts
    // a new line. So 'a = 1\nb = 2' is two statements, but 'a = 1 b = 2' is an error.
    void endOfStatement()
    {
        if (acceptPunct(";"))
            return;
        if (isPunct("}") || peek().type == Tok::End || peek().newlineBefore)
            return;
        unexpected("';'");
    }

    NodePtr node(Kind k, SourcePos pos) { return std::make_unique<Node>(k, pos); }

    // ---- statements ----

    NodePtr statement()
    {
        // Every statement counts one level, so nested blocks and control statements are bounded by
        // kMaxDepth.
        DepthGuard guard(*this, peek().pos);
        const Token& t = peek();
        SourcePos pos = t.pos;
        if (t.type == Tok::Punct) {
            if (t.text == "{")
                return block();
            if (t.text == ";") {
                next();
                return node(Kind::Empty, pos);
            }
        }
        if (t.type == Tok::Keyword) {
            const std::string& k = t.text;
            if (k == "var") {
                auto n = varDeclarations();
                endOfStatement();
                return n;
            }
            // 'function' followed by a name is a declaration. Otherwise it falls through to an
            // expression statement, where primary parses a function expression.
            if (k == "function" && peek(1).type == Tok::Identifier) {
                next();
                return function(Kind::FunctionDecl, pos);
            }
            if (k == "if") {
                next();
                auto n = node(Kind::If, pos);
                n->kids.push_back(parenthesised());
                n->kids.push_back(statement());
                // An If always has three kids, and the third is null when there is no else. A
                // dangling else binds to the nearest if, because the inner statement call takes it
                // first.
                n->kids.push_back(acceptKeyword("else") ? statement() : nullptr);
                return n;
            }
            if (k == "while") {
                next();
                auto n = node(Kind::While, pos);
                n->kids.push_back(parenthesised());
                n->kids.push_back(statement());
                return n;
            }
            if (k == "do") {
                next();
                auto n = node(Kind::DoWhile, pos);
                n->kids.push_back(statement());
                if (!acceptKeyword("while"))
                    unexpected("'while'");
                n->kids.push_back(parenthesised());
                // The ';' after do-while is optional in all cases, not only before a line break.
                acceptPunct(";");
                return n;
            }
            if (k == "for")
                return forStatement();
            if (k == "break" || k == "continue") {
                next();
                auto n = node(k == "break" ? Kind::Break : Kind::Continue, pos);
                endOfStatement();
                return n;
            }
            if (k == "return") {
                next();
                auto n = node(Kind::Return, pos);
                // 'return' takes a value only on the same line, so 'return\nx' returns nothing and
                // x becomes its own statement.
                if (!isPunct(";") && !isPunct("}") && peek().type != Tok::End && !peek().newlineBefore)
                    n->kids.push_back(expression());
                endOfStatement();
                return n;
            }
            if (k == "throw") {
                next();
                // Unlike return, a line break after 'throw' is an error, because a throw needs a
                // value.
                if (peek().newlineBefore)
                    throw CompileError(peek().pos, "line break after 'throw'");
                auto n = node(Kind::Throw, pos);
                n->kids.push_back(expression());
                endOfStatement();
                return n;
            }
            if (k == "try")
                return tryStatement();
            if (k == "switch")
                return switchStatement();
            // These words are only valid after another construct, so finding one at the start of a
            // statement is an error.
            if (k == "else" || k == "catch" || k == "finally" || k == "in" || k == "case" || k == "default")
                throw CompileError(pos, "unexpected '" + k + "'");
            static const char* unsupported[] = {"with",    "class",     "interface", "extends", "implements", "import",
                                                "dynamic", "intrinsic", "static",    "public",  "private",    "super"};
            for (const char* u : unsupported)
                if (k == u)
                    throw CompileError(pos, "'" + k + "' is not supported by this compiler");
        }
        // Anything else, including identifiers and unnamed 'function', is parsed as an expression
        // statement.
        auto n = node(Kind::ExprStmt, pos);
        n->kids.push_back(expression());
        endOfStatement();
        return n;
    }

    NodePtr block()
    {
        auto n = node(Kind::Block, peek().pos);
        expectPunct("{");
        while (!isPunct("}")) {
            if (peek().type == Tok::End)
                unexpected("'}'");
            n->kids.push_back(statement());
        }
        // Consumes the closing '}' that ended the loop.
        next();
        return n;
    }

    NodePtr parenthesised()
    {
        expectPunct("(");
        auto e = expression();
        expectPunct(")");
        return e;
    }

    // "var" already seen as the next token.
    NodePtr varDeclarations()
    {
        // names and kids run in parallel: kids[i] is the initialiser for names[i], or null. So
        // 'var a, b = 2' gives names {a, b} and kids {null, 2}. Initialisers use assignment, so
        // commas separate declarations.
        auto n = node(Kind::Var, next().pos);
        do {
            n->names.push_back(identifier("a variable name"));
            typeAnnotation();
            n->kids.push_back(acceptPunct("=") ? assignment() : nullptr);
        } while (acceptPunct(","));
        return n;
    }

    // ": Type" annotations are accepted and ignored.
    void typeAnnotation()
    {
        if (!acceptPunct(":"))
            return;
        // 'void' is the only keyword allowed as a type. Dotted names such as 'a.b.C' are read and
        // thrown away.
        if (peek().type != Tok::Identifier && !isKeyword("void"))
            unexpected("a type name");
        next();
        while (acceptPunct("."))
            identifier("a type name");
    }

    NodePtr forStatement()
    {
        SourcePos pos = next().pos;
        expectPunct("(");
        // Looks ahead, without consuming, for 'name in' or 'var name in'. After var a ':' also
        // qualifies, because a type annotation may sit between the name and 'in'.
        bool declared = isKeyword("var");
        size_t nameAt = declared ? 1 : 0;
        if (peek(nameAt).type == Tok::Identifier &&
            (isKeyword("in", nameAt + 1) || (declared && isPunct(":", nameAt + 1)))) {
            // If 'in' does not follow the annotation, the cursor is rewound and the header is
            // parsed again as an ordinary for loop.
            size_t save = i_;
            if (declared)
                next();
            std::string name = next().text;
            typeAnnotation();
            if (acceptKeyword("in")) {
                // A ForIn keeps the variable name in text and whether it was declared with var in
                // prefix. Its kids are the object expression, then the body.
                auto n = node(Kind::ForIn, pos);
                n->text = name;
                n->prefix = declared;
                n->kids.push_back(expression());
                expectPunct(")");
                n->kids.push_back(statement());
                return n;
            }
            i_ = save;
        }
        // A For has four kids: the initialiser (a Var or an ExprStmt), the test, the update and
        // the body. Any of the first three is null when omitted.
        auto n = node(Kind::For, pos);
        if (isPunct(";")) {
            n->kids.push_back(nullptr);
        } else if (isKeyword("var")) {
            n->kids.push_back(varDeclarations());
        } else {
            auto s = node(Kind::ExprStmt, peek().pos);
            s->kids.push_back(expression());
            n->kids.push_back(std::move(s));
        }
        // Reached when the left side of 'in' is not a lone name, as in 'for (a.b in o)' or 'for
        // (var a = 1 in o)'.
        if (isKeyword("in"))
            throw CompileError(peek().pos, "'for...in' takes a single variable name");
        expectPunct(";");
        n->kids.push_back(isPunct(";") ? nullptr : expression());
        expectPunct(";");
        n->kids.push_back(isPunct(")") ? nullptr : expression());
        expectPunct(")");
        n->kids.push_back(statement());
        return n;
    }

    NodePtr switchStatement()
    {
        // A Switch's kids are the discriminant, then one Case per clause. Each Case holds its
        // test, or null for default, followed by its statements.
        auto n = node(Kind::Switch, next().pos);
        n->kids.push_back(parenthesised());
        expectPunct("{");
        bool seenDefault = false;
        while (!acceptPunct("}")) {
            auto c = node(Kind::Case, peek().pos);
            if (acceptKeyword("case")) {
                c->kids.push_back(expression());
            } else if (isKeyword("default")) {
                if (seenDefault)
                    throw CompileError(peek().pos, "more than one 'default' in a switch");
                next();
                seenDefault = true;
                c->kids.push_back(nullptr);
            } else {
                unexpected("'case', 'default' or '}'");
            }
            expectPunct(":");
            // A clause's statements run until the next 'case', 'default' or '}'. So in 'case 1:
            // case 2:' the first Case holds only its test.
            while (!isKeyword("case") && !isKeyword("default") && !isPunct("}")) {
                if (peek().type == Tok::End)
                    unexpected("'}'");
                c->kids.push_back(statement());
            }
            n->kids.push_back(std::move(c));
        }
        return n;
    }

    NodePtr tryStatement()
    {
        // A Try always has three kids: the try block, the catch block or null, and the finally
        // block or null. The catch variable's name goes in text.
        auto n = node(Kind::Try, next().pos);
        n->kids.push_back(block());
        if (acceptKeyword("catch")) {
            expectPunct("(");
            n->text = identifier("a variable name");
            typeAnnotation();
            expectPunct(")");
            n->kids.push_back(block());
        } else {
            n->kids.push_back(nullptr);
        }
        n->kids.push_back(acceptKeyword("finally") ? block() : nullptr);
        // At least one handler is required, so a bare 'try {}' is an error.
        if (!n->kids[1] && !n->kids[2])
            unexpected("'catch' or 'finally'");
        if (isKeyword("catch"))
            throw CompileError(peek().pos, "only one 'catch' block is supported");
        return n;
    }

    // "function" already consumed.
    NodePtr function(Kind kind, SourcePos pos)
    {
        // The function's name goes in text, or stays empty for an anonymous expression. Parameters
        // go in names, and the body's statements go straight into kids; the Block node itself is
        // dropped.
        auto n = node(kind, pos);
        if (peek().type == Tok::Identifier)
            n->text = next().text;
        expectPunct("(");
        if (!isPunct(")")) {
            do {
                SourcePos ppos = peek().pos;
                std::string p = identifier("a parameter name");
                // Each new parameter is compared with all the earlier ones.
                for (const auto& q : n->names)
                    if (q == p)
                        throw CompileError(ppos, "duplicate parameter '" + p + "'");
                n->names.push_back(p);
                typeAnnotation();
            } while (acceptPunct(","));
        }
        expectPunct(")");
        typeAnnotation();
        auto body = block();
        n->kids = std::move(body->kids);
        return n;
    }

    // ---- expressions ----

    NodePtr expression()
    {
        // A comma sequence becomes a single Sequence node holding every part, not a nested chain.
        auto first = assignment();
        if (!isPunct(","))
            return first;
        auto seq = node(Kind::Sequence, first->pos);
        seq->kids.push_back(std::move(first));
        while (acceptPunct(","))
            seq->kids.push_back(assignment());
        return seq;
    }

    // Only names, '.' members and '[]' indexes can be assigned, incremented or deleted. A
    // parenthesised target also passes, because primary returns the inner expression without a
    // wrapper.
    static bool isTarget(const Node& n)
    {
        return n.kind == Kind::Identifier || n.kind == Kind::Member || n.kind == Kind::Index;
    }

    NodePtr assignment()
    {
        DepthGuard guard(*this, peek().pos);
        // The left side is parsed as a full conditional and only checked once an assignment
        // operator is seen.
        auto left = conditional();
        static const char* ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", ">>>="};
        for (const char* op : ops) {
            if (isPunct(op)) {
                SourcePos pos = next().pos;
                if (!isTarget(*left))
                    throw CompileError(left->pos, "invalid assignment target");
                auto n = node(Kind::Assign, pos);
                n->text = op;
                n->kids.push_back(std::move(left));
                // Recursing on the right side makes assignment right-associative, so 'a = b += 1'
                // becomes a = (b += 1).
                n->kids.push_back(assignment());
                return n;
            }
        }
        return left;
    }

    NodePtr conditional()
    {
        auto cond = binary(0);
        if (!isPunct("?"))
            return cond;
        auto n = node(Kind::Conditional, next().pos);
        n->kids.push_back(std::move(cond));
        // Both branches are parsed with assignment, so 'c ? x = 1 : y = 2' groups as c ? (x = 1) :
        // (y = 2).
        n->kids.push_back(assignment());
        expectPunct(":");
        n->kids.push_back(assignment());
        return n;
    }

    // Binary operator levels, loosest first.
    static int levelOf(const Token& t)
    {
        // A row's index is its level, from 0 for '||' up to 9 for '*', '/' and '%'. binary uses
        // the level to decide which call consumes an operator.
        static const std::vector<std::vector<const char*>> levels = {{"||"},
                                                                     {"&&"},
                                                                     {"|"},
                                                                     {"^"},
                                                                     {"&"},
                                                                     {"==", "!=", "===", "!=="},
                                                                     {"<", ">", "<=", ">=", "instanceof"},
                                                                     {"<<", ">>", ">>>"},
                                                                     {"+", "-"},
                                                                     {"*", "/", "%"}};
        // 'instanceof' is the only keyword operator, and 'in' is not a binary operator here.
        if (t.type != Tok::Punct && !(t.type == Tok::Keyword && t.text == "instanceof"))
            return -1;
        for (size_t l = 0; l < levels.size(); ++l)
            for (const char* op : levels[l])
                if (t.text == op)
                    return static_cast<int>(l);
        return -1;
    }
    // Must equal the number of rows in levels. At this level binary hands off to unary.
    static constexpr int kLevels = 10;

    // Each level parses the next tighter level for both operands and loops, so operators on one
    // level associate left: 'a - b - c' is (a - b) - c. In 'a - b * c', the '*' at level 9 is
    // consumed inside the right operand of '-' at level 8.
    NodePtr binary(int level)
    {
        if (level == kLevels)
            return unary();
        auto left = binary(level + 1);
        int chain = 0;
        while (levelOf(peek()) == level) {
            const Token& op = next();
            // A chain builds a tree as deep as it is long: it counts as
            // nesting, stopping a little short of the limit so that this
            // message, not the nesting one, is what a long chain gets.
            ++chain;
            if (++depth_ > kMaxDepth - 8)
                throw CompileError(op.pos, "expression is too long");
            // '&&' and '||' get their own node kind, separate from the other operators.
            auto n = node(op.text == "&&" || op.text == "||" ? Kind::Logical : Kind::Binary, op.pos);
            n->text = op.text;
            n->kids.push_back(std::move(left));
            n->kids.push_back(binary(level + 1));
            left = std::move(n);
        }
        // Releases the levels the chain raised, so depth_ returns to its value on entry.
        depth_ -= chain;
        return left;
    }

    NodePtr unary()
    {
        DepthGuard guard(*this, peek().pos);
        const Token& t = peek();
        // Prefix operators recurse into unary, so '- -x' and '!typeof x' nest.
        if ((t.type == Tok::Punct && (t.text == "!" || t.text == "-" || t.text == "+" || t.text == "~")) ||
            (t.type == Tok::Keyword && (t.text == "typeof" || t.text == "void" || t.text == "delete"))) {
            auto n = node(Kind::Unary, t.pos);
            n->text = next().text;
            n->kids.push_back(unary());
            // The check runs on the parsed operand, so 'delete (a.b)' is accepted and 'delete 1'
            // is not.
            if (n->text == "delete" && !isTarget(*n->kids[0]))
                throw CompileError(n->kids[0]->pos, "'delete' needs a variable or a property");
            return n;
        }
        if (t.type == Tok::Punct && (t.text == "++" || t.text == "--")) {
            auto n = node(Kind::Update, t.pos);
            n->text = next().text;
            n->prefix = true;
            n->kids.push_back(unary());
            if (!isTarget(*n->kids[0]))
                throw CompileError(n->kids[0]->pos, "invalid increment target");
            return n;
        }
        auto e = postfix();
        // A postfix '++' or '--' has to be on the same line as its operand: 'a\n++b' is a,
        // followed by the separate statement ++b.
        if ((isPunct("++") || isPunct("--")) && !peek().newlineBefore) {
            if (!isTarget(*e))
                throw CompileError(peek().pos, "invalid increment target");
            auto n = node(Kind::Update, peek().pos);
            n->text = next().text;
            n->kids.push_back(std::move(e));
            return n;
        }
        return e;
    }

    // Arguments are parsed with assignment, so commas separate them instead of forming a Sequence.
    std::vector<NodePtr> arguments()
    {
        std::vector<NodePtr> args;
        expectPunct("(");
        if (!isPunct(")")) {
            do
                args.push_back(assignment());
            while (acceptPunct(","));
        }
        expectPunct(")");
        return args;
    }

    NodePtr postfix()
    {
        NodePtr e;
        if (isKeyword("new")) {
            SourcePos pos = next().pos;
            DepthGuard guard(*this, pos);
            auto n = node(Kind::New, pos);
            // The constructor: a primary with member accesses, without calls.
            auto callee = primary();
            // Each pass raises depth_, including the final pass that matches nothing, so the break
            // releases chain + 1. 'new a.b.C' raises it three times and releases three.
            for (int chain = 0;; ++chain) {
                if (++depth_ > kMaxDepth)
                    throw CompileError(peek().pos, "expression is too long");
                if (acceptPunct(".")) {
                    auto m = node(Kind::Member, peek().pos);
                    m->text = memberName();
                    m->kids.push_back(std::move(callee));
                    callee = std::move(m);
                } else if (isPunct("[")) {
                    auto m = node(Kind::Index, next().pos);
                    m->kids.push_back(std::move(callee));
                    m->kids.push_back(expression());
                    expectPunct("]");
                    callee = std::move(m);
                } else {
                    depth_ -= chain + 1;
                    break;
                }
            }
            n->kids.push_back(std::move(callee));
            // Arguments are optional. 'new F' has only the callee as a kid, and 'new F(1, 2)' has
            // the callee followed by each argument.
            if (isPunct("("))
                for (auto& a : arguments())
                    n->kids.push_back(std::move(a));
            // The New node then goes through the ordinary suffix loop, so 'new F().x' is a member
            // of the constructed object.
            e = std::move(n);
        } else {
            e = primary();
        }
        // Only passes after the first raise depth_, hence the release of chain on exit. For
        // 'a.b.c', passes 1 and 2 raise it, and 2 levels are released.
        for (int chain = 0;; ++chain) {
            if (chain > 0 && ++depth_ > kMaxDepth)
                throw CompileError(peek().pos, "expression is too long");
            if (isPunct(".")) {
                next();
                // The Member node takes the position of the property name after the '.'.
                auto m = node(Kind::Member, peek().pos);
                m->text = memberName();
                m->kids.push_back(std::move(e));
                e = std::move(m);
            } else if (isPunct("[")) {
                auto m = node(Kind::Index, next().pos);
                m->kids.push_back(std::move(e));
                m->kids.push_back(expression());
                expectPunct("]");
                e = std::move(m);
            } else if (isPunct("(")) {
                // A Call takes the callee's position and holds the callee, then each argument, as
                // kids.
                auto c = node(Kind::Call, e->pos);
                c->kids.push_back(std::move(e));
                for (auto& a : arguments())
                    c->kids.push_back(std::move(a));
                e = std::move(c);
            } else {
                depth_ -= chain;
                return e;
            }
        }
    }

    // After ".", any identifier or keyword names a property.
    std::string memberName()
    {
        // Keywords are allowed here, so 'o.default' and 'o.new' read as property names.
        if (peek().type != Tok::Identifier && peek().type != Tok::Keyword)
            unexpected("a property name");
        return next().text;
    }

    NodePtr primary()
    {
        DepthGuard guard(*this, peek().pos);
        const Token& t = peek();
        SourcePos pos = t.pos;
        switch (t.type) {
        case Tok::Number: {
            auto n = node(Kind::Number, pos);
            n->number = next().number;
            return n;
        }
        case Tok::String: {
            auto n = node(Kind::String, pos);
            n->text = next().text;
            return n;
        }
        case Tok::Identifier: {
            auto n = node(Kind::Identifier, pos);
            n->text = next().text;
            return n;
        }
        case Tok::Keyword: {
            const std::string& k = t.text;
            Kind kind;
            if (k == "true")
                kind = Kind::True;
            else if (k == "false")
                kind = Kind::False;
            else if (k == "null")
                kind = Kind::Null;
            else if (k == "undefined")
                kind = Kind::Undefined;
            else if (k == "this")
                kind = Kind::This;
            else if (k == "function") {
                next();
                return function(Kind::FunctionExpr, pos);
            } else {
                unexpected("an expression");
            }
            next();
            return node(kind, pos);
        }
        case Tok::Punct:
            // Parentheses produce no node of their own. The inner expression, commas included, is
            // returned as it is.
            if (t.text == "(") {
                next();
                auto e = expression();
                expectPunct(")");
                return e;
            }
            if (t.text == "[") {
                next();
                auto n = node(Kind::ArrayLit, pos);
                // A trailing comma is accepted, as in '[1, 2,]'. A hole such as '[1,,2]' is not,
                // because assignment cannot start at ','.
                while (!isPunct("]")) {
                    n->kids.push_back(assignment());
                    if (!acceptPunct(","))
                        break;
                }
                expectPunct("]");
                return n;
            }
            if (t.text == "{") {
                next();
                auto n = node(Kind::ObjectLit, pos);
                // Keys go in names and values in kids at the same index. Repeated keys are kept as
                // written.
                while (!isPunct("}")) {
                    const Token& key = peek();
                    if (key.type == Tok::Identifier || key.type == Tok::Keyword || key.type == Tok::String) {
                        n->names.push_back(key.text);
                    } else if (key.type == Tok::Number) {
                        // Numeric keys are turned into text, so { 3: x } and { 3.0: x } both get
                        // the key "3".
                        n->names.push_back(numberKey(key.number));
                    } else {
                        unexpected("a property name");
                    }
                    next();
                    expectPunct(":");
                    n->kids.push_back(assignment());
                    if (!acceptPunct(","))
                        break;
                }
                expectPunct("}");
                return n;
            }
            break;
        case Tok::End:
            break;
        }
        // Reached for End and for punctuators that cannot start an expression. unexpected never
        // returns.
        unexpected("an expression");
    }

    static std::string numberKey(double v)
    {
        // Whole numbers print without a fraction. The range is checked before
        // the conversion, which is undefined for values a long long cannot
        // hold (and for NaN, which fails both comparisons).
        if (v > -1e15 && v < 1e15 && v == std::trunc(v))
            return std::to_string(static_cast<long long>(v));
        return std::to_string(v);
    }

    // t_ always ends with End, i_ indexes into it, and depth_ counts the open nesting levels.
    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
};

} // namespace

// The whole source is tokenized before parsing starts, so a lexical error anywhere is reported
// before any syntax error.
NodePtr parseProgram(std::string_view source)
{
    return Parser(tokenize(source)).program();
}

} // namespace tarn::as2c
