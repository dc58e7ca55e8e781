# Builds the page from WEB_DIR into OUT_DIR (a folder of the build tree) and
# embeds that output: run as
#   cmake -DWEB_DIR=… -DOUT_DIR=… -DDEPS_SCRIPT=… -DNPM=… -DNODE_BIN=… -DEMBED_TOOL=…
#         -DOUTPUT=… -DREPORT_SERVER_URL=… -P build_page.cmake
# NODE_BIN, the folder of the node the page builds with, goes first on PATH.
# Nothing is written into WEB_DIR but its installed packages (DEPS_SCRIPT runs
# `npm ci` when they are missing or older than the lock file), so build
# folders may build at the same time and the sources may be read-only.
foreach(var WEB_DIR OUT_DIR DEPS_SCRIPT NPM NODE_BIN EMBED_TOOL OUTPUT REPORT_SERVER_URL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_page.cmake: ${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " text)
    message(FATAL_ERROR "front end build: `${text}` failed (${status})")
  endif()
endfunction()

if(NOT EXISTS ${NPM})
  message(FATAL_ERROR "front end build: ${NPM} is gone: configure this build folder again to "
                      "choose the page's node and npm")
endif()
set(path "PATH=${NODE_BIN}:$ENV{PATH}")
run(${CMAKE_COMMAND} -E env ${path} NPM=${NPM} ${DEPS_SCRIPT})
run(${CMAKE_COMMAND} -E env ${path} QUORVEL_REPORT_SERVER_URL=${REPORT_SERVER_URL}
    ${NPM} run build -- --outDir ${OUT_DIR} --emptyOutDir)
run(${EMBED_TOOL} ${OUT_DIR} ${OUTPUT})
