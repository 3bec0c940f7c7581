# Install rules and the Debian package. `cmake --install build` puts the program, its help file, icons,
# desktop entry, AppStream metainfo and manual pages under the prefix; `cmake --build build --target
# package` makes build/vetcert_<version>_<arch>.deb, whose dependencies dpkg-shlibdeps reads from the
# program's libraries. Nothing here ever writes into a user's folders: the data folder and the settings
# file are made by the program itself, at its first start.
include(GNUInstallDirs)

set(VETCERT_PACKAGE_MAINTAINER "vetcert developers <vetcert@example.org>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

set(package_src ${CMAKE_SOURCE_DIR}/resources/package)
set(package_out ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${package_out}/man/man1 ${package_out}/man/ru/man1 ${package_out}/doc)

# The release date as Debian's changelog writes it ("Sun, 13 Dec 2026 00:00:00 +0000").
execute_process(COMMAND date -u -R -d ${VETCERT_RELEASE_DATE}
                OUTPUT_VARIABLE VETCERT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${package_src}/${VETCERT_APP_ID}.metainfo.xml.in ${package_out}/${VETCERT_APP_ID}.metainfo.xml @ONLY)
configure_file(${package_src}/vetcert.1.in ${package_out}/man/man1/vetcert.1 @ONLY)
configure_file(${package_src}/vetcert.ru.1.in ${package_out}/man/ru/man1/vetcert.1 @ONLY)
configure_file(${package_src}/changelog.in ${package_out}/doc/changelog @ONLY)

# Manual pages and the changelog go compressed, without a time stamp, so two builds give the same bytes.
find_program(GZIP gzip REQUIRED)
set(compressed)
foreach(file man/man1/vetcert.1 man/ru/man1/vetcert.1 doc/changelog)
    add_custom_command(OUTPUT ${package_out}/${file}.gz
                       COMMAND ${GZIP} -9 -n -k -f ${package_out}/${file}
                       DEPENDS ${package_out}/${file}
                       VERBATIM)
    list(APPEND compressed ${package_out}/${file}.gz)
endforeach()
add_custom_target(packagefiles ALL DEPENDS ${compressed})

install(TARGETS vetcert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vetcert-recover)
    # A helper of `check`, not a command of its own: kept with the program's private files.
    install(TARGETS vetcert-recover RUNTIME DESTINATION lib/vetcert)
endif()
install(FILES ${CMAKE_BINARY_DIR}/instr.chm DESTINATION ${CMAKE_INSTALL_DATADIR}/vetcert)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/vetcert.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${package_src}/${VETCERT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${package_out}/${VETCERT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${package_out}/man/man1/vetcert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_out}/man/ru/man1/vetcert.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ru/man1)
install(FILES ${package_src}/copyright ${package_out}/doc/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vetcert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VETCERT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "заполнение, учёт и печать ветеринарных удостоверений на бланках")
# The long description; cpack puts the summary line above it. Its first line starts with the program's
# name: lintian compares the two lines by their Latin letters and digits alone.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "vetcert - программа районной ветеринарной станции: заполняет
ветеринарное удостоверение в форме, устроенной как бланк, ведёт реестр
выданных удостоверений с контрагентами и разрешениями на вывоз, печатает
удостоверение на готовый бланк и отчёты по реестру. Данные хранятся
в файлах SQLite в папке пользователя или в общей базе данных PostgreSQL.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binary; the fonts are no library: print positions are measured
# with the metrics of Liberation Sans, which stands in for the layouts' Arial.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# The toolkit's standard dialogs in Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
include(CPack)
