// The bootstrap movie (BIN/137) played by the stand-in control, patched as
// the program patches each form's copy.
#include <gtest/gtest.h>

#include <windows.h>
#include <olectl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_host.h"

namespace standin_test {
namespace {

// Reads the file at TARN_BOOTSTRAP_MOVIE whole; a missing file yields an empty vector, which the
// test rejects.
std::vector<std::uint8_t> readBootstrap()
{
    std::ifstream in(TARN_BOOTSTRAP_MOVIE, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The form index is patched into the bootstrap, the patched copy is played, and the movie must
// make three container calls carrying that index, then load the form's own movie into layer 1 and
// run its trace.
TEST(BootstrapMovie, OpensTheBridgeForItsFormAndLoadsTheFormsMovie)
{
    tarn::win::ComApartment apartment;
    TranscriptFile transcript;
    Host host;
    ASSERT_TRUE(host.module());
    EventSink sink;

    std::vector<std::uint8_t> bootstrap = readBootstrap();
    ASSERT_FALSE(bootstrap.empty());
    const std::string placeholder = "!}id}!";
    // The placeholder must occur in the movie bytes; copy_n overwrites its six characters in place
    // with six digits, so the file length is unchanged.
    auto at = std::search(bootstrap.begin(), bootstrap.end(), placeholder.begin(), placeholder.end());
    ASSERT_NE(at, bootstrap.end());
    std::copy_n("000002", 6, at);
    // Form index 2: its own movie is ~swd3.dat beside the bootstrap copy.
    const std::wstring bootPath = writeBytes("~swd3.swf", bootstrap);
    const std::wstring moviePath =
        writeMovie("~swd3.dat", "version 8\nframe\nscript trace \"form movie\"\nscript stop\n");

    ComPtr<IUnknown> unknown = host.create();
    ComPtr<IShockwaveFlash> flash;
    ASSERT_EQ(unknown.as(flash), S_OK);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(unknown->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID_IShockwaveFlashEvents, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
    sink.control = flash.get();
    // Answers the sink gives back to the movie's calls in order, one per expected request.
    sink.answers = {L"<string>000000</string>", L"<string></string>", L"<string></string>"};

    EXPECT_EQ(flash->put_Movie(bstr(bootPath).get()), S_OK);
    EXPECT_TRUE(pumpUntil([&] { return transcript.contains("trace\ttext=form movie"); }))
        << ::testing::PrintToString(transcript.lines());

    // Only the first argument of each event with ID 197 is kept; an event without arguments
    // contributes an empty text so the count still matches.
    std::vector<Event> calls = sink.eventsWithId(197);
    std::vector<std::wstring> requests;
    for (const Event& e : calls)
        requests.push_back(e.args.empty() ? L"" : e.args[0]);
    // Expected request for one named call: the patched index 000002 as the first string argument
    // and an empty second one.
    const auto request = [](const wchar_t* name) {
        return std::wstring(L"<invoke name=\"") + name +
               L"\" returntype=\"xml\"><arguments><string>000002</string><string></string></arguments></invoke>";
    };
    EXPECT_EQ(requests, (std::vector<std::wstring> {request(L"ovk.hasEI"), request(L"ovk.initialise"),
                                                    request(L"ovk.initforms")}));
    std::vector<std::string> loads = transcript.ofKind("load");
    // A load line must name layer 1 and the form's .dat file; other load lines, such as the
    // bootstrap's own, are ignored.
    EXPECT_TRUE(std::any_of(loads.begin(), loads.end(), [](const std::string& line) {
        return line.find("layer=1\t") != std::string::npos && line.find("~swd3.dat") != std::string::npos;
    })) << ::testing::PrintToString(loads);

    // Calls into the movie arrive as the call variable.
    EXPECT_EQ(flash->SetVariable(bstr(L"ovk.__callFunction").get(), bstr(L"ovk.__dispatchEvent!}}v{}!onTest").get()),
              S_OK);
    EXPECT_TRUE(transcript.contains("trace\ttext=ovk.__callFunction ovk.__dispatchEvent!}}v{}!onTest"))
        << ::testing::PrintToString(transcript.lines());

    // The connection is undone and the control released before the files are deleted.
    point->Unadvise(cookie);
    flash.reset();
    unknown.reset();
    ::DeleteFileW(bootPath.c_str());
    ::DeleteFileW(moviePath.c_str());
}

} // namespace
} // namespace standin_test
