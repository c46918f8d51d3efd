# What `cmake --install` puts where, and the Debian package CPack builds from it
# (scripts/package.sh; scripts/test-package.sh installs and checks the result).
include(GNUInstallDirs)

set(POWERHUNT_APP_ID org.powerhunt.Powerhunt)
set(POWERHUNT_DATA ${PROJECT_SOURCE_DIR}/data)

# The programs this build has: the headless one always, the desktop one when Qt 6 was found.
foreach(program powerhunt-cli powerhunt)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# Manual pages and the changelog are shipped compressed, as Debian wants; gzip -n keeps the file
# free of time stamps, so that two builds of one source give the same package.
set(compressed)
foreach(source man/powerhunt-cli.1 man/powerhunt.1 changelog)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/data/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
    COMMAND gzip -9 -n -c ${POWERHUNT_DATA}/${source} > ${output}
    DEPENDS ${POWERHUNT_DATA}/${source} VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(ph_shipped_data ALL DEPENDS ${compressed})
install(FILES ${CMAKE_BINARY_DIR}/data/powerhunt-cli.1.gz ${CMAKE_BINARY_DIR}/data/powerhunt.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/data/changelog.gz ${POWERHUNT_DATA}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/settings.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${POWERHUNT_DATA}/completion/powerhunt-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TARGET powerhunt)
  install(FILES ${POWERHUNT_DATA}/${POWERHUNT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${POWERHUNT_DATA}/${POWERHUNT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${POWERHUNT_DATA}/icons/powerhunt.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${POWERHUNT_APP_ID}.svg)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${POWERHUNT_DATA}/icons/powerhunt-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${POWERHUNT_APP_ID}.png)
  endforeach()
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME powerhunt)
set(CPACK_PACKAGE_VERSION ${POWERHUNT_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "Powerhunt volunteers <results@powerhunt.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "volunteer search for equal sums of like powers")
# The extended description: CPack puts the summary above it and indents every line by one space.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Powerhunt searches for integer solutions of equal sums of like powers,
x1^k + ... + xm^k = y1^k + ... + yn^k. It works through a queue of work
items in the background at idle priority, writes every finding to a results
file, resumes long searches from checkpoints, and can fetch work from and
upload results to a work server.

The package holds powerhunt-cli, the headless program (also usable as a
systemd user service), and powerhunt, the desktop program with a window,
a tray icon and the Morpion solitaire game.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://powerhunt.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
