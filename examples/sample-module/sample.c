/* A sample Tarn extension module in plain C: the class
 * ovk.Extensions.Sample, which a movie sees as Extensions.Sample.
 *
 *   echo(text)        answers the text, as a string
 *   add(a, b)         answers a + b, as a number
 *   ticks()           answers how many ticks the module has had
 *   greet(name)       shows "Hello, <name>!" in a message box; answers true
 *                     when OK closed it
 *   callBack(name)    calls the movie function `name` with one argument
 *
 * and on its first tick it raises the event Ticked in the main form's movie.
 *
 * Methods run on the main thread, onTick on the command thread: the tick
 * counter is shared between them and so goes through Interlocked calls.
 * Built by the Windows build as sample.mdd; see docs/extension-modules.md.
 */
#include <windows.h>

#include <tarn/module.h>

static const TarnHost* host; /* kept from registerMethods */
static volatile LONG tickCount;
static volatile LONG announced;

/* Sets the result to `text` in double quotes. The buffer is ours: the host
 * copies the result before setResult returns, so it is freed right after. */
static int32_t answerString(TarnReply reply, const TarnText* text)
{
    uint32_t length = text ? text->length : 0;
    tarn_char* buffer = (tarn_char*)HeapAlloc(GetProcessHeap(), 0, ((SIZE_T)length + 2) * sizeof(tarn_char));
    int32_t status;
    if (!buffer)
        return TARN_E_FAILED;
    buffer[0] = '"';
    if (length)
        CopyMemory(buffer + 1, text->chars, length * sizeof(tarn_char));
    buffer[length + 1] = '"';
    status = host->setResult(host, reply, buffer, length + 2);
    HeapFree(GetProcessHeap(), 0, buffer);
    return status;
}

