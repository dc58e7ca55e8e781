# Builds the front end in WEB_DIR and embeds its output: run as
#   cmake -DWEB_DIR=… -DNPM=… -DEMBED_TOOL=… -DOUTPUT=… -DREPORT_SERVER_URL=… -P build_page.cmake
# npm ci runs only when node_modules is missing or older than package-lock.json.
foreach(var WEB_DIR NPM EMBED_TOOL OUTPUT REPORT_SERVER_URL)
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

# npm keeps its own copy of the lock file in node_modules after an install.
set(installed_lock ${WEB_DIR}/node_modules/.package-lock.json)
if(NOT EXISTS ${installed_lock})
  set(installed_lock ${WEB_DIR}/node_modules)
endif()
if(NOT EXISTS ${WEB_DIR}/node_modules OR
   ${WEB_DIR}/package-lock.json IS_NEWER_THAN ${installed_lock})
  run(${NPM} ci --no-audit --no-fund)
endif()
run(${CMAKE_COMMAND} -E env QUORVEL_REPORT_SERVER_URL=${REPORT_SERVER_URL} ${NPM} run build)
run(${EMBED_TOOL} ${WEB_DIR}/dist ${OUTPUT})
