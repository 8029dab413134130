// The player host window's messages and records that the memory-movie
// service sends. Every record is a run of 32-bit fields ending in an HRESULT
// that the sender sets to E_FAIL and the host overwrites with the control's.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <objidl.h>

namespace tarn::player {

inline constexpr UINT PHM_LOADMOVIE_W = 0x1510;
inline constexpr UINT PHM_PUT_MOVIE_W = 0x153E;
inline constexpr UINT PHM_GET_BASE_A = 0x154F;
inline constexpr UINT PHM_GET_BASE_W = 0x1550;

struct TextInRecord {
  const wchar_t* text;
  HRESULT result;
};
struct LoadMovieRecord {
  LONG layer;
  const wchar_t* url;
  DWORD reserved;
  HRESULT result;
};
// Asked first with a null buffer, which gives the length in characters with
// the terminator, then with a buffer of that length.
template <typename Char>
struct TextOutRecord {
  Char* buffer;
  DWORD length;
  HRESULT result;
};

// Registered message: a resource that a memory movie asks for by a relative
// name. lParam points at the record; a receiver that serves the resource
// writes it into stream and sets handled nonzero.
inline constexpr char kExternalResourceMessage[] =
    "DEF_PRIVATE_MESSAGE__CALL_LOAD_EXTERNAL_RESOURCE__4006D732-0800-4a8e-BD45-8D7A153facf0";
struct ExternalResourceRecord {
  BSTR url;            // the relative name, owned by the sender
  const char* urlAnsi; // the same in the system code page, owned by the sender
  IStream* stream;     // the sender holds the reference
  LONG handled;
};

}  // namespace tarn::player
