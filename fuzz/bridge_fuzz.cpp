// Feeds arbitrary request texts to the bridge, as a hostile movie could send
// them: any name, form index and argument text, any length, any code units.
// The input is UTF-8 text (seeds stay readable); an input that starts with
// 0xFF is taken as raw UTF-16LE instead, so lone surrogates and zero
// characters are reached too.
//
// Besides "no crash, no leak, no runaway allocation", every answer must be
// safe to wrap in "<string>...</string>": no "<", ">" or double quote, and
// every "&" opening an entity. The same holds for the text of the event
// callback requests that a method raises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"
#include "bridge/system_information.h"
#include "bridge/form_base.h"

namespace tarn {
namespace {

// Aborts unless text can stand inside an XML element as it is.
void checkElementText(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'<' || text[i] == u'>' || text[i] == u'"')
            std::abort();
        if (text[i] == u'&') {
            const std::u16string_view rest = text.substr(i);
            if (!rest.starts_with(u"&amp;") && !rest.starts_with(u"&lt;") && !rest.starts_with(u"&gt;") &&
                !rest.starts_with(u"&quot;"))
                std::abort();
        }
    }
}

class Form final : public FormBase {
public:
    Form(std::u16string name, bool transparent)
        : FormBase(std::move(name), transparent)
    {
    }

protected:
    bool invokeXml(const std::u16string& xml) override
    {
        const std::u16string_view open = u"<arguments><string>";
        const std::size_t start = xml.find(open);
        const std::size_t end = xml.rfind(u"</string></arguments>");
        if (start == std::u16string::npos || end == std::u16string::npos || end < start + open.size())
            std::abort();
        checkElementText(std::u16string_view(xml).substr(start + open.size(), end - start - open.size()));
        return true;
    }
    bool setCallVariable(std::u16string_view, std::u16string_view) override { return true; }
};

class Module final : public RuntimeModule {
public:
    explicit Module(std::u16string name)
        : RuntimeModule(u"fuzz", u"1.0.0", std::move(name))
    {
    }
    bool registerMethods() override
    {
        addMethod(u"echo", [](FormBase&, const Arguments& a) {
            return hasArguments(a, 1) ? stringResult(a[0]) : std::u16string();
        });
        // Hands the arguments back as an array literal, quotes and all.
        addMethod(u"list", [](FormBase&, const Arguments& a) {
            std::u16string out = u"[";
            for (const auto& x : a)
                out += stringResult(x) + u",";
            return out + u"]";
        });
        addMethod(u"raw", [](FormBase&, const Arguments& a) { return hasArguments(a, 1) ? a[0] : u"\""; });
        addMethod(u"number", [](FormBase&, const Arguments& a) {
            return hasArguments(a, 1) ? numberResult(integerArgument(a[0])) : notFoundResult();
        });
        addMethod(u"event", [](FormBase& form, const Arguments& a) {
            return booleanResult(hasArguments(a, 2) && form.raiseEvent(a[0], a[1], u","));
        });
        return true;
    }
};

class Boxes final : public MessageBoxes {
public:
    uint32_t showMessage(std::u16string_view text, std::u16string_view, uint32_t) override
    {
        shownLength += text.size();
        return 16;
    }
    std::size_t shownLength = 0;
};

class Trace final : public DebugTrace {
public:
    void write(std::u16string_view text) override { written += text.size(); }
    std::size_t written = 0;
};

class Machine final : public SystemInformation {
public:
    std::u16string executablePath() const override { return u"\\\\server\\share\\demo.exe"; }
    ScreenSize screenSize() const override { return {800, 600}; }
    std::u16string specialFolder(int csidl) const override { return csidl == 0x21 ? u"" : u"C:\\Folder"; }
    std::u16string temporaryPath() const override { return u"C:\\Temp\\"; }
};

// What lives for the whole process: the platform stand-ins and the modules
// with their method tables (registering the methods is most of the set-up).
struct Fixed {
    Boxes boxes;
    Trace trace;
    Machine machine;
    Module test {u"ovk.Test"};
    Module extension {u"ovk.Extensions.Zip"};

    Fixed()
    {
        for (Module* m : {&test, &extension})
            m->registerMethods();
    }
};

// What one input may change: the bridge (its tables and answer counter) and
// the forms (marked by "ovk.flash9ready"), made anew for every input so that
// no input changes how the next one is answered.
struct World {
    Form main {u"main", false};
    Form popup {u"popup", true};
    Bridge bridge;

    explicit World(Fixed& fixed)
    {
        bridge.setPlatform({&fixed.boxes, &fixed.trace, &fixed.machine});
        for (Module* m : {&fixed.test, &fixed.extension})
            bridge.registerModule(m->name(), m);
        bridge.registerForm(0, &main);
        bridge.registerForm(1, &popup);
    }
};

std::u16string requestText(const uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 0xFF) {
        std::u16string text;
        for (std::size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        return text;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string text;
    if (!utf8ToWide(bytes, text))
        text.assign(bytes.begin(), bytes.end()); // byte by byte
    return text;
}

} // namespace
} // namespace tarn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static tarn::Fixed fixed;
    tarn::World world(fixed);
    tarn::checkElementText(world.bridge.handleRequest(tarn::requestText(data, size)));
    return 0;
}
