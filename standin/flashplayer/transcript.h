// The stand-in's transcript: one line per thing the control sends or
// receives, appended to the file named by TARN_STANDIN_TRANSCRIPT (nothing
// is written when it is unset). Lines are UTF-8:
//
//   INSTANCE <TAB> KIND [<TAB> KEY=VALUE]...
//
// INSTANCE numbers the controls made in the process from 1. Backslash, tab,
// carriage return and line feed inside values are written as \\ \t \r \n.
// The file is opened, appended to and closed for every line, so that several
// controls and processes can share it and a killed process loses nothing.
//
// Kinds and their fields, in order:
//   created major version              a control was made
//   put name value                     a property was set (numbers decimal,
//                                      BackgroundColor as RRGGBB, flags true/false)
//   load layer url via                 a load starts; via is moniker or file
//   load-superseded layer url          a request replaced before it started
//   load-error layer url reason        the load or the SWF failed
//   loaded layer url version size rate frames background as3
//   unload layer
//   ready-state state | progress percent   events raised
//   script-error layer frame line message
//   call request                       flash-call event raised (request XML)
//   return-value value                 SetReturnValue received
//   answer xml value                   what the call returned to the script
//                                      (empty xml, value undefined: no answer)
//   call-unsupported name major        a call on a control older than 8
//   fscommand command args
//   callback-registered name | callback name request answer
//   callback-failed request reason     CallFunction refused (E_FAIL)
//   watch name | watch-fired name value
//   set name value                     set by the script
//   repeat count done answered elapsed-us cpu-us   a repeat ran its
//                                      command done times (fewer than count
//                                      when a round closed the control or
//                                      reloaded the layer); answered: calls
//                                      that got a return value; wall-clock
//                                      and the thread's processor time in
//                                      microseconds
//   set-variable name value | get-variable name   SetVariable, GetVariable
//   set-property target property value
//   trace text | stop layer frame
//   play | stop-play | goto-frame frame | goto-label target label
//   call-frame target frame | call-label target label
//   zoom factor | zoom-rect rect | pan x y mode | enforce-local-security
//   client-site set | activate mode rect | ui-activate | object-rects rect
//   deactivate | close | mouse message x y
//   paint via rect background shape    via: draw, site-dc, window, window-dc,
//                                      given-dc (WM_PAINT with a DC in wParam);
//                                      background and shape RRGGBB or none
//   redraw-skipped reason
//   accelerator message key            TranslateAccelerator asked; F12
//                                      (WM_KEYDOWN) is taken, others are not
//   com member [interface | verb | site | sink]   an embedding member the
//                                      host called: QueryInterface (with the
//                                      interface's name, or "other"),
//                                      put_WMode, FindConnectionPoint,
//                                      Advise, Unadvise, GetMiscStatus,
//                                      SetClientSite, SetExtent, GetExtent,
//                                      DoVerb, SetAdvise, Close, SetSite
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tarn::standin {

using Field = std::pair<std::string_view, std::string_view>;

// The escaped form of a value, as it appears after "KEY=".
std::string transcriptEscape(std::string_view value);

class Transcript {
public:
    explicit Transcript(int instance)
        : instance_(instance)
    {
    }
    void write(std::string_view kind, std::initializer_list<Field> fields = {}) const;
    int instance() const { return instance_; }

private:
    int instance_;
};

} // namespace tarn::standin
