# SPDX-License-Identifier: MIT
# The program's own libraries, each declared with morvent_add_library().
#
# Static by default: a release and the Debian packages install programs and a Python module that
# hold all of their code, and no library of their own. MORVENT_SHARED_LIBS (the dev presets)
# builds them shared instead, for a quick loop: a change to one source relinks its library and
# the programs that are installed, not every test and benchmark that links it. Tests and
# benchmarks then find the libraries of the build folder through their RUNPATH. What is installed
# (morvent_self_contained) is linked from archives of the libraries' objects, as a static build
# links it, so that it needs no library of the build folder, and an install or a package of the
# dev build holds the same files as a release.

option(MORVENT_SHARED_LIBS
       "Build the program's own libraries shared, for a quick rebuild (the installed programs still hold their code)"
       OFF)

if(MORVENT_SHARED_LIBS)
  # What links a library of the build relinks when its own objects change, not when the
  # library's do: the dynamic loader binds it to the new library when it starts.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
  # Some of what a library calls is the program's choice, made by what it links: the runtime
  # (the real one or the tests' fake), the instance lock's places. A static link takes only the
  # objects a program uses; a shared library holds them all, and leaves those names to the
  # program. A name that no one defines still stops the build of the programs that are installed
  # and of the static build, and the loader still stops a test that calls it.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:LINKER:--allow-shlib-undefined>")
  # A library is loaded wherever it is linked, even one whose code no one calls: the one of the
  # pictures holds only Qt resources, which its loading registers. (Debian's compiler links
  # --as-needed; a static link takes resources whole.)
  add_link_options(LINKER:--no-as-needed)
endif()

# morvent_add_library(NAME SOURCE...): one of the program's libraries, static, or shared with
# MORVENT_SHARED_LIBS. The libraries link one another and what they need as any target does.
function(morvent_add_library name)
  if(MORVENT_SHARED_LIBS)
    add_library(${name} SHARED ${ARGN})
  else()
    add_library(${name} STATIC ${ARGN})
  endif()
  set_property(TARGET ${name} PROPERTY MORVENT_LIBRARY ON)
  # What the library links, for the archive of its objects (morvent_self_contained): a target of
  # its own folder, so that the names it links (PkgConfig::..., which only that folder knows) are
  # looked up there.
  if(MORVENT_SHARED_LIBS)
    add_library(${name}_links INTERFACE)
    set_property(TARGET ${name}_links PROPERTY INTERFACE_LINK_LIBRARIES
                 "$<TARGET_PROPERTY:${name},LINK_LIBRARIES>")
  endif()
endfunction()

# morvent_self_contained(TARGET): TARGET (a program or the Python module that is installed)
# holds the code of every library of the program that it links, however the libraries are built.
# With shared libraries, each library's objects are also put in an archive, and TARGET links
# those archives first, as one group: the linker takes from them the objects TARGET needs, as it
# does from the static libraries, and --as-needed leaves out the shared libraries that come
# after them. The resources are linked whole, as Qt links those of a static library. TARGET gets
# no RUNPATH into the build folder: it would not start if it still needed one of its libraries.
function(morvent_self_contained target)
  if(MORVENT_SHARED_LIBS)
    # Once every library is declared, at the end of the top folder (a deferred call reads its
    # arguments when it runs: the name is written into it now).
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                                             CALL _morvent_link_archives [[${target}]])")
  endif()
endfunction()

# The items of what TARGET links, with $<LINK_ONLY:...> taken off.
function(_morvent_linked target out)
  get_target_property(type ${target} TYPE)
  set(items)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND items ${own})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND items ${interface})
  endif()
  list(TRANSFORM items REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1")
  list(REMOVE_DUPLICATES items)
  set(${out} ${items} PARENT_SCOPE)
endfunction()

function(_morvent_link_archives target)
  # The program's libraries that TARGET reaches, through libraries of the build of any kind.
  set(queue ${target})
  set(seen ${target})
  set(libraries)
  while(queue)
    list(POP_FRONT queue current)
    _morvent_linked(${current} items)
    foreach(item IN LISTS items)
      if(NOT TARGET ${item} OR item IN_LIST seen)
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      list(APPEND seen ${item})
      list(APPEND queue ${item})
      get_target_property(ours ${item} MORVENT_LIBRARY)
      if(ours)
        list(APPEND libraries ${item})
      endif()
    endforeach()
  endwhile()
  # Qt's resources, which nothing names: linked whole.
  set(resources "/\\.rcc/qrc_[^/]*$")
  set(archives)
  foreach(library IN LISTS libraries)
    if(NOT TARGET ${library}_archive)
      add_library(${library}_archive STATIC EXCLUDE_FROM_ALL
                  "$<FILTER:$<TARGET_OBJECTS:${library}>,EXCLUDE,${resources}>")
      get_target_property(folder ${library} BINARY_DIR)
      set_target_properties(${library}_archive PROPERTIES
        LINKER_LANGUAGE CXX ARCHIVE_OUTPUT_DIRECTORY ${folder} MORVENT_ARCHIVE ON
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      set_property(TARGET ${library}_archive PROPERTY INTERFACE_LINK_LIBRARIES
                   ${library}_links "$<FILTER:$<TARGET_OBJECTS:${library}>,INCLUDE,${resources}>")
    endif()
    list(APPEND archives ${library}_archive)
  endforeach()
  if(archives)
    list(JOIN archives "," group)
    get_target_property(items ${target} LINK_LIBRARIES)
    set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "$<LINK_GROUP:RESCAN,${group}>" ${items})
  endif()
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  set_target_properties(${target} PROPERTIES SKIP_BUILD_RPATH ON)
endfunction()

# With shared libraries, a static or object library of the build linked into two of them would
# be there twice, each copy with its own statics: every library of the program that a library
# links must be declared with morvent_add_library().
function(_morvent_check_libraries directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(ours ${target} MORVENT_LIBRARY)
    get_target_property(archive ${target} MORVENT_ARCHIVE)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT ours AND NOT archive)
      message(FATAL_ERROR "${target} (${directory}) is a static library: declare it with "
                          "morvent_add_library() (cmake/MorventLibraries.cmake), so that "
                          "MORVENT_SHARED_LIBS builds it shared like the others")
    endif()
    if(ours)
      _morvent_linked(${target} items)
      foreach(item IN LISTS items)
        if(TARGET ${item})
          get_target_property(kind ${item} TYPE)
          get_target_property(imported ${item} IMPORTED)
          if(kind STREQUAL "OBJECT_LIBRARY" AND NOT imported)
            message(FATAL_ERROR "${target} links the object library ${item}: declare that with "
                                "morvent_add_library() (cmake/MorventLibraries.cmake)")
          endif()
        endif()
      endforeach()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _morvent_check_libraries(${subdirectory})
  endforeach()
endfunction()
if(MORVENT_SHARED_LIBS)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _morvent_check_libraries
                 ${PROJECT_SOURCE_DIR})
endif()
