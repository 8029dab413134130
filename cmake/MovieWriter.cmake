# tarn_write_movie(OUTPUT DESCRIPTION [DEPENDS FILE...]): writes OUTPUT from a
# tarn-moviewriter description (tools/moviewriter) at build time; DEPENDS
# names the files the description reads (its "actions" sources). A target
# that needs the movie depends on OUTPUT.
#
# Natively the build's own tarn-moviewriter writes it. The Windows build
# builds a second copy of the tool for the build machine (tools/host) and
# runs that one, so that writing movies at build time needs no Wine.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(TARN_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(tarn_host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools/host
    BINARY_DIR ${TARN_HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    # Its own build decides what is out of date.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${TARN_HOST_TOOLS_DIR}/moviewriter/tarn-moviewriter)
  set(TARN_MOVIEWRITER_COMMAND ${TARN_HOST_TOOLS_DIR}/moviewriter/tarn-moviewriter)
  set(TARN_MOVIEWRITER_DEPENDS tarn_host_tools ${TARN_MOVIEWRITER_COMMAND})
else()
  # A target name: CMake puts in the program's path.
  set(TARN_MOVIEWRITER_COMMAND tarn-moviewriter)
  set(TARN_MOVIEWRITER_DEPENDS tarn-moviewriter)
endif()

function(tarn_write_movie output description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  add_custom_command(OUTPUT ${output}
    COMMAND ${TARN_MOVIEWRITER_COMMAND} ${description} ${output}
    DEPENDS ${TARN_MOVIEWRITER_DEPENDS} ${description} ${arg_DEPENDS}
    COMMENT "Writing movie ${output}"
    VERBATIM)
endfunction()
