// Code generation from the syntax tree to AVM1 actions.
//
// Functions become DefineFunction2. A function's locals live in registers
// unless a nested function names them: AVM1 closures capture the scope chain
// (the activation object), never registers, so such locals are defined in the
// activation with DefineLocal and reached by name. Top-level variables are
// timeline variables, as in any movie.
//
// The code follows the Flash authoring tool's conventions where they differ
// from ECMAScript: call arguments and array elements are evaluated last to
// first, and "a <= b" is "!(a > b)".
#include "codegen.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "actions.h"
#include "diagnostic.h"

namespace tarn::as2c {
namespace {

// Highest register a function may use. The header's register count is this plus one, so 254 keeps
// the count within the byte it is written to.
constexpr uint8_t kMaxRegister = 254;

// What a function body declares and uses, looking into nested functions only
// for the names they mention.
struct FunctionFacts {
    // Order matters: function() hands out registers to these in this order after the parameters,
    // so earlier declarations get lower registers.
    std::vector<std::string> locals; // var, function and catch names, first seen first
    // A local in this set is reached by name from a closure, so function() keeps it out of
    // registers.
    std::set<std::string> innerNames; // every identifier named inside nested functions
    // Nested declarations, defined at the start of the body before any statement runs, so a call
    // written above a declaration still finds the function.
    std::vector<const Node*> functionDecls;
    // Set only by this in the body itself, not in nested functions, since analyse stops at them.
    // It decides whether this is preloaded into a register.
    bool usesThis = false;
    // Set when the body names arguments, or by function() when a named function expression needs
    // arguments.callee.
    bool usesArguments = false;
};

// Gathers every name a subtree mentions or declares, at any depth and through nested functions
// too: identifiers, for...in variables, catch names, var and parameter names, and declared
// function names.
void collectNames(const Node& n, std::set<std::string>& out)
{
    if (n.kind == Kind::Identifier)
        out.insert(n.text);
    if (n.kind == Kind::ForIn || n.kind == Kind::Try)
        out.insert(n.text);
    if (n.kind == Kind::Var || n.kind == Kind::FunctionExpr || n.kind == Kind::FunctionDecl)
        for (const auto& name : n.names)
            out.insert(name);
    if (n.kind == Kind::FunctionDecl)
        out.insert(n.text);
    for (const auto& k : n.kids)
        if (k)
            collectNames(*k, out);
}

// A linear search keeps first-seen order without duplicates, so "var a; ... var a;" adds a once.
void addLocal(FunctionFacts& f, const std::string& name)
{
    for (const auto& l : f.locals)
        if (l == name)
            return;
    f.locals.push_back(name);
}

// Walks one function body. At a nested function it records only the names that function mentions
// and, for a declaration, its name as a local to hoist, then stops, so this, arguments and vars
// inside it do not count for the outer body.
void analyse(const Node& n, FunctionFacts& f)
{
    switch (n.kind) {
    case Kind::FunctionExpr:
    case Kind::FunctionDecl:
        collectNames(n, f.innerNames);
        if (n.kind == Kind::FunctionDecl) {
            addLocal(f, n.text);
            f.functionDecls.push_back(&n);
        }
        return;
    case Kind::This:
        f.usesThis = true;
        break;
    case Kind::Identifier:
        if (n.text == "arguments")
            f.usesArguments = true;
        break;
    case Kind::Var:
        for (const auto& name : n.names)
            addLocal(f, name);
        break;
    case Kind::ForIn:
        if (n.prefix)
            addLocal(f, n.text);
        break;
    case Kind::Try:
        // A catch name becomes a local only when the try has a catch block.
        if (n.kids[1])
            addLocal(f, n.text);
        break;
    default:
        break;
    }
    for (const auto& k : n.kids)
        if (k)
            analyse(*k, f);
}

// A loop, or a switch (which break leaves and continue passes through).
struct Loop {
    ActionWriter::Label breakLabel;
    ActionWriter::Label continueLabel;
    // Marks loops that keep Enumerate2's names on the stack; returnStatement counts them to clear
    // the stack before returning.
    bool forIn;
    // The try nesting at the loop's start. Each try block is written by its own ActionWriter,
    // whose labels are separate from the enclosing writer's, so a jump across that boundary is
    // rejected when the depths differ.
    int tryDepth;
    // A switch takes break but is skipped when continue looks for its loop.
    bool isSwitch = false;
};

struct Scope {
    // True only for the program scope, which never fills registers, so its variables are always
    // reached by name.
    bool top = true;
    std::map<std::string, uint8_t> registers;
    // Parameters and locals of the current function. call() checks it so that a local named trace,
    // getTimer or loadMovieNum is called as a function rather than compiled as the built-in
    // action.
    std::set<std::string> locals;
    // Zero means not preloaded: function registers start at 1, so zero never names a this or
    // arguments register.
    uint8_t thisRegister = 0;
    uint8_t argumentsRegister = 0;
    // Temporaries are taken from here upward and released in reverse order.
    int nextRegister = 1; // in functions: the first free register
    // Highest register used, temporaries included; it gives the function's register count.
    int maxRegister = 0;
    int tempTop = 0; // at top level: temporaries use global registers 0-3
    // Enclosing loops and switches of the current function, innermost last.
    std::vector<Loop> loops;
    // Number of try statements whose blocks are being compiled.
    int tryDepth = 0;
};

// Compiles a tree with scope_ and w_ naming the current function scope and the writer that
// receives bytes; nested functions and try blocks switch them and restore them afterwards.
class Generator {
public:
    Generator(const CodegenOptions& options, ConstantPool& pool)
        : options_(options)
        , pool_(pool)
    {
    }

