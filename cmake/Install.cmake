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

install(FILES ${CMAKE_SOURCE_DIR}/desktop/quelvo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The PNGs are rendered from the SVG once (scripts/render-icons.py) and kept in the repository, so
# the build needs no SVG renderer.
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/quelvo-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quelvo.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/quelvo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# share/quelvo as seen from bin/ ("../share/quelvo" with the usual folders).
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
  set(QUELVO_SHARE_FROM_BIN "../share/quelvo")
else()
  file(RELATIVE_PATH QUELVO_SHARE_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}"
       "/prefix/${CMAKE_INSTALL_DATADIR}/quelvo")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/core/AppParams.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS QUELVO_SHARE_FROM_BIN="${QUELVO_SHARE_FROM_BIN}")

# The probe helper's module (lib/quelvo) as seen from bin/.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUELVO_PROBE_FROM_BIN "../lib/quelvo")
else()
  file(RELATIVE_PATH QUELVO_PROBE_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}"
       "/prefix/${CMAKE_INSTALL_LIBDIR}/quelvo")
endif()
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/media/ProbeModule.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS QUELVO_PROBE_FROM_BIN="${QUELVO_PROBE_FROM_BIN}")
