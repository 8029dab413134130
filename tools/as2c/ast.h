// Syntax tree of the ActionScript 2 subset. One node type serves statements
// and expressions alike: the parser fills only the fields a kind uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarn::as2c {

struct SourcePos {
    int line = 1;
    int column = 1;
};

enum class Kind {
    // expressions
    Number, // number
    String, // text
    True,
    False,
    Null,
    Undefined,
    Identifier, // text
    This,
    ArrayLit, // kids: elements
    ObjectLit, // names[i] : kids[i]
    FunctionExpr, // text: name (may be empty), names: params, kids: body
    Member, // kids[0] . text
    Index, // kids[0] [ kids[1] ]
    Call, // kids[0] ( kids[1..] )
    New, // kids[0] ( kids[1..] )
    Unary, // text: operator, kids[0]
    Update, // text: "++" / "--", prefix flag, kids[0]
    Binary, // text: operator, kids[0], kids[1]
    Logical, // text: "&&" / "||", kids[0], kids[1]
    Conditional, // kids[0] ? kids[1] : kids[2]
    Assign, // text: "=" or compound operator such as "+=", kids[0] target, kids[1]
    Sequence, // kids: expressions, the last gives the value
    // statements
    Program, // kids: statements
    Block, // kids: statements
    Empty,
    ExprStmt, // kids[0]
    Var, // names[i] = kids[i] (a null kid when there is no initialiser)
    FunctionDecl, // as FunctionExpr
    If, // kids[0] cond, kids[1] then, kids[2] else (may be null)
    While, // kids[0] cond, kids[1] body
    DoWhile, // kids[0] body, kids[1] cond
    For, // kids[0] init, kids[1] cond, kids[2] update, kids[3] body (first three may be null)
    ForIn, // text: variable name, prefix: declared with var, kids[0] object, kids[1] body
    Break,
    Continue,
    Return, // kids[0] value (may be null)
    Throw, // kids[0]
    Switch, // kids[0] discriminant, kids[1..] Case clauses
    Case, // kids[0] test (null for default), kids[1..] statements
    Try, // kids[0] try block, kids[1] catch block (may be null), kids[2] finally (may be null), text: catch name
};

struct Node {
    Kind kind;
    SourcePos pos;
    std::string text;
    double number = 0;
    bool prefix = false;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<Node>> kids;

    Node(Kind k, SourcePos p)
        : kind(k)
        , pos(p)
    {
    }
};

using NodePtr = std::unique_ptr<Node>;

} // namespace tarn::as2c