    // Top-level function declarations are defined first, then the statements are compiled in
    // order, and End closes the action list.
    std::vector<uint8_t> program(const Node& prog)
    {
        ActionWriter w(pool());
        Scope scope;
        FunctionFacts facts;
        for (const auto& s : prog.kids)
            analyse(*s, facts);
        withScope(scope, w, [&] {
            for (const Node* fd : facts.functionDecls)
                defineFunctionDecl(*fd);
            for (const auto& s : prog.kids)
                statement(*s);
        });
        w.op(op::End);
        std::vector<uint8_t> code = finish(w, prog.pos);
        // The pool is empty when pooling is off, and also during the counting pass, since choose
        // has not yet run; the result is then the bare code.
        if (pool_.empty())
            return code;
        // The ConstantPool record must precede the code whose pushes index it. Prepending it after
        // finish is harmless because branch offsets are relative.
        std::vector<uint8_t> out = pool_.action();
        out.insert(out.end(), code.begin(), code.end());
        return out;
    }

private:
    // Saves and restores both pointers, so a nested function compiles into its own writer and
    // scope and the outer ones resume afterwards.
    template <class F> void withScope(Scope& s, ActionWriter& w, F body)
    {
        Scope* savedScope = scope_;
        ActionWriter* savedWriter = w_;
        scope_ = &s;
        w_ = &w;
        body();
        scope_ = savedScope;
        w_ = savedWriter;
    }

    // Only the writer changes, so try blocks keep the function's scope, registers and temporaries.
    template <class F> void withWriter(ActionWriter& w, F body)
    {
        ActionWriter* saved = w_;
        w_ = &w;
        body();
        w_ = saved;
    }

    // Turns the writer's TooLarge into a CompileError at the source position of the construct
    // being finished.
    static std::vector<uint8_t> finish(ActionWriter& w, SourcePos pos)
    {
        try {
            return w.finish();
        } catch (const TooLarge& e) {
            throw CompileError(pos, e.what + " is too large for the SWF format");
        }
    }

    // ---- temporaries ----

    uint8_t takeTemp(SourcePos pos)
    {
        Scope& s = *scope_;
        // At top level the four global registers 0 to 3 serve as temporaries, so a fifth one held
        // at the same time fails.
        if (s.top) {
            if (s.tempTop >= 4)
                throw CompileError(pos, "expression is too complex");
            return static_cast<uint8_t>(s.tempTop++);
        }
        // In a function a temporary is the next register above the locals; maxRegister grows with
        // it so the header's register count covers it.
        if (s.nextRegister > kMaxRegister)
            throw CompileError(pos, "function needs too many registers");
        int r = s.nextRegister++;
        s.maxRegister = std::max(s.maxRegister, r);
        return static_cast<uint8_t>(r);
    }
    // Frees the most recently taken temporary; calls must pair with takeTemp in reverse order.
    void releaseTemp()
    {
        if (scope_->top)
            --scope_->tempTop;
        else
            --scope_->nextRegister;
    }

    // Looks only in the current function's scope. An enclosing function's locals that this code
    // names are never in registers, because analyse put them in that function's innerNames.
    std::optional<uint8_t> registerOf(const std::string& name) const
    {
        auto it = scope_->registers.find(name);
        if (it == scope_->registers.end())
            return std::nullopt;
        return it->second;
    }

    // ---- statements ----

    void statements(const std::vector<NodePtr>& list)
    {
        for (const auto& s : list)
            statement(*s);
    }

    void statement(const Node& n)
    {
        ActionWriter& w = *w_;
        switch (n.kind) {
        case Kind::Block:
            statements(n.kids);
            return;
        case Kind::Empty:
            return;
        case Kind::FunctionDecl:
            return; // hoisted to the start of the body
        case Kind::ExprStmt:
            expr(*n.kids[0], false);
            return;
        case Kind::Var:
            for (size_t i = 0; i < n.names.size(); ++i)
                varDeclaration(n.names[i], n.kids[i].get());
            return;
        case Kind::If: {
            auto elseLabel = w.newLabel();
            auto end = w.newLabel();
            // condition jumps to elseLabel when the test is false; without an else branch,
            // elseLabel and end are bound at the same place.
            condition(*n.kids[0], elseLabel);
            statement(*n.kids[1]);
            if (n.kids[2]) {
                w.jump(end);
                w.bind(elseLabel);
                statement(*n.kids[2]);
            } else {
                w.bind(elseLabel);
            }
            w.bind(end);
            return;
        }
        case Kind::While: {
            auto top = w.newLabel();
            auto end = w.newLabel();
            // The test is compiled at the top, so continue, which targets top, re-evaluates it.
            w.bind(top);
            condition(*n.kids[0], end);
            loopBody(*n.kids[1], end, top, false);
            w.jump(top);
            w.bind(end);
            return;
        }
        case Kind::DoWhile: {
            auto top = w.newLabel();
            auto cont = w.newLabel();
            auto end = w.newLabel();
            w.bind(top);
            loopBody(*n.kids[0], end, cont, false);
            // continue lands on the test at cont rather than at the top, and a true test branches
            // back without the Not that condition adds.
            w.bind(cont);
            expr(*n.kids[1], true);
            w.branchIfTrue(top);
            w.bind(end);
            return;
        }
        case Kind::For: {
            // The initialiser runs once before the loop; it is a statement, var or expression,
            // compiled in the enclosing scope.
            if (n.kids[0])
                statement(*n.kids[0]);
            auto top = w.newLabel();
            auto cont = w.newLabel();
            auto end = w.newLabel();
            w.bind(top);
            // Without a test the loop runs until a break, return or throw leaves it.
            if (n.kids[1])
                condition(*n.kids[1], end);
            // continue goes to cont, which runs the update before the jump back.
            loopBody(*n.kids[3], end, cont, false);
            w.bind(cont);
            if (n.kids[2])
                expr(*n.kids[2], false);
            w.jump(top);
            w.bind(end);
            return;
        }
        case Kind::ForIn:
            forIn(n);
            return;
        case Kind::Break:
        case Kind::Continue:
            breakOrContinue(n);
            return;
        case Kind::Return:
            returnStatement(n);
            return;
        case Kind::Throw:
            expr(*n.kids[0], true);
            w.op(op::Throw);
            return;
        case Kind::Try:
            tryStatement(n);
            return;
        case Kind::Switch:
            switchStatement(n);
            return;
        default:
            // Kinds such as a Case outside a switch end compilation here.
            throw CompileError(n.pos, "statement not supported here");
        }
    }

