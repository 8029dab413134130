// The inbound half of the bridge's transport: a form whose player reports an
// ExternalInterface call (the host's flash-call notification) hands the
// request here and gives the player the reply as the call's return value.
#pragma once

#include <string>
#include <string_view>

namespace tarn {

class Bridge;
class FormBase;

// The reply to a movie's ExternalInterface call from `form`'s player: the
// bridge's answer as a string value, "<string>" + answer + "</string>". The
// answer is already encoded for the movie and is inserted as it stands.
std::u16string answerFlashCall(Bridge& bridge, FormBase& form, std::u16string_view requestXml);

} // namespace tarn
