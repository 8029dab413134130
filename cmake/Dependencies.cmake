# Finds the libraries the project links. Natively they are Debian's packages;
# for Windows, zlib comes from the MinGW package and OpenSSL's libcrypto and
# FreeImage are built from Debian's sources by scripts/build-deps-windows.sh,
# cached under build/deps so that each version is built once.

find_package(Threads REQUIRED)

if(WIN32)
  set(TARN_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/deps" CACHE PATH "Cache of the Windows builds of OpenSSL and FreeImage")
  if(NOT EXISTS "${TARN_DEPS_DIR}/openssl.prefix" OR NOT EXISTS "${TARN_DEPS_DIR}/freeimage.prefix")
    message(STATUS "Building OpenSSL and FreeImage for Windows (once)")
    execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/build-deps-windows.sh" "${TARN_DEPS_DIR}"
                    RESULT_VARIABLE deps_rc)
    if(NOT deps_rc EQUAL 0)
      message(FATAL_ERROR "scripts/build-deps-windows.sh failed")
    endif()
  endif()
  file(STRINGS "${TARN_DEPS_DIR}/openssl.prefix" TARN_OPENSSL_PREFIX LIMIT_COUNT 1)
  file(STRINGS "${TARN_DEPS_DIR}/freeimage.prefix" TARN_FREEIMAGE_PREFIX LIMIT_COUNT 1)

  add_library(OpenSSL::Crypto STATIC IMPORTED GLOBAL)
  set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION "${TARN_OPENSSL_PREFIX}/lib/libcrypto.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TARN_OPENSSL_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;advapi32;user32")

  add_library(FreeImage::FreeImage STATIC IMPORTED GLOBAL)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${TARN_FREEIMAGE_PREFIX}/lib/libfreeimage.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TARN_FREEIMAGE_PREFIX}/include"
    INTERFACE_COMPILE_DEFINITIONS "FREEIMAGE_LIB")

  find_package(ZLIB REQUIRED)
  # Static zlib, so that the programs need no DLL beside them.
  find_library(TARN_ZLIB_STATIC NAMES libz.a REQUIRED)
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION "${TARN_ZLIB_STATIC}")

  # GoogleTest from the source that Debian's googletest package ships.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

  # Header-only libraries: Debian's copies, reached without opening the whole
  # of the host's /usr/include to the cross compiler.
  set(TARN_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${TARN_HOST_HEADERS}")
  foreach(dir nlohmann CLI)
    if(EXISTS "/usr/include/${dir}" AND NOT EXISTS "${TARN_HOST_HEADERS}/${dir}")
      file(CREATE_LINK "/usr/include/${dir}" "${TARN_HOST_HEADERS}/${dir}" SYMBOLIC)
    endif()
  endforeach()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TARN_HOST_HEADERS}")
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${TARN_HOST_HEADERS}")
else()
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  find_package(ZLIB REQUIRED)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(CLI11 REQUIRED)

  find_path(TARN_FREEIMAGE_INCLUDE FreeImage.h REQUIRED)
  find_library(TARN_FREEIMAGE_LIBRARY freeimage REQUIRED)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED GLOBAL)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${TARN_FREEIMAGE_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TARN_FREEIMAGE_INCLUDE}")
endif()