    // Jumps to target when the expression is false.
    void condition(const Node& e, ActionWriter::Label whenFalse)
    {
        expr(e, true);
        // If jumps only on a true value, so the Not makes it jump when e is false.
        w_->op(op::Not);
        w_->branchIfTrue(whenFalse);
    }

    void loopBody(const Node& body, ActionWriter::Label brk, ActionWriter::Label cont, bool forIn)
    {
        // Records the labels with the current try depth, so breakOrContinue can check that a jump
        // stays inside the same try block.
        scope_->loops.push_back({brk, cont, forIn, scope_->tryDepth});
        statement(body);
        scope_->loops.pop_back();
    }

    void varDeclaration(const std::string& name, const Node* init)
    {
        ActionWriter& w = *w_;
        // A register local needs no declaration, so without an initialiser nothing is emitted.
        if (auto r = registerOf(name)) {
            if (!init)
                return;
            expr(*init, true);
            w.storeRegister(*r);
            w.op(op::Pop);
            return;
        }
        // The name is pushed first because DefineLocal takes the name below the value;
        // DefineLocal2 declares the name without assigning it.
        w.pushString(name);
        if (init) {
            expr(*init, true);
            w.op(op::DefineLocal);
        } else {
            w.op(op::DefineLocal2);
        }
    }

    // Leaves the value on the stack in the named variable or register.
    void assignTopTo(const std::string& name)
    {
        ActionWriter& w = *w_;
        // For a named variable, the swap puts the name under the value, the order in which
        // SetVariable reads them.
        if (auto r = registerOf(name)) {
            w.storeRegister(*r);
            w.op(op::Pop);
        } else {
            w.pushString(name);
            w.op(op::StackSwap);
            w.op(op::SetVariable);
        }
    }

    // Pops enumerated names down to and including the null that Enumerate2
    // pushed below them.
    void dropEnumeration(ActionWriter::Label loop)
    {
        ActionWriter& w = *w_;
        // Each round compares the top with null, which pops it. A name loops again, and the round
        // that meets the null ends the loop. With two names above the null, it runs three rounds.
        w.bind(loop);
        w.pushNull();
        w.op(op::Equals2);
        w.op(op::Not);
        w.branchIfTrue(loop);
    }

    void forIn(const Node& n)
    {
        ActionWriter& w = *w_;
        expr(*n.kids[0], true);
        // Enumerate2 leaves a null followed by the property names on the stack.
        w.op(op::Enumerate2);
        auto top = w.newLabel();
        auto done = w.newLabel();
        w.bind(top);
        // The duplicate is compared so that the name stays for assignTopTo. When the names run
        // out, the null itself stays on top for dropEnumeration.
        w.op(op::PushDuplicate);
        w.pushNull();
        w.op(op::Equals2);
        w.branchIfTrue(done);
        assignTopTo(n.text);
        // continue goes back to top for the next name; break goes to done with the remaining names
        // still stacked.
        loopBody(*n.kids[1], done, top, true);
        w.jump(top);
        // Reached with the null on top when the names run out, or with the
        // rest of the names above it on break.
        dropEnumeration(done);
    }

    // Compares with strict equality, as the player's switch does. The
    // discriminant waits in a temporary only until a case is chosen.
    void switchStatement(const Node& n)
    {
        ActionWriter& w = *w_;
        expr(*n.kids[0], true);
        // StoreRegister then Pop leaves the discriminant only in the temporary, read once per case
        // test.
        uint8_t t = takeTemp(n.pos);
        w.storeRegister(t);
        w.op(op::Pop);
        std::vector<ActionWriter::Label> labels;
        auto end = w.newLabel();
        auto otherwise = end;
        // Tests are emitted in source order. The default clause is skipped and its label is only
        // remembered, so it is taken after every test fails, wherever it stands in the source.
        // Without a default, the jump goes to end.
        for (size_t i = 1; i < n.kids.size(); ++i) {
            const Node& c = *n.kids[i];
            labels.push_back(w.newLabel());
            if (!c.kids[0]) {
                otherwise = labels.back();
                continue;
            }
            w.pushRegister(t);
            expr(*c.kids[0], true);
            w.op(op::StrictEquals);
            w.branchIfTrue(labels.back());
        }
        // The temporary is freed before the bodies, which no longer need the discriminant, so they
        // can reuse that register.
        releaseTemp();
        w.jump(otherwise);
        // Both labels are end; isSwitch lets continue pass through to an enclosing loop.
        scope_->loops.push_back({end, end, false, scope_->tryDepth, true});
        // Bodies are laid out in source order with no jumps between them, so a clause without
        // break falls through into the next.
        for (size_t i = 1; i < n.kids.size(); ++i) {
            w.bind(labels[i - 1]);
            const Node& c = *n.kids[i];
            for (size_t k = 1; k < c.kids.size(); ++k)
                statement(*c.kids[k]);
        }
        scope_->loops.pop_back();
        w.bind(end);
    }

