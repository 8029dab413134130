/* Extension modules for the loader's tests, one source built several ways.
 * Each variant breaks one rule of the interface (see CMakeLists.txt); all
 * share the methods below:
 *
 *   echo()       answers FIXTURE_TAG as a string
 *   ticks()      answers how many ticks the instance has had
 *   huge()       sets a result of 0xFFFFFFFF code units (nothing behind it)
 *   malformed()  sets a result holding a zero code unit
 */
#include <windows.h>

#include <tarn/module.h>

#ifdef FIXTURE_TWIN /* takes the sample module's name */
#define FIXTURE_NAME L"ovk.Extensions.Sample"
#define FIXTURE_TAG L"\"twin\""
#endif
#ifndef FIXTURE_NAME
#define FIXTURE_NAME L"ovk.Extensions.Fixture"
#endif
#ifndef FIXTURE_TAG
#define FIXTURE_TAG L"\"fixture\""
#endif
#ifndef FIXTURE_MAJOR
#define FIXTURE_MAJOR TARN_MODULE_ABI_MAJOR
#endif

static const TarnHost* host;
static volatile LONG tickCount;

static int32_t TARN_CALL echo(const TarnModule* self, int32_t form, const TarnText* args, uint32_t count,
                              TarnReply reply)
{
    static const TarnText tag = TARN_TEXT(FIXTURE_TAG);
    (void)self, (void)form, (void)args, (void)count;
    return host->setResult(host, reply, tag.chars, tag.length);
}

static int32_t TARN_CALL ticks(const TarnModule* self, int32_t form, const TarnText* args, uint32_t count,
                               TarnReply reply)
{
    tarn_char digits[12];
    int n = 12;
    LONG value = InterlockedCompareExchange(&tickCount, 0, 0);
    (void)self, (void)form, (void)args, (void)count;
    do {
        digits[--n] = (tarn_char)('0' + value % 10);
        value /= 10;
    } while (value && n > 0);
    return host->setResult(host, reply, digits + n, (uint32_t)(12 - n));
}

static int32_t TARN_CALL huge(const TarnModule* self, int32_t form, const TarnText* args, uint32_t count,
                              TarnReply reply)
{
    (void)self, (void)form, (void)args, (void)count;
    host->setResult(host, reply, L"\"", 0xFFFFFFFFu);
    return TARN_OK;
}

static int32_t TARN_CALL malformed(const TarnModule* self, int32_t form, const TarnText* args, uint32_t count,
                                   TarnReply reply)
{
    static const tarn_char text[] = {'"', 'a', 0, 'b', '"'};
    (void)self, (void)form, (void)args, (void)count;
    host->setResult(host, reply, text, 5);
    return TARN_OK;
}

static const TarnMethod methods[] = {
    {TARN_TEXT(L"echo"), echo},
    {TARN_TEXT(L"ticks"), ticks},
    {TARN_TEXT(L"huge"), huge},
    {TARN_TEXT(L"malformed"), malformed},
};

static int32_t TARN_CALL registerMethods(const TarnModule* self, const TarnHost* given)
{
    (void)self;
    host = given;
#ifdef FIXTURE_REFUSE
    return TARN_E_FAILED;
#else
    return TARN_OK;
#endif
}

static void TARN_CALL onTick(const TarnModule* self)
{
    (void)self;
    InterlockedIncrement(&tickCount);
}

static const TarnModule instance = {
    sizeof(TarnModule),
    FIXTURE_MAJOR,
    3,
    TARN_TEXT(FIXTURE_NAME),
    TARN_TEXT(L"Tests"),
    TARN_TEXT(L"1"),
    methods,
    sizeof methods / sizeof methods[0],
    registerMethods,
    NULL,
    onTick,
    NULL,
};

TARN_MODULE_EXPORT int32_t TARN_CALL GetNumPlugins(void)
{
    return 1;
}

#ifdef FIXTURE_NO_INSTANCE_EXPORT /* a misspelt export */
#define GetPluginInstance GetPluginInstances
#endif
TARN_MODULE_EXPORT const TarnModule* TARN_CALL GetPluginInstance(int32_t index)
{
#ifdef FIXTURE_NULL_INSTANCE
    return index < 0 ? &instance : NULL; /* null for every index it counts */
#else
    return index == 0 ? &instance : NULL;
#endif
}
