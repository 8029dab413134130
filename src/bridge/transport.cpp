#include "bridge/transport.h"

#include "bridge/bridge.h"

namespace tarn {

std::u16string answerFlashCall(Bridge& bridge, FormBase& /*form*/, std::u16string_view requestXml)
{
    // The request names its form itself; the form that received the call only
    // owns the player the reply goes back to.
    return u"<string>" + bridge.handleRequest(requestXml) + u"</string>";
}

} // namespace tarn