    void breakOrContinue(const Node& n)
    {
        bool isBreak = n.kind == Kind::Break;
        const char* word = isBreak ? "'break'" : "'continue'";
        const Loop* loop = nullptr;
        // Searches from the innermost: break takes the nearest loop or switch, continue the
        // nearest loop.
        for (auto it = scope_->loops.rbegin(); it != scope_->loops.rend() && !loop; ++it)
            if (isBreak || !it->isSwitch)
                loop = &*it;
        if (!loop)
            throw CompileError(n.pos, std::string(word) + (isBreak ? " outside a loop or switch" : " outside a loop"));
        if (loop->tryDepth != scope_->tryDepth)
            throw CompileError(n.pos, std::string(word) + " cannot leave a try block");
        w_->jump(isBreak ? loop->breakLabel : loop->continueLabel);
    }

    void returnStatement(const Node& n)
    {
        ActionWriter& w = *w_;
        if (scope_->top)
            throw CompileError(n.pos, "'return' outside a function");
        if (n.kids.empty())
            w.pushUndefined();
        else
            expr(*n.kids[0], true);
        // Counts the enclosing for...in loops of this function; switches and other loops leave
        // nothing on the stack.
        int enumerations = 0;
        for (const auto& l : scope_->loops)
            if (l.forIn)
                ++enumerations;
        if (enumerations > 0) {
            // The names of enclosing for...in loops lie under the value.
            uint8_t t = takeTemp(n.pos);
            w.storeRegister(t);
            w.op(op::Pop);
            for (int k = 0; k < enumerations; ++k)
                dropEnumeration(w.newLabel());
            w.pushRegister(t);
            releaseTemp();
        }
        w.op(op::Return);
    }

    void tryStatement(const Node& n)
    {
        // The three blocks are compiled into separate writers that share the function's scope and
        // pool, then handed to tryBlock as finished bytes.
        ActionWriter tryW(pool());
        ActionWriter catchW(pool());
        ActionWriter finallyW(pool());
        // Raised while the blocks compile, so a break or continue aimed at a loop outside the try
        // is rejected.
        ++scope_->tryDepth;
        withWriter(tryW, [&] { statement(*n.kids[0]); });
        if (n.kids[1])
            withWriter(catchW, [&] { statement(*n.kids[1]); });
        if (n.kids[2])
            withWriter(finallyW, [&] { statement(*n.kids[2]); });
        --scope_->tryDepth;
        // An absent block still finishes as an empty writer but is not passed on, since its
        // pointer is null.
        auto tryBytes = finish(tryW, n.pos);
        auto catchBytes = finish(catchW, n.pos);
        auto finallyBytes = finish(finallyW, n.pos);
        uint8_t catchRegister = 0;
        // The catch variable uses a register only when the function gave it one; at top level the
        // caught value always goes to a named variable.
        if (n.kids[1])
            if (auto r = registerOf(n.text))
                catchRegister = *r;
        try {
            w_->tryBlock(tryBytes, n.kids[1] ? &catchBytes : nullptr, n.kids[2] ? &finallyBytes : nullptr, n.text,
                         catchRegister);
        } catch (const TooLarge& e) {
            throw CompileError(n.pos, e.what + " is too large for the SWF format");
        }
    }

    // With pooling off the writers get no pool, so every string is pushed inline and the shared
    // pool stays empty.
    ConstantPool* pool() { return options_.constantPool ? &pool_ : nullptr; }

    // ---- functions ----

    void defineFunctionDecl(const Node& fd)
    {
        ActionWriter& w = *w_;
        // The function object is put into its register, or defined by name, with the name pushed
        // first for DefineLocal.
        if (auto r = registerOf(fd.text)) {
            function(fd);
            w.storeRegister(*r);
            w.op(op::Pop);
        } else {
            w.pushString(fd.text);
            function(fd);
            w.op(op::DefineLocal);
        }
    }

