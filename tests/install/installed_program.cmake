# cmake -DBUILD_DIR=... -DWORK_DIR=... -DFIGURES_MODULE=lib/vlefit/... [-DREADELF=...]
#       [-DPYTHON=... -DPYTHON_DIR=...] -P installed_program.cmake
# Installs the build tree into WORK_DIR/prefix and fits the installed
# walk-through from another folder with the program found on PATH.
function(fail)
  string(JOIN "" message ${ARGN})
  message(FATAL_ERROR "${message}")
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  fail("cmake --install into ${prefix} failed: ${status}")
endif()

set(installed bin/vlefit "${FIGURES_MODULE}" share/vlefit/schema/results.schema.json share/vlefit/schema/mixture_results.schema.json
    share/vlefit/examples/fit_your_own/fit.toml share/vlefit/examples/fit_your_own/methane_webbook.txt
    share/vlefit/parameters/gross2001.json share/vlefit/parameters/gross2002.json share/vlefit/parameters/huang1990.json
    share/vlefit/parameters/lafitte2013.json share/vlefit/parameters/dufal2015.json)
foreach(file IN LISTS installed)
  if(NOT EXISTS "${prefix}/${file}")
    fail("not installed: ${prefix}/${file}")
  endif()
endforeach()

# Nothing installed may look for libraries in the build tree.
if(READELF)
  foreach(file bin/vlefit "${FIGURES_MODULE}")
    execute_process(COMMAND "${READELF}" -d "${prefix}/${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      fail("readelf -d ${file} failed")
    endif()
    if(dynamic MATCHES "R(UN)?PATH[^\n]*")
      fail("${file} keeps a search path: ${CMAKE_MATCH_0}")
    endif()
  endforeach()
endif()

# The walk-through as README.md and docs/getting-started.md type it, in a
# folder of its own, the program found on PATH; the dynamic loader names
# every file it opens, so the figures module is seen to come from the prefix.
set(walk "${WORK_DIR}/walk-through")
file(COPY "${prefix}/share/vlefit/examples/fit_your_own/" DESTINATION "${walk}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PATH=${prefix}/bin:$ENV{PATH}" LD_DEBUG=files
                        vlefit fit fit.toml --plot figures
                WORKING_DIRECTORY "${walk}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("vlefit fit fit.toml --plot figures exited with ${status}:\n${out}\n${err}")
endif()
if(NOT out MATCHES "Model critical point: T = 191\\.11 K")
  fail("the walk-through's fit does not end as README.md shows:\n${out}")
endif()
foreach(file figures/vapour_pressure.svg figures/coexistence.svg figures/deviations.svg results.json report.html)
  if(NOT EXISTS "${walk}/${file}")
    fail("the walk-through did not write ${file}")
  endif()
endforeach()
string(FIND "${err}" "file=${prefix}/${FIGURES_MODULE} " at)
if(at EQUAL -1)
  fail("the figures module was not loaded from ${prefix}/${FIGURES_MODULE}:\n${err}")
endif()

# The installed Python module imports from its site-packages.
if(PYTHON)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${prefix}/${PYTHON_DIR}"
                          "${PYTHON}" -c "import vlefit, sys; sys.stdout.write(vlefit.__file__)"
                  WORKING_DIRECTORY "${walk}" RESULT_VARIABLE status OUTPUT_VARIABLE file ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT file MATCHES "^${prefix}/${PYTHON_DIR}/vlefit")
    fail("the installed module does not import from ${prefix}/${PYTHON_DIR}: ${file}\n${err}")
  endif()
  if(NOT EXISTS "${prefix}/${PYTHON_DIR}/vlefit.pyi")
    fail("the type stubs are not installed beside the module in ${prefix}/${PYTHON_DIR}")
  endif()
endif()
