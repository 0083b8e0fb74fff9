# Compiles "#include OWN" + "#include FOREIGN" with the include directories INCLUDES and
# fails unless the compiler finds OWN and then stops because it cannot find FOREIGN.
string(MAKE_C_IDENTIFIER "${OWN}_${FOREIGN}" name)
set(source ${WORK}/${name}.cc)
file(WRITE ${source} "#include \"${OWN}\"\n#include \"${FOREIGN}\"\n")
set(flags)
if(QT)
  list(APPEND flags -fPIC)  # Qt's headers refuse code built otherwise
endif()
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "${FOREIGN} is reachable from ${OWN}'s include root")
endif()
# The compiler must stop at line 2 itself, not inside either header.
if(NOT errors MATCHES "${name}\\.cc:2:[0-9]+: fatal error")
  message(FATAL_ERROR "not stopped at the include of ${FOREIGN}:\n${errors}")
endif()