    // Leaves the function object on the stack.
    void function(const Node& fn)
    {
        // The facts come from the body statements; the parameters come separately from fn.names.
        FunctionFacts facts;
        for (const auto& s : fn.kids)
            analyse(*s, facts);
        // The name of a function expression is a local of its own body,
        // holding arguments.callee.
        std::string selfName;
        // The name is bound only when the body mentions it and no parameter or local of the same
        // name hides it. Binding needs the arguments object, so arguments is preloaded, and the
        // name goes first among the locals, first in line for a register.
        if (fn.kind == Kind::FunctionExpr && !fn.text.empty()) {
            std::set<std::string> mentioned;
            for (const auto& k : fn.kids)
                collectNames(*k, mentioned);
            bool shadowed = std::find(fn.names.begin(), fn.names.end(), fn.text) != fn.names.end() ||
                            std::find(facts.locals.begin(), facts.locals.end(), fn.text) != facts.locals.end();
            if (mentioned.count(fn.text) && !shadowed) {
                selfName = fn.text;
                facts.usesArguments = true;
                facts.locals.insert(facts.locals.begin(), selfName);
            }
        }
        Scope s;
        s.top = false;
        // A name stays out of registers when a nested function mentions it, or when it is this or
        // arguments.
        auto inRegister = [&](const std::string& name) {
            return !facts.innerNames.count(name) && name != "arguments" && name != "this";
        };
        // Super is never preloaded. When used, this and arguments take the first registers in that
        // order: a function using both gets this in 1, arguments in 2 and its first parameter in
        // 3.
        uint16_t flags = fn::SuppressSuper;
        if (facts.usesThis) {
            flags |= fn::PreloadThis;
            s.thisRegister = static_cast<uint8_t>(s.nextRegister++);
        } else {
            flags |= fn::SuppressThis;
        }
        if (facts.usesArguments) {
            flags |= fn::PreloadArguments;
            s.argumentsRegister = static_cast<uint8_t>(s.nextRegister++);
        } else {
            flags |= fn::SuppressArguments;
        }
        ActionWriter::FunctionHeader h;
        // A parameter whose header register is 0 is passed by name. That happens when a closure
        // uses it or when registers run out past kMaxRegister.
        for (const auto& p : fn.names) {
            uint8_t reg = 0;
            if (inRegister(p) && s.nextRegister <= kMaxRegister) {
                reg = static_cast<uint8_t>(s.nextRegister++);
                s.registers[p] = reg;
            }
            // Listing parameters in locals means a var with a parameter's name reuses the
            // parameter's slot rather than getting a new one.
            s.locals.insert(p);
            h.params.emplace_back(reg, p);
        }
        std::vector<std::string> named;
        // Locals that closures capture, or that no longer fit in registers, are collected in named
        // and declared by name.
        for (const auto& l : facts.locals) {
            if (s.locals.count(l))
                continue;
            s.locals.insert(l);
            if (inRegister(l) && s.nextRegister <= kMaxRegister)
                s.registers[l] = static_cast<uint8_t>(s.nextRegister++);
            else
                named.push_back(l);
        }
        // Temporaries start above this. With nothing in registers, nextRegister is 1, maxRegister
        // 0 and the register count 1.
        s.maxRegister = s.nextRegister - 1;

        ActionWriter body(pool());
        withScope(s, body, [&] {
            // Declared up front, so that closures made before the "var"
            // statement runs already see the local.
            for (const auto& l : named) {
                body.pushString(l);
                body.op(op::DefineLocal2);
            }
            // The function object comes from arguments.callee and is stored into its register or
            // defined by name.
            if (!selfName.empty()) {
                auto r = registerOf(selfName);
                if (!r)
                    body.pushString(selfName);
                body.pushRegister(s.argumentsRegister);
                body.pushString("callee");
                body.op(op::GetMember);
                if (r) {
                    body.storeRegister(*r);
                    body.op(op::Pop);
                } else {
                    body.op(op::DefineLocal);
                }
            }
            // Declarations come after the named locals and the self name, and before the first
            // statement.
            for (const Node* fd : facts.functionDecls)
                defineFunctionDecl(*fd);
            statements(fn.kids);
        });
        // Set after the body, since temporaries taken while compiling it may have raised
        // maxRegister.
        h.registerCount = static_cast<uint8_t>(s.maxRegister + 1);
        h.flags = flags;
        auto bytes = finish(body, fn.pos);
        try {
            // Written to the outer writer, restored by withScope, so the function object lands
            // where the expression or declaration needs it.
            w_->defineFunction2(h, bytes);
        } catch (const TooLarge& e) {
            throw CompileError(fn.pos, e.what + " is too large for the SWF format");
        }
    }

    // ---- expressions ----

