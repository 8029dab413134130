# Packs examples/as3 as its README says, with a stand-in runtime, and checks
# what tarnpack wrote. Run by CTest: cmake -DTARNPACK=... -DMOVIE=...
# -DPROJECT=... -DWORK=... -P pack-example.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${MOVIE} ${PROJECT} DESTINATION ${WORK})
file(WRITE ${WORK}/runtime.exe "MZ stand-in runtime")
get_filename_component(project_name ${PROJECT} NAME)
execute_process(COMMAND ${TARNPACK} build ${WORK}/${project_name} -o ${WORK}/as3.exe --runtime ${WORK}/runtime.exe
                RESULT_VARIABLE built ERROR_VARIABLE build_error)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "tarnpack build failed: ${build_error}")
endif()
execute_process(COMMAND ${TARNPACK} inspect ${WORK}/as3.exe
                RESULT_VARIABLE inspected OUTPUT_VARIABLE shown ERROR_VARIABLE inspect_error)
file(REMOVE_RECURSE ${WORK})
if(NOT inspected EQUAL 0)
  message(FATAL_ERROR "tarnpack inspect failed: ${inspect_error}")
endif()
foreach(expected "title: ActionScript 3 and ovk" "movieVersion: 10")
  string(FIND "${shown}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "'${expected}' is not in what tarnpack shows:\n${shown}")
  endif()
endforeach()
