# Installing Quelvo as a desktop program: the executable into bin/, the shipped folders into
# share/quelvo/, a freedesktop launcher and the icon into the XDG folders of the prefix.
# The program finds share/quelvo by its path relative to the executable, compiled in below.
include(GNUInstallDirs)

install(TARGETS quelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quelvo_libav LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quelvo)

foreach(dir lang profiles data styles)
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir})
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quelvo/${dir})
  endif()
endforeach()

# The launcher names the program by its installed path, so an installation under a prefix whose
# bin/ is not on PATH (/opt/quelvo, ~/.local) is neither hidden by TryExec nor started in vain.
# Only /usr keeps the bare name that distribution packages use. The prefix is the one of
# `cmake --install --prefix`, known only when the installation runs.
install(CODE "
  set(quelvo_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  file(READ \"${CMAKE_SOURCE_DIR}/desktop/quelvo.desktop\" quelvo_desktop)
  if(NOT quelvo_prefix STREQUAL \"/usr\")
    set(quelvo_exe \"\${quelvo_prefix}/${CMAKE_INSTALL_BINDIR}/quelvo\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
      set(quelvo_exe \"${CMAKE_INSTALL_BINDIR}/quelvo\")
    endif()
    set(quelvo_exec \"\${quelvo_exe}\")
    if(quelvo_exe MATCHES \" \")
      set(quelvo_exec \"\\\"\${quelvo_exe}\\\"\")
    endif()
    string(REPLACE \"Exec=quelvo %F\" \"Exec=\${quelvo_exec} %F\" quelvo_desktop \"\${quelvo_desktop}\")
    string(REPLACE \"TryExec=quelvo\" \"TryExec=\${quelvo_exe}\" quelvo_desktop \"\${quelvo_desktop}\")
  endif()
  file(WRITE \"${CMAKE_BINARY_DIR}/install/quelvo.desktop\" \"\${quelvo_desktop}\")
")
install(FILES ${CMAKE_BINARY_DIR}/install/quelvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/io.quelvo.Quelvo.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/doc/quelvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The PNGs are rendered from the SVG once (scripts/render-icons.py) and kept in the repository, so
# the build needs no SVG renderer.
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/quelvo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quelvo.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/quelvo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The program finds its installed folders by their paths relative to bin/, compiled into the
# source that needs them: `name` is the macro, `folder` the installed folder (relative to the
# prefix), `fallback` the path used when a folder is given as an absolute path.
function(quelvo_path_from_bin name folder fallback source)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${folder}")
    set(relative "${fallback}")
  else()
    file(RELATIVE_PATH relative "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${folder}")
  endif()
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/${source} APPEND PROPERTY
               COMPILE_DEFINITIONS ${name}="${relative}")
endfunction()

# share/quelvo ("../share/quelvo" with the usual folders) and the probe helper's module.
quelvo_path_from_bin(QUELVO_SHARE_FROM_BIN "${CMAKE_INSTALL_DATADIR}/quelvo" "../share/quelvo"
                     src/core/AppParams.cpp)
quelvo_path_from_bin(QUELVO_PROBE_FROM_BIN "${CMAKE_INSTALL_LIBDIR}/quelvo" "../lib/quelvo"
                     src/media/ProbeModule.cpp)
