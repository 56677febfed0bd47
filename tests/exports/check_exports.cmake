# Checks that the library's dynamic symbol table defines exactly the exports
# the public header declares, and nothing else of ours, and that the header
# gives each its function-pointer type.
#   cmake -DLIBRARY=<library> -DNM=<nm> -DHEADER=<public header> -P check_exports.cmake

file(READ ${HEADER} header_text)
string(REGEX MATCHALL "WINAPI[ \t\r\n]+VXBarcode[A-Za-z0-9_]+[ \t\r\n]*\\(" declared "${header_text}")
set(expected "")
foreach(item ${declared})
  string(REGEX REPLACE "WINAPI[ \t\r\n]+(VXBarcode[A-Za-z0-9_]+).*" "\\1" name "${item}")
  list(APPEND expected ${name})
endforeach()
list(REMOVE_DUPLICATES expected)
list(SORT expected)
list(LENGTH expected expected_count)
if(NOT expected_count EQUAL 32)
  message(FATAL_ERROR "the public header declares ${expected_count} exports, not 32: ${expected}")
endif()

# Every export has its function-pointer type, for binding by name.
set(untyped "")
foreach(name ${expected})
  if(NOT header_text MATCHES "typedef int32_t\\(WINAPI\\* PFN_${name}\\)")
    list(APPEND untyped ${name})
  endif()
endforeach()
if(untyped)
  message(FATAL_ERROR "the public header has no PFN_ type for: ${untyped}")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} -D failed on ${LIBRARY}")
endif()

# Symbols the linker itself defines in every shared object.
set(linker_symbols _edata _end __bss_start _init _fini)
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(defined "")
foreach(line ${nm_lines})
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    set(symbol ${CMAKE_MATCH_1})
    string(REGEX REPLACE "@.*" "" symbol "${symbol}")
    list(FIND linker_symbols ${symbol} is_linker)
    if(is_linker EQUAL -1)
      list(APPEND defined ${symbol})
    endif()
  endif()
endforeach()
list(SORT defined)

if(NOT defined STREQUAL expected)
  set(extra ${defined})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(defined)
    list(REMOVE_ITEM missing ${defined})
  endif()
  message(FATAL_ERROR "export table of ${LIBRARY} differs from the public header\n"
                      "  missing: ${missing}\n  not ours to export: ${extra}")
endif()
message(STATUS "${LIBRARY}: exactly the ${expected_count} exports of the public header")
