// One form: a top-level window of class "OVKTARN3WINDOW" with a player host
// filling its client area, playing the form's movie. The bridge sees it as a
// FormBase (registered under its index while it exists); the application
// sees it as an ApplicationForm.
//
// The window reaches its Form through GWLP_USERDATA, set at WM_NCCREATE from
// the creation parameter; windows of the class made without a Form (the
// hidden owner window) get default processing.
//
// Not here yet: border styles and extended styles (windowStyles is the one
// place that decides them), shapes and transparency, fades, events, menus,
// and movies older than version 9 (loadBootstrapMovie).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "app/project_settings.h"
#include "app/win32/handles.h"
#include "app/win32/projector_app.h"
#include "forms/form_base.h"

namespace tarn {

namespace player {
class PlayerLibrary;
}

class Form final : public FormBase, public ApplicationForm {
 public:
  // No window yet. owner is the owner window given to CreateWindowExW (null
  // for none); runMode is the screensaver parent handle or 0.
  Form(int32_t index, HWND owner, HINSTANCE instance, int runMode, player::PlayerLibrary& library);
  // Leaves the bridge's form table, then destroys the window and its player.
  ~Form() override;

  // Creates the window and the player host, passes flashVars (when not
  // empty) and loads the movie. False on any failure; the form is then left
  // without a player and out of the bridge's table.
  bool create(const FormDefinition& definition, const std::u16string& runFolder, const std::u16string& flashVars);

  // The window procedure of class "OVKTARN3WINDOW".
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int32_t index() const { return index_; }
  HWND playerWindow() const { return player_; }

  // ApplicationForm
  FormBase& bridgeForm() override { return *this; }
  HWND window() const override { return window_.get(); }
  bool closed() const override { return closed_; }

 protected:
  // FormBase
  bool invokeXml(const std::u16string& xml) override;
  bool setCallVariable(std::u16string_view name, std::u16string_view joinedArguments) override;

 private:
  struct Styles {
    DWORD style;
    DWORD exStyle;
  };
  // The window's style and extended style for a definition. Plain
  // overlapped for now; the border styles, boxes and topmost flag go here.
  static Styles windowStyles(const FormDefinition& definition);

  // window: the form's window, also while CreateWindowExW has not returned.
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT flashCall(const NMHDR& header);
  // Sends a host message that takes a text (TextInRecord); true when the
  // player took it.
  static bool putText(HWND host, UINT message, const wchar_t* text);
  bool loadMovie(const FormDefinition& definition, const std::u16string& runFolder);
  bool loadMemoryMovie(const FormDefinition& definition);
  bool loadBootstrapMovie(const FormDefinition& definition, const std::u16string& runFolder);
  // Hands movie_ to the player with the definition's scale.
  bool startMemoryMovie(const FormDefinition& definition);
  // The bootstrap movie from the program's resources.
  bool bootstrapMovie(Bytes& out) const;

 public:
  // Answers the player's requests for files: the URL resolved against the
  // working directory, read into a memory stream. It needs nothing of a
  // form, so the application registers it once with the player library for
  // all of them.
  static HRESULT CALLBACK resolveResource(const wchar_t* url, IStream** stream, void* library, void* user);

 private:

  const int32_t index_;
  HWND owner_;
  HINSTANCE instance_;
  int runMode_;
  player::PlayerLibrary& library_;
  win::WindowHandle window_;
  HWND player_ = nullptr;  // a child of window_, destroyed with it
  bool registered_ = false;
  bool closed_ = false;
  // The movie handed to the player from memory; kept for the player's
  // lifetime.
  Bytes movie_;
  // A screensaver preview inside a window smaller than the screen: the
  // movie's preview is played instead.
  bool embeddedPreview_ = false;
};

// The variables text handed to every form's player: name=value pairs in the
// order given, joined by "&". "%", "&", "=" and "+" in names and values are
// written as %XX so that a value cannot split or end a pair.
std::u16string flashVarsText(const ProjectSettings& settings);

// The FlashVar through which a movie of version 9 and later learns its form's
// index, and the variables text with it appended after the project's own.
inline constexpr char16_t kFormIndexVariable[] = u"ovkFormIndex";
std::u16string withFormIndex(const std::u16string& flashVars, int32_t index);

}  // namespace tarn
