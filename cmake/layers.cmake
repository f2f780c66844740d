# The subsystem folders under src/, lowest layer first, each with the layers it builds on. A folder
# may include its own headers, the public filespanel/ header and whatever the layers it names may
# include, so each line names only the layers directly beneath it. The build compiles every folder
# with only those folders in view, and tests/layering checks every include against this table.
# Adding a subsystem is one line here, below the layers it uses.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.20)
endif()
set(FILESPANEL_LAYERS "")

# filespanel_layer(<folder> [<layer it builds on>...]) sets FILESPANEL_LAYER_<folder> to the
# folders it may include besides itself.
function(filespanel_layer folder)
  set(visible "")
  foreach(below IN LISTS ARGN)
    if(NOT below IN_LIST FILESPANEL_LAYERS)
      message(FATAL_ERROR "layer '${folder}' builds on '${below}', which is not listed before it")
    endif()
    list(APPEND visible ${FILESPANEL_LAYER_${below}} ${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set(FILESPANEL_LAYER_${folder} ${visible} PARENT_SCOPE)
  set(FILESPANEL_LAYERS ${FILESPANEL_LAYERS} ${folder} PARENT_SCOPE)
endfunction()

filespanel_layer(foundation)
filespanel_layer(plugin foundation)
filespanel_layer(host plugin)
filespanel_layer(localization plugin)
filespanel_layer(cloud plugin)
filespanel_layer(store plugin)
filespanel_layer(productdb plugin)
filespanel_layer(preferences host localization cloud store productdb)
filespanel_layer(sync preferences)
filespanel_layer(view sync)
filespanel_layer(session view)
filespanel_layer(preferencespage session)
filespanel_layer(filesservice session)
filespanel_layer(panelui session)
filespanel_layer(controller session preferencespage filesservice panelui)

# Run as a script (cmake -P), it prints the table, one "folder: visible folders" line each, for
# the include check.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(folder IN LISTS FILESPANEL_LAYERS)
    list(JOIN FILESPANEL_LAYER_${folder} " " visible)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${folder}: ${visible}")
  endforeach()
endif()
