// A projector packed with tarnpack against a plain Win32 window
// (tarn_bench_window.exe), both run as processes in the same run:
//
//  (a) calls: a version-10 movie in the main form calls
//      ovk.Application.exitWithCode without arguments (a built-in method
//      that then does nothing and answers empty) N times through the
//      stand-in's "repeat" command: control -> host -> form -> bridge ->
//      module -> answer. The stand-in times the loop itself (wall-clock and
//      its thread's processor time, which the machine's load disturbs less)
//      and writes one "repeat" line. Baseline: SendMessage calls of the
//      window to itself, timed the same way.
//  (b) first paint: from just before CreateProcess to the moment the first
//      picture is drawn. The stand-in writes a "paint" transcript line when
//      it has drawn into the DC the form gave it; the baseline writes a line
//      the same way in its first WM_PAINT, before EndPaint. The harness
//      polls the files about once a millisecond and takes the time it first
//      sees the line. Both are therefore late by the same polling slack, and
//      the projector's figure includes the stand-in's own transcript writes
//      before its first paint (their number and estimated cost are
//      printed).
//
// Rounds of the four runs alternate, after one warm-up round that is not
// counted, so drift in the machine's load touches all alike. Prints medians
// and the ratios tarn / baseline. Not a test: nothing here fails on a figure.
//
//   tarn_projector_bench [ROUNDS [CALLS]]     (defaults 9 and 20000)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "movie_writer.h"
#include "win32/projector_process.h"
#include "timing.h"

namespace {

using tarn::win::FileHandle;
using tarn::win::Handle;
using Fields = std::vector<std::string>;
using tarn::bench::median;
using tarn::bench::now;

constexpr DWORD kTimeoutMs = 60000;
constexpr char kCallName[] = "ovk.Application.exitWithCode";
constexpr long kBaselineFactor = 50;

// Ends the run: the scratch folder is removed and programs still running
// are ended on the way out.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// A started program; one still running when this goes is terminated.
class Process {
public:
    explicit Process(tarn::test::ChildProcess child)
        : child_(std::move(child))
    {
    }
    Process(Process&&) = default;
    ~Process()
    {
        if (child_ && ::WaitForSingleObject(child_.process.get(), 0) == WAIT_TIMEOUT)
            child_.wait(0);
    }
    HANDLE get() const { return child_.process.get(); }
    DWORD threadId() const { return child_.threadId; }
    // The exit code, or nullopt when it had not ended in time (it is then
    // terminated).
    std::optional<DWORD> wait(DWORD ms) const { return child_.wait(ms); }

private:
    tarn::test::ChildProcess child_;
};

bool writeFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// The value of KEY=VALUE among a line's fields.
std::optional<std::string> value(const Fields& fields, const std::string& key)
{
    for (const std::string& f : fields)
        if (f.size() > key.size() && f.compare(0, key.size(), key) == 0 && f[key.size()] == '=')
            return f.substr(key.size() + 1);
    return std::nullopt;
}

long long number(const Fields& fields, const std::string& key)
{
    std::optional<std::string> text = value(fields, key);
    return text ? std::strtoll(text->c_str(), nullptr, 10) : -1;
}

// Reads a transcript as it grows: each poll returns the lines completed
// since the last one, split at their tabs (the instance number first).
class TranscriptReader {
public:
    explicit TranscriptReader(std::wstring path)
        : path_(std::move(path))
    {
    }

    std::vector<Fields> poll()
    {
        std::vector<Fields> lines;
        FileHandle file(::CreateFileW(path_.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return lines;
        LARGE_INTEGER size;
        if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart <= offset_)
            return lines;
        LARGE_INTEGER at;
        at.QuadPart = offset_;
        ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN);
        std::string chunk(static_cast<size_t>(size.QuadPart - offset_), '\0');
        DWORD read = 0;
        ::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr);
        offset_ += read;
        partial_.append(chunk, 0, read);
        for (size_t end; (end = partial_.find('\n')) != std::string::npos; partial_.erase(0, end + 1)) {
            Fields fields;
            size_t begin = 0;
            for (size_t tab; (tab = partial_.find('\t', begin)) < end; begin = tab + 1)
                fields.push_back(partial_.substr(begin, tab - begin));
            fields.push_back(partial_.substr(begin, end - begin));
            lines.push_back(std::move(fields));
        }
        return lines;
    }

private:
    std::wstring path_;
    long long offset_ = 0;
    std::string partial_;
};

