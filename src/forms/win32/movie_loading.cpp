// Putting a form's movie into its player, and calls into the movie.
#include "forms/win32/form.h"

#include "app/win32/wide.h"
#include "bridge/formats.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"

namespace tarn {

namespace {

using namespace player;

constexpr DWORD kWorkingDirectoryChars = 2048;
constexpr DWORD kCallResponseChars = 1023;
constexpr wchar_t kCallVariable[] = L"ovk.__callFunction";

const wchar_t* scaleText(const FormDefinition& definition) {
  if (definition.scaleToWindow && definition.keepAspect) return L"ShowAll";
  if (definition.scaleToWindow) return L"ExactFit";
  return L"NoScale";
}

}  // namespace

bool Form::putText(HWND host, UINT message, const wchar_t* text) {
  TextInRecord record{text, E_FAIL};
  ::SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&record));
  return SUCCEEDED(record.result);
}

bool Form::loadMovie(const FormDefinition& definition, const std::u16string& runFolder) {
  if (definition.movieVersion() >= 9) return loadMemoryMovie(definition);
  return loadBootstrapMovie(definition, runFolder);
}

bool Form::loadMemoryMovie(const FormDefinition& definition) {
  wchar_t directory[kWorkingDirectoryChars] = {};
  const DWORD length = ::GetCurrentDirectoryW(kWorkingDirectoryChars, directory);
  if (length == 0 || length >= kWorkingDirectoryChars) return false;
  if (!putText(player_, PHM_PUT_BASE_W, directory)) return false;

  if (!definition.movieBytes(movie_) || movie_.empty()) return false;
  MovieFromMemoryRecord record{movie_.data(), static_cast<DWORD>(movie_.size())};
  if (::SendMessageW(player_, PHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&record)) != 1) return false;
  return putText(player_, PHM_PUT_SCALE_W, scaleText(definition));
}

// Movies up to version 8 are started through the bootstrap movie, written
// with the form's movie into the run folder. That path is not built yet, so
// such a form does not open.
bool Form::loadBootstrapMovie(const FormDefinition&, const std::u16string&) { return false; }

bool Form::invokeXml(const std::u16string& xml) {
  if (!player_) return true;
  wchar_t response[kCallResponseChars + 1] = {};
  DWORD length = kCallResponseChars;
  PlayerHost_CallFunction(player_, win::wide(xml), response, &length);
  return true;
}

bool Form::setCallVariable(std::u16string_view name, std::u16string_view joinedArguments) {
  if (!player_) return false;
  const std::u16string value = callVariableValue(name, joinedArguments);
  TargetTextRecord<wchar_t> record{kCallVariable, 0, win::wide(value), 0, E_FAIL};
  ::SendMessageW(player_, PHM_SETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&record));
  return SUCCEEDED(record.result);
}

}  // namespace tarn
