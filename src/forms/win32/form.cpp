#include "forms/win32/form.h"

#include "app/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/formats.h"
#include "bridge/transport.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"

namespace tarn {

namespace {

using namespace player;

// A position or size value in its unit: 0 pixels, 1 percent of the screen
// extent; any other unit gives 0.
int32_t inPixels(int32_t value, int32_t unit, int screenExtent) {
  if (unit == 0) return value;
  if (unit == 1) return static_cast<int32_t>(screenExtent * 0.01 * value);
  return 0;
}

void appendEscaped(std::u16string& out, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (char16_t c : text) {
    if (c == u'%' || c == u'&' || c == u'=' || c == u'+') {
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += c;
    }
  }
}

}  // namespace

std::u16string flashVarsText(const ProjectSettings& settings) {
  std::u16string text;
  for (const auto& [name, value] : settings.variables) {
    if (!text.empty()) text += u'&';
    appendEscaped(text, name);
    text += u'=';
    appendEscaped(text, value.getText());
  }
  return text;
}

std::u16string withFormIndex(const std::u16string& flashVars, int32_t index) {
  std::u16string text = flashVars;
  if (!text.empty()) text += u'&';
  text += kFormIndexVariable;
  text += u'=';
  for (char c : std::to_string(index)) text += static_cast<char16_t>(c);
  return text;
}

Form::Form(int32_t index, HWND owner, HINSTANCE instance, int runMode, PlayerLibrary& library)
    : index_(index), owner_(owner), instance_(instance), runMode_(runMode), library_(library) {}

Form::~Form() {
  if (registered_) Bridge::instance().unregisterForm(index_);
  registered_ = false;
  player_ = nullptr;
  window_.reset();
}

Form::Styles Form::windowStyles(const FormDefinition&) { return {WS_OVERLAPPEDWINDOW, 0}; }

bool Form::create(const FormDefinition& definition, const std::u16string& runFolder,
                  const std::u16string& flashVars) {
  if (window_) return false;
  setName(definition.name);

  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
  const int32_t width = inPixels(definition.width, definition.sizeUnit, screenWidth);
  const int32_t height = inPixels(definition.height, definition.sizeUnit, screenHeight);
  int32_t x = inPixels(definition.x, definition.positionUnit, screenWidth);
  int32_t y = inPixels(definition.y, definition.positionUnit, screenHeight);
  if (definition.centred) {
    // The stored size is used as it stands, also when it is in percent.
    x = screenWidth / 2 - definition.width / 2;
    y = screenHeight / 2 - definition.height / 2;
  }

  // width and height are the client size.
  const Styles styles = windowStyles(definition);
  RECT outer{x, y, x + width, y + height};
  ::AdjustWindowRectEx(&outer, styles.style, FALSE, styles.exStyle);
  window_.reset(::CreateWindowExW(styles.exStyle, kFormWindowClass, L"", styles.style | WS_CLIPCHILDREN, x, y,
                                  outer.right - outer.left, outer.bottom - outer.top, owner_, nullptr, instance_,
                                  this));
  if (!window_) return false;
  if (definition.visible) {
    const int show = definition.startState == 2 ? SW_SHOWMAXIMIZED
                     : definition.startState == 1 ? SW_SHOWMINIMIZED
                                                  : SW_SHOW;
    ::ShowWindow(window_.get(), show);
  }
  ::UpdateWindow(window_.get());

  RECT client{};
  ::GetClientRect(window_.get(), &client);
  // The control always runs windowless: the host paints it, so forms can
  // later turn transparent or layered without a second kind of player. An
  // ordinary form's movie is painted opaque.
  player_ = library_.createWindow(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PHS_TRANSPARENT, 0, 0,
                                  client.right, client.bottom, window_.get(), nullptr, instance_, nullptr);
  if (!player_) return false;
  PlayerHost_PutWMode(player_, L"opaque");

  // The movie may call the program as soon as it starts.
  if (!Bridge::instance().registerForm(index_, this)) return false;
  registered_ = true;

  ContextMenuRecord contextMenu{1};
  ::SendMessageW(player_, PHM_ENABLE_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&contextMenu));
  ::SetWindowTextW(window_.get(), win::wide(definition.title));

  // A movie of version 9 and later is loaded without the bootstrap, which
  // would tell it its form; it learns it from its FlashVars instead.
  std::u16string variables = flashVars;
  if (definition.movieVersion() >= 9) variables = withFormIndex(flashVars, index_);
  if (!variables.empty() && !putText(player_, PHM_PUT_FLASHVARS_W, win::wide(variables))) return false;
  if (!loadMovie(definition, runFolder)) return false;

  if (index_ == 0) ::SetFocus(player_);
  return true;
}

LRESULT CALLBACK Form::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* form = static_cast<Form*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // Destroyed from outside: the handle is no longer the form's to destroy.
    if (form->window_.get() == window) (void)form->window_.release();
    form->player_ = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  return form->handle(window, message, wParam, lParam);
}

LRESULT Form::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NOTIFY:
      if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
          header && player_ && header->hwndFrom == player_ && header->code == PHN_FLASHCALL_W)
        return flashCall(*header);
      break;
    case WM_SIZE:
      if (player_) ::MoveWindow(player_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_CLOSE:
      // The window is never destroyed here: the main form ends the message
      // loop, another form is hidden.
      if (index_ == 0) closed_ = true;
      else ::ShowWindow(window, SW_HIDE);
      return 0;
    case WM_DESTROY:
      if (index_ == 0) Bridge::instance().stopCommandThread();
      return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form::flashCall(const NMHDR& header) {
  const auto& notification = reinterpret_cast<const FlashCallNotification<wchar_t>&>(header);
  const std::u16string request = notification.request ? win::fromWide(notification.request) : std::u16string();
  const std::u16string answer = answerFlashCall(Bridge::instance(), *this, request);
  PlayerHost_SetReturnValue(player_, win::wide(answer));
  return 1;
}

}  // namespace tarn