    // Compiles e; with want, its value is left on the stack.
    void expr(const Node& e, bool want)
    {
        ActionWriter& w = *w_;
        // Kinds that break out of the switch leave their value, which is popped at the end when
        // want is false; kinds that return deal with want themselves.
        switch (e.kind) {
        case Kind::Number:
            w.pushNumber(e.number);
            break;
        case Kind::String:
            w.pushString(e.text);
            break;
        case Kind::True:
            w.pushBool(true);
            break;
        case Kind::False:
            w.pushBool(false);
            break;
        case Kind::Null:
            w.pushNull();
            break;
        case Kind::Undefined:
            w.pushUndefined();
            break;
        case Kind::This:
            // In a function that uses this, the register is read; elsewhere this is looked up by
            // name.
            if (scope_->thisRegister) {
                w.pushRegister(scope_->thisRegister);
            } else {
                w.pushString("this");
                w.op(op::GetVariable);
            }
            break;
        case Kind::Identifier:
            identifier(e.text);
            break;
        case Kind::ArrayLit:
            // Elements are pushed last first, then their count: [1, 2, 3] pushes 3, 2, 1 and then
            // 3 for InitArray.
            for (size_t i = e.kids.size(); i-- > 0;)
                expr(*e.kids[i], true);
            w.pushNumber(static_cast<double>(e.kids.size()));
            w.op(op::InitArray);
            break;
        case Kind::ObjectLit:
            // Each name precedes its value, in source order, then the count of pairs for
            // InitObject.
            for (size_t i = 0; i < e.kids.size(); ++i) {
                w.pushString(e.names[i]);
                expr(*e.kids[i], true);
            }
            w.pushNumber(static_cast<double>(e.kids.size()));
            w.op(op::InitObject);
            break;
        case Kind::FunctionExpr:
            function(e);
            break;
        case Kind::Member:
            expr(*e.kids[0], true);
            w.pushString(e.text);
            w.op(op::GetMember);
            break;
        case Kind::Index:
            expr(*e.kids[0], true);
            expr(*e.kids[1], true);
            w.op(op::GetMember);
            break;
        case Kind::Call:
            // true means want is already handled, so the final Pop must be skipped.
            if (call(e, want))
                return;
            break;
        case Kind::New:
            construct(e);
            break;
        case Kind::Unary:
            unary(e);
            break;
        case Kind::Update:
            update(e, want);
            return;
        case Kind::Binary:
            binary(e);
            break;
        case Kind::Logical: {
            auto end = w.newLabel();
            bool isAnd = e.text == "&&";
            // With want, the left value is duplicated so that, when it decides the result, the If
            // consumes the copy and the value stays. For && the Not makes the jump happen on a
            // false left side. For a || b with a truthy, the jump leaves a; otherwise the copy is
            // popped and b gives the value.
            expr(*e.kids[0], true);
            if (want)
                w.op(op::PushDuplicate);
            if (isAnd)
                w.op(op::Not);
            w.branchIfTrue(end);
            if (want)
                w.op(op::Pop);
            expr(*e.kids[1], want);
            w.bind(end);
            return;
        }
        case Kind::Conditional: {
            auto thenLabel = w.newLabel();
            auto end = w.newLabel();
            expr(*e.kids[0], true);
            // The false branch is emitted first and falls through; the true branch sits after the
            // jump.
            w.branchIfTrue(thenLabel);
            expr(*e.kids[2], want);
            w.jump(end);
            w.bind(thenLabel);
            expr(*e.kids[1], want);
            w.bind(end);
            return;
        }
        case Kind::Assign:
            assign(e, want);
            return;
        case Kind::Sequence:
            for (size_t i = 0; i < e.kids.size(); ++i)
                expr(*e.kids[i], want && i + 1 == e.kids.size());
            return;
        default:
            throw CompileError(e.pos, "expression not supported here");
        }
        if (!want)
            w.op(op::Pop);
    }

    void identifier(const std::string& name)
    {
        ActionWriter& w = *w_;
        // A register comes first, then the preloaded arguments register, else a lookup by name.
        if (auto r = registerOf(name)) {
            w.pushRegister(*r);
        } else if (name == "arguments" && scope_->argumentsRegister) {
            w.pushRegister(scope_->argumentsRegister);
        } else {
            w.pushString(name);
            w.op(op::GetVariable);
        }
    }

    // Pushes the arguments last first, then their count.
    void arguments(const Node& call)
    {
        // kids[0] is the callee and is skipped by stopping at 1; f(a, b) pushes b, a and then 2.
        for (size_t i = call.kids.size(); i-- > 1;)
            expr(*call.kids[i], true);
        w_->pushNumber(static_cast<double>(call.kids.size() - 1));
    }

    // Returns true when it has already dealt with want.
    bool call(const Node& e, bool want)
    {
        ActionWriter& w = *w_;
        const Node& callee = *e.kids[0];
        size_t argc = e.kids.size() - 1;
        // The built-ins apply only when the name is neither a register nor a local of this
        // function, so a user function with one of these names is called normally.
        if (callee.kind == Kind::Identifier && !registerOf(callee.text) && !scope_->locals.count(callee.text)) {
            if (callee.text == "trace" && argc == 1) {
                expr(*e.kids[1], true);
                // Trace pops its value and pushes nothing, so undefined is pushed as the call's
                // result when one is wanted.
                w.op(op::Trace);
                if (want)
                    w.pushUndefined();
                return true;
            }
            if (callee.text == "getTimer" && argc == 0) {
                // GetTime pushes the time, so expr deals with want as for any other value.
                w.op(op::GetTime);
                return false;
            }
            if (callee.text == "loadMovieNum" && argc == 2) {
                // GetURL2 with the target "_levelN": the URL, then the level
                // name, written out when the level is a whole number.
                expr(*e.kids[1], true);
                const Node& level = *e.kids[2];
                // The level is folded into the target only when it is a literal whole number from
                // 0 to 0x7fffffff: loadMovieNum(url, 3) uses "_level3". Any other level expression
                // is added to "_level" at run time.
                if (level.kind == Kind::Number && level.number >= 0 && level.number <= 0x7fffffff &&
                    level.number == static_cast<double>(static_cast<int64_t>(level.number))) {
                    w.pushString("_level" + std::to_string(static_cast<int64_t>(level.number)));
                } else {
                    w.pushString("_level");
                    expr(level, true);
                    w.op(op::Add2);
                }
                w.record(op::GetURL2, {0x00}); // GET, no variables sent, target is a level or window
                if (want)
                    w.pushUndefined();
                return true;
            }
        }
        // Everything else, including a built-in name with another argument count, is an ordinary
        // call.
        invoke(e, op::CallFunction, op::CallMethod);
        return false;
    }