/* Sets the result to a decimal number. */
static int32_t answerNumber(TarnReply reply, long long value)
{
    tarn_char digits[24];
    tarn_char* end = digits + 24;
    tarn_char* p = end;
    unsigned long long magnitude = value < 0 ? 0ull - (unsigned long long)value : (unsigned long long)value;
    do {
        *--p = (tarn_char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0)
        *--p = '-';
    return host->setResult(host, reply, p, (uint32_t)(end - p));
}

/* A decimal argument: an optional sign, then digits; anything else ends it. */
static long long readNumber(const TarnText* text)
{
    long long value = 0;
    uint32_t i = 0;
    int negative = 0;
    if (i < text->length && (text->chars[i] == '-' || text->chars[i] == '+'))
        negative = text->chars[i++] == '-';
    for (; i < text->length && text->chars[i] >= '0' && text->chars[i] <= '9' && value < 100000000000LL; ++i)
        value = value * 10 + (text->chars[i] - '0');
    return negative ? -value : value;
}

static int32_t TARN_CALL echo(const TarnModule* self, int32_t formIndex, const TarnText* arguments, uint32_t count,
                              TarnReply reply)
{
    (void)self;
    (void)formIndex;
    /* Too few arguments: do nothing and answer the default, an empty text. */
    return count < 1 ? TARN_OK : answerString(reply, &arguments[0]);
}

static int32_t TARN_CALL add(const TarnModule* self, int32_t formIndex, const TarnText* arguments, uint32_t count,
                             TarnReply reply)
{
    (void)self;
    (void)formIndex;
    if (count < 2)
        return TARN_OK;
    return answerNumber(reply, readNumber(&arguments[0]) + readNumber(&arguments[1]));
}

static int32_t TARN_CALL ticks(const TarnModule* self, int32_t formIndex, const TarnText* arguments, uint32_t count,
                               TarnReply reply)
{
    (void)self;
    (void)formIndex;
    (void)arguments;
    (void)count;
    return answerNumber(reply, InterlockedCompareExchange(&tickCount, 0, 0));
}

static int32_t TARN_CALL greet(const TarnModule* self, int32_t formIndex, const TarnText* arguments, uint32_t count,
                               TarnReply reply)
{
    static const tarn_char hello[] = {'H', 'e', 'l', 'l', 'o', ',', ' '};
    tarn_char text[7 + TARN_MAX_NAME_LENGTH + 1];
    uint32_t length = 0, pressed = 0, i;
    TarnText body;
    TarnText caption = TARN_TEXT(L"Sample module");
    (void)self;
    (void)formIndex;
    if (count < 1)
        return TARN_OK;
    for (i = 0; i < 7; ++i)
        text[length++] = hello[i];
    for (i = 0; i < arguments[0].length && i < TARN_MAX_NAME_LENGTH; ++i)
        text[length++] = arguments[0].chars[i];
    text[length++] = '!';
    body.chars = text;
    body.length = length;
    if (host->messageBox(host, &body, &caption, TARN_MB_OK_CANCEL | TARN_MB_ICON_INFORMATION, &pressed) != TARN_OK)
        return TARN_E_FAILED;
    return pressed == TARN_MB_RESULT_OK ? host->setResult(host, reply, L"true", 4)
                                        : host->setResult(host, reply, L"false", 5);
}

static int32_t TARN_CALL callBack(const TarnModule* self, int32_t formIndex, const TarnText* arguments, uint32_t count,
                                  TarnReply reply)
{
    TarnText argument = TARN_TEXT(L"from the sample module");
    TarnText noSeparator = {NULL, 0};
    (void)self;
    (void)reply;
    if (count < 1)
        return TARN_OK;
    /* On the main thread the call reaches the movie before this returns. */
    return host->callFunction(host, formIndex, &arguments[0], &argument, &noSeparator);
}

static const TarnMethod methods[] = {
    {TARN_TEXT(L"echo"), echo},   {TARN_TEXT(L"add"), add},           {TARN_TEXT(L"ticks"), ticks},
    {TARN_TEXT(L"greet"), greet}, {TARN_TEXT(L"callBack"), callBack},
};

static int32_t TARN_CALL registerMethods(const TarnModule* self, const TarnHost* given)
{
    (void)self;
    /* A host of another major version would not have loaded us; an older
     * minor version may lack later services, which TARN_HOST_HAS tells. */
    if (!TARN_HOST_HAS(given, trace))
        return TARN_E_FAILED;
    host = given;
    return TARN_OK;
}

static void TARN_CALL clearMethods(const TarnModule* self)
{
    (void)self;
    /* Nothing of ours is left to free; no call or tick follows. */
}

static void TARN_CALL onTick(const TarnModule* self)
{
    static const TarnEventProperty properties[] = {{TARN_TEXT(L"first"), TARN_TEXT(L"true")}};
    TarnText event = TARN_TEXT(L"Ticked");
    TarnText className = TARN_TEXT(L"Extensions.Sample");
    TarnText message = TARN_TEXT(L"Sample module: first tick");
    (void)self;
    InterlockedIncrement(&tickCount);
    if (InterlockedExchange(&announced, 1) == 0) {
        /* Off the main thread: the event is queued for the main thread. */
        host->raiseEvent(host, 0, &event, &className, NULL, properties, 1);
        host->trace(host, &message);
    }
}

static const TarnModule sample = {
    sizeof(TarnModule),
    TARN_MODULE_ABI_MAJOR,
    TARN_MODULE_ABI_MINOR,
    TARN_TEXT(L"ovk.Extensions.Sample"),
    TARN_TEXT(L"Tarn"),
    TARN_TEXT(L"1.0.0"),
    methods,
    sizeof methods / sizeof methods[0],
    registerMethods,
    clearMethods,
    onTick,
    NULL,
};

TARN_MODULE_EXPORT int32_t TARN_CALL GetNumPlugins(void)
{
    return 1;
}

TARN_MODULE_EXPORT const TarnModule* TARN_CALL GetPluginInstance(int32_t index)
{
    return index == 0 ? &sample : NULL;
}