BOOL CALLBACK findVisibleForm(HWND window, LPARAM out)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (wcscmp(name, L"OVKTARN3WINDOW") != 0 || !::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

class Bench {
public:
    Bench()
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        root_ = std::wstring(temp) + L"tarn-projector-bench-" + std::to_wstring(::GetCurrentProcessId());
        removeScratch();
        for (const std::wstring& dir : {root_, bin(), work(), scratchTemp()})
            if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
                removeScratch();
                fail("cannot create the scratch folder");
            }
    }
    ~Bench() { removeScratch(); }

    std::wstring bin() const { return root_ + L"\\bin"; }
    std::wstring work() const { return root_ + L"\\work"; }
    std::wstring scratchTemp() const { return root_ + L"\\temp"; }
    std::wstring transcript() const { return root_ + L"\\transcript.txt"; }

    void writeMovie(const std::wstring& name, const std::string& description)
    {
        tarn::moviewriter::MovieDescription movie;
        std::string error;
        if (!tarn::moviewriter::parseDescription(description, movie, error))
            fail("bad movie description: " + error);
        if (!writeFile(work() + L"\\" + name, tarn::moviewriter::writeMovie(movie)))
            fail("cannot write a movie");
    }

    // tarnpack build of a one-form project around movie into bin()\exe.
    std::wstring pack(const std::wstring& movie, const std::wstring& exe)
    {
        const std::string m(movie.begin(), movie.end());
        const std::string json =
            R"({"title":"Bench","forms":[{"name":"main","movie":")" + m + R"(","width":200,"height":150}]})";
        const std::wstring project = work() + L"\\" + movie + L".json";
        writeFile(project, std::vector<uint8_t>(json.begin(), json.end()));
        const std::wstring output = bin() + L"\\" + exe;
        std::wstring commandLine = std::wstring(L"\"") + TARNPACK_EXE + L"\" build \"" + project + L"\" -o \"" +
                                   output + L"\" --runtime \"" + TARN_EXE + L"\"";
        Process process = start(TARNPACK_EXE, commandLine, false);
        if (process.wait(kTimeoutMs) != std::optional<DWORD>(0))
            fail("tarnpack build failed for " + m);
        return output;
    }

    // Starts exe in work() with the scratch temporary folder and, when asked,
    // the stand-in's transcript in transcript().
    Process start(const std::wstring& exe, std::wstring commandLine, bool withTranscript)
    {
        tarn::test::ChildProcess child = tarn::test::startProcess(
            exe, std::move(commandLine),
            tarn::test::projectorEnvironment(scratchTemp(), withTranscript ? transcript() : L""), work());
        if (!child)
            fail("cannot start a program (error " + std::to_string(::GetLastError()) + ")");
        return Process(std::move(child));
    }

    void clearTranscript()
    {
        if (!::DeleteFileW(transcript().c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
            fail("cannot remove the old transcript");
    }

    // The one line of `kind` a finished run wrote.
    Fields lineOf(const char* kind)
    {
        std::optional<Fields> found;
        for (const Fields& f : TranscriptReader(transcript()).poll())
            if (f.size() >= 2 && f[1] == kind)
                found = f;
        if (!found)
            fail(std::string("no \"") + kind + "\" line in the transcript");
        return *found;
    }

    // Seconds a call, wall-clock and processor time of the calling thread.
    struct Call {
        double wall = 0;
        double cpu = 0;
    };

    Call projectorCalls(const std::wstring& exe, long count)
    {
        clearTranscript();
        Process process = start(exe, L"\"" + exe + L"\"", true);
        if (process.wait(kTimeoutMs) != std::optional<DWORD>(0))
            fail("the calling projector did not end with 0");
        const Fields line = lineOf("repeat");
        if (number(line, "done") != count || number(line, "answered") != count)
            fail("the projector answered " + std::to_string(number(line, "answered")) + " of " + std::to_string(count) +
                 " calls");
        return {number(line, "elapsed-us") / 1e6 / count, number(line, "cpu-us") / 1e6 / count};
    }

    Call baselineCalls(long count)
    {
        clearTranscript();
        Process process = start(
            TARN_BENCH_WINDOW_EXE,
            L"\"" TARN_BENCH_WINDOW_EXE L"\" calls " + std::to_wstring(count) + L" \"" + transcript() + L"\"", false);
        if (process.wait(kTimeoutMs) != std::optional<DWORD>(0))
            fail("the baseline's calls failed");
        const Fields line = lineOf("calls");
        if (number(line, "answered") != count)
            fail("the baseline's window did not answer every call");
        return {number(line, "elapsed-us") / 1e6 / count, number(line, "cpu-us") / 1e6 / count};
    }

    struct Paint {
        double first = 0; // seconds from start to the first paint
        double movie = 0; // to the first paint that shows the movie (the projector only)
        int linesBefore = 0;
    };

    // Polls the transcript until the first paint, or the one that shows the
    // movie when `untilMovie`.
    Paint watchPaint(const Process& process, double started, bool untilMovie)
    {
        TranscriptReader reader(transcript());
        Paint p;
        int lines = 0;
        bool first = false;
        while (now() - started < kTimeoutMs / 1000.0) {
            // A program that has ended gets one more look at what it wrote.
            const bool ended = ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
            for (const Fields& f : reader.poll()) {
                if (f.size() >= 2 && f[1] == "paint") {
                    const double at = now() - started;
                    if (!first) {
                        first = true;
                        p.first = at;
                        p.linesBefore = lines;
                    }
                    if (value(f, "shape").value_or("none") != "none") {
                        p.movie = at;
                        return p;
                    }
                    if (!untilMovie)
                        return p;
                }
                ++lines;
            }
            if (ended)
                break;
            ::Sleep(1);
        }
        fail("no first paint was seen");
    }

    Paint projectorPaint(const std::wstring& exe)
    {
        clearTranscript();
        const double started = now();
        Process process = start(exe, L"\"" + exe + L"\"", true);
        const Paint p = watchPaint(process, started, true);
        // Close the main form, as a user would, so that the run folder goes.
        HWND form = nullptr;
        for (DWORD begin = ::GetTickCount(); !form && ::GetTickCount() - begin < kTimeoutMs; ::Sleep(10)) {
            ::EnumThreadWindows(process.threadId(), findVisibleForm, reinterpret_cast<LPARAM>(&form));
        }
        if (form)
            ::PostMessageW(form, WM_CLOSE, 0, 0);
        if (process.wait(kTimeoutMs) != std::optional<DWORD>(0))
            fail("the painting projector did not end with 0");
        return p;
    }

    // Seconds the stand-in spends on one transcript line: opened, appended
    // to and closed, as it does it (median of 200).
    double transcriptLineCost()
    {
        clearTranscript();
        const std::string line = "1\tcom\tmember=QueryInterface\tinterface=IOleObject\n";
        std::vector<double> each;
        for (int i = 0; i < 200; ++i) {
            const double t0 = now();
            FileHandle file(::CreateFileW(transcript().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            DWORD written = 0;
            if (file)
                ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
            file.reset();
            each.push_back(now() - t0);
        }
        return median(each);
    }

    double baselinePaint()
    {
        clearTranscript();
        const double started = now();
        Process process =
            start(TARN_BENCH_WINDOW_EXE, L"\"" TARN_BENCH_WINDOW_EXE L"\" paint \"" + transcript() + L"\"", false);
        const Paint p = watchPaint(process, started, false);
        if (process.wait(kTimeoutMs) != std::optional<DWORD>(0))
            fail("the baseline's paint run failed");
        return p.first;
    }

private:
    void removeScratch() { tarn::ShellUtilities::instance().deletePath(std::u16string(root_.begin(), root_.end())); }

    std::wstring root_;
};

} // namespace

void run(int rounds, long count);

int wmain(int argc, wchar_t** argv)
{
    const int rounds = argc > 1 ? _wtoi(argv[1]) : 9;
    const long count = argc > 2 ? wcstol(argv[2], nullptr, 10) : 20000;
    if (rounds < 1 || count < 1 || count > 10000000) {
        std::fprintf(stderr, "usage: tarn_projector_bench [ROUNDS [CALLS]] (CALLS at most 10000000)\n");
        return 2;
    }

    try {
        run(rounds, count);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "projector benchmark: %s\n", e.what());
        return 1;
    }
    return 0;
}

void run(int rounds, long count)
{
    Bench bench;
    // The handshake first, as the movie-side runtime makes it; a short repeat
    // warms the path; the timed repeat; then the movie ends the program.
    bench.writeMovie(L"calls.swf", "version 10\nsize 200 150\nframe\n"
                                   "script ovk ovk.hasEI 0\nscript ovk ovk.initialise 0\nscript ovk ovk.initforms 0\n"
                                   "script repeat 100 ovk " +
                                       std::string(kCallName) +
                                       " 0\n"
                                       "script repeat " +
                                       std::to_string(count) + " ovk " + kCallName +
                                       " 0\n"
                                       "script ovk " +
                                       kCallName + " 0 \"0\"\n");
    bench.writeMovie(L"paint.swf", "version 10\nsize 200 150\nbackground #336699\nframe\nscript stop\n");
    const std::wstring calls = bench.pack(L"calls.swf", L"calls.exe");
    const std::wstring paint = bench.pack(L"paint.swf", L"paint.exe");

    // The baseline's calls are so much cheaper that it makes more of them, so
    // that both loops run for a comparable time and meet the machine's load
    // alike; the figures are per call.
    const long baselineCount = count * kBaselineFactor;
    std::vector<double> tarnWall, tarnCpu, baseWall, baseCpu, tarnFirst, tarnMovie, baseFirst;
    int linesBefore = 0;
    for (int round = 0; round <= rounds; ++round) {
        const Bench::Call tc = bench.projectorCalls(calls, count);
        const Bench::Call bc = bench.baselineCalls(baselineCount);
        const Bench::Paint tp = bench.projectorPaint(paint);
        const double bp = bench.baselinePaint();
        std::printf("round %d%s: call %.3f us (cpu %.3f) / %.4f us (cpu %.4f), first paint %.1f ms (movie %.1f ms) / "
                    "%.1f ms\n",
                    round, round == 0 ? " (warm-up)" : "", tc.wall * 1e6, tc.cpu * 1e6, bc.wall * 1e6, bc.cpu * 1e6,
                    tp.first * 1e3, tp.movie * 1e3, bp * 1e3);
        std::fflush(stdout);
        if (round == 0)
            continue;
        tarnWall.push_back(tc.wall);
        tarnCpu.push_back(tc.cpu);
        baseWall.push_back(bc.wall);
        baseCpu.push_back(bc.cpu);
        tarnFirst.push_back(tp.first);
        tarnMovie.push_back(tp.movie);
        baseFirst.push_back(bp);
        linesBefore = tp.linesBefore;
    }

    const double tw = median(tarnWall), tc = median(tarnCpu), bw = median(baseWall), bc = median(baseCpu);
    const double tf = median(tarnFirst), tm = median(tarnMovie), bf = median(baseFirst);
    std::printf("\nmedians of %d rounds; %ld calls per projector run, %ld per baseline run\n", rounds, count,
                baselineCount);
    std::printf("(a) %s from the movie's script, through control, host, form and bridge:\n", kCallName);
    std::printf("    tarn:     %.3f us a call (%.0f calls/s), processor time %.3f us\n", tw * 1e6, 1 / tw, tc * 1e6);
    std::printf("    baseline: %.4f us a call (%.0f calls/s), processor time %.4f us (SendMessage to its own window)\n",
                bw * 1e6, 1 / bw, bc * 1e6);
    std::printf("    ratio tarn/baseline, time a call: %.0f wall-clock, %.0f processor time (calls/s: %.5f)\n", tw / bw,
                tc / bc, bw / tw);
    std::printf("(b) process start to first paint:\n");
    std::printf("    tarn, main form's first paint:   %.1f ms\n", tf * 1e3);
    std::printf("    tarn, first paint of the movie:  %.1f ms\n", tm * 1e3);
    std::printf("    baseline, first WM_PAINT:        %.1f ms\n", bf * 1e3);
    std::printf("    ratio tarn/baseline: first paint %.2f, the movie's first paint %.2f\n", tf / bf, tm / bf);
    std::printf("    (the stand-in wrote %d transcript lines before its first paint, about %.1f ms of it)\n",
                linesBefore, linesBefore * bench.transcriptLineCost() * 1e3);
}