    // Pushes the arguments and the callee, then byName (a function or
    // constructor named in scope) or onObject (a function value, or a method
    // named on an object: an undefined name calls the value itself).
    void invoke(const Node& e, uint8_t byName, uint8_t onObject)
    {
        ActionWriter& w = *w_;
        const Node& callee = *e.kids[0];
        // The arguments always come first, below the callee and the method name.
        arguments(e);
        switch (callee.kind) {
        case Kind::Identifier:
            // A function held in a register is a value, so it is called through onObject with
            // undefined as the method name.
            if (auto r = registerOf(callee.text)) {
                w.pushRegister(*r);
                w.pushUndefined();
                w.op(onObject);
            } else {
                // By name, the opcode looks the function up in scope.
                w.pushString(callee.text);
                w.op(byName);
            }
            break;
        case Kind::Member:
            expr(*callee.kids[0], true);
            w.pushString(callee.text);
            w.op(onObject);
            break;
        case Kind::Index:
            expr(*callee.kids[0], true);
            // The computed key serves as the method name.
            expr(*callee.kids[1], true);
            w.op(onObject);
            break;
        default:
            // Any other callee expression, such as the result of a call, is called as a value.
            expr(callee, true);
            w.pushUndefined();
            w.op(onObject);
            break;
        }
    }

    // new on a plain name outside registers uses NewObject; on a register, member, index or other
    // value, NewMethod.
    void construct(const Node& e) { invoke(e, op::NewObject, op::NewMethod); }

    void unary(const Node& e)
    {
        ActionWriter& w = *w_;
        const Node& a = *e.kids[0];
        const std::string& o = e.text;
        if (o == "-") {
            // A negated literal is folded into one push; any other operand becomes 0 minus it.
            if (a.kind == Kind::Number) {
                w.pushNumber(-a.number);
                return;
            }
            w.pushNumber(0);
            expr(a, true);
            w.op(op::Subtract);
        } else if (o == "+") {
            expr(a, true);
            w.op(op::ToNumber);
        } else if (o == "!") {
            expr(a, true);
            w.op(op::Not);
        } else if (o == "~") {
            // ~a is compiled as a xor -1, which flips every bit.
            expr(a, true);
            w.pushInt(-1);
            w.op(op::BitXor);
        } else if (o == "typeof") {
            expr(a, true);
            w.op(op::TypeOf);
        } else if (o == "void") {
            // void evaluates the operand for its effects only, then yields undefined.
            expr(a, false);
            w.pushUndefined();
        } else if (o == "delete") {
            // A register local cannot be deleted, so the result is false with no action. A named
            // variable goes through Delete2, and a member or index through Delete with the object
            // and key.
            if (a.kind == Kind::Identifier) {
                if (registerOf(a.text)) {
                    w.pushBool(false);
                } else {
                    w.pushString(a.text);
                    w.op(op::Delete2);
                }
            } else {
                expr(*a.kids[0], true);
                if (a.kind == Kind::Member)
                    w.pushString(a.text);
                else
                    expr(*a.kids[1], true);
                w.op(op::Delete);
            }
        }
    }

    static uint8_t binaryOp(const std::string& o)
    {
        // Maps the operators that have one action; at throws std::out_of_range for any other, so
        // the negated comparisons must be handled before reaching it. assign also uses it for
        // compound operators.
        static const std::map<std::string, uint8_t> ops = {
            {"+", op::Add2},       {"-", op::Subtract},   {"*", op::Multiply},       {"/", op::Divide},
            {"%", op::Modulo},     {"&", op::BitAnd},     {"|", op::BitOr},          {"^", op::BitXor},
            {"<<", op::BitLShift}, {">>", op::BitRShift}, {">>>", op::BitURShift},   {"<", op::Less2},
            {">", op::Greater},    {"==", op::Equals2},   {"===", op::StrictEquals}, {"instanceof", op::InstanceOf}};
        return ops.at(o);
    }

    void binary(const Node& e)
    {
        ActionWriter& w = *w_;
        // Both operands are evaluated left to right before the operator.
        expr(*e.kids[0], true);
        expr(*e.kids[1], true);
        const std::string& o = e.text;
        if (o == "<=") {
            w.op(op::Greater);
            w.op(op::Not);
        } else if (o == ">=") {
            // a >= b becomes Less2 and then Not.
            w.op(op::Less2);
            w.op(op::Not);
        } else if (o == "!=") {
            w.op(op::Equals2);
            w.op(op::Not);
        } else if (o == "!==") {
            w.op(op::StrictEquals);
            w.op(op::Not);
        } else {
            w.op(binaryOp(o));
        }
    }

    // Pushes the object and the key of a member target, keeping copies of
    // both in two temporaries (obj, key) for reading it back.
    std::pair<uint8_t, uint8_t> memberTarget(const Node& t)
    {
        ActionWriter& w = *w_;
        // Temporaries are taken before anything is evaluated, so temporaries used inside the
        // object or key expressions sit above them. StoreRegister leaves each value on the stack,
        // so the object and key stay pushed for the final SetMember while the copies let GetMember
        // read the current value. The caller must release both.
        uint8_t obj = takeTemp(t.pos);
        uint8_t key = takeTemp(t.pos);
        expr(*t.kids[0], true);
        w.storeRegister(obj);
        if (t.kind == Kind::Member)
            w.pushString(t.text);
        else
            expr(*t.kids[1], true);
        w.storeRegister(key);
        return {obj, key};
    }

    void assign(const Node& e, bool want)
    {
        ActionWriter& w = *w_;
        const Node& t = *e.kids[0];
        const Node& v = *e.kids[1];
        bool compound = e.text != "=";
        // Compound operators lose their final "=": "+=" uses Add2 and ">>>=" uses BitURShift.
        uint8_t opcode = compound ? binaryOp(e.text.substr(0, e.text.size() - 1)) : 0;
        if (t.kind == Kind::Identifier) {
            // For a register target, a compound assignment pushes the old value first.
            // StoreRegister leaves the result on the stack, which is popped unless wanted.
            if (auto r = registerOf(t.text)) {
                if (compound)
                    w.pushRegister(*r);
                expr(v, true);
                if (compound)
                    w.op(opcode);
                w.storeRegister(*r);
                if (!want)
                    w.op(op::Pop);
                return;
            }
            // Without want, the name goes under the value for SetVariable. With want, the value is
            // duplicated and the name is pushed and swapped under the top copy, so SetVariable
            // consumes the name and one copy and the other stays as the result.
            if (!want)
                w.pushString(t.text);
            if (compound)
                identifier(t.text);
            expr(v, true);
            if (compound)
                w.op(opcode);
            if (want) {
                w.op(op::PushDuplicate);
                w.pushString(t.text);
                w.op(op::StackSwap);
            }
            w.op(op::SetVariable);
            return;
        }
        if (!compound) {
            // Plain member assignment: the object and key are pushed before the value, as
            // SetMember reads them.
            expr(*t.kids[0], true);
            if (t.kind == Kind::Member)
                w.pushString(t.text);
            else
                expr(*t.kids[1], true);
            if (!want) {
                expr(v, true);
                w.op(op::SetMember);
                return;
            }
            // With want, the value is also kept in a temporary, since SetMember leaves nothing,
            // and pushed back after it.
            uint8_t tmp = takeTemp(e.pos);
            expr(v, true);
            w.storeRegister(tmp);
            w.op(op::SetMember);
            w.pushRegister(tmp);
            releaseTemp();
            return;
        }
        // Compound member assignment evaluates the object and key once and reads them back from
        // their temporaries, so a[f()] += 1 calls f only once.
        auto [obj, key] = memberTarget(t);
        w.pushRegister(obj);
        w.pushRegister(key);
        w.op(op::GetMember);
        expr(v, true);
        w.op(opcode);
        // The obj temporary is no longer needed once the object is on the stack, so it carries the
        // result past SetMember.
        if (want)
            w.storeRegister(obj);
        w.op(op::SetMember);
        if (want)
            w.pushRegister(obj);
        releaseTemp();
        releaseTemp();
    }

    void update(const Node& e, bool want)
    {
        ActionWriter& w = *w_;
        const Node& t = *e.kids[0];
        uint8_t step = e.text == "++" ? op::Increment : op::Decrement;
        bool old = want && !e.prefix; // the value is the one before the update
        if (t.kind == Kind::Identifier) {
            // A postfix value is converted with ToNumber before it is duplicated, so x++ on the
            // string "5" yields 5 rather than "5".
            if (auto r = registerOf(t.text)) {
                w.pushRegister(*r);
                if (old) {
                    w.op(op::ToNumber);
                    w.op(op::PushDuplicate);
                }
                w.op(step);
                w.storeRegister(*r);
                // Without want the result is popped. For postfix, the stored new value is popped,
                // leaving the old copy below it.
                if (!want || old)
                    w.op(op::Pop);
                return;
            }
            // Without want: the name, the current value, the step, then SetVariable, with nothing
            // left behind.
            if (!want) {
                w.pushString(t.text);
                identifier(t.text);
                w.op(step);
                w.op(op::SetVariable);
                return;
            }
            identifier(t.text);
            // Postfix keeps the old number under the new one, and prefix duplicates the new one;
            // either way the top copy is stored and the other stays.
            if (old) {
                w.op(op::ToNumber);
                w.op(op::PushDuplicate);
                w.op(step);
            } else {
                w.op(step);
                w.op(op::PushDuplicate);
            }
            w.pushString(t.text);
            w.op(op::StackSwap);
            w.op(op::SetVariable);
            return;
        }
        // Member targets read the current value through the two temporaries, as in compound
        // assignment.
        auto [obj, key] = memberTarget(t);
        w.pushRegister(obj);
        w.pushRegister(key);
        w.op(op::GetMember);
        // The obj temporary, free once the object is on the stack, holds the result, pushed after
        // SetMember: the old number for postfix, the new one for prefix.
        if (old) {
            w.op(op::ToNumber);
            w.storeRegister(obj);
            w.op(step);
        } else {
            w.op(step);
            if (want)
                w.storeRegister(obj);
        }
        w.op(op::SetMember);
        if (want)
            w.pushRegister(obj);
        releaseTemp();
        releaseTemp();
    }

    CodegenOptions options_;
    // Shared with the other pass through generate, so counts from the first pass decide the
    // indexes used by the second.
    ConstantPool& pool_;
    // The scope and writer being compiled into; null until program sets them.
    Scope* scope_ = nullptr;
    ActionWriter* w_ = nullptr;
};

} // namespace

std::vector<uint8_t> generate(const Node& program, const CodegenOptions& options)
{
    // With pooling on, the tree is compiled twice. The first pass only lets the pool count string
    // pushes, and its bytes are dropped; choose fixes the pool, and the second pass emits the code
    // with indexes. Without pooling, one pass runs, the pool stays empty and no ConstantPool
    // record is written.
    ConstantPool pool;
    if (options.constantPool) {
        Generator(options, pool).program(program); // counts the strings
        pool.choose();
    }
    return Generator(options, pool).program(program);
}

} // namespace tarn::as2c
