# Installation and the Debian package.
#
#   bin/                                  KVR4par, kvr4, kvr4sim (their own install rules)
#   share/kvr4par/                        language files, help (KVR4par_D.html, KVR4par_E.html)
#   share/applications/kvr4par.desktop    desktop entry, opens *.skf with "KVR4par FILE /LOAD"
#   share/mime/packages/kvr4par.xml       MIME type application/x-kvr4par-skf (*.skf, "4RVC" header)
#   share/metainfo/                       AppStream metainfo org.example.kvr4par
#   share/icons/hicolor/*/{apps,mimetypes} program and file type icons, SVG and PNG sizes
#   share/man/man1/                       kvr4.1.gz, kvr4sim.1.gz, made from the programs' --help;
#                                         KVR4par.1.gz, written by hand
#   share/bash-completion/completions/    kvr4, kvr4sim
#   share/doc/kvr4par/                    copyright, changelog.Debian.gz, README.md
#
# A package is built from a tree configured with -DCMAKE_INSTALL_PREFIX=/usr (scripts/check-deb.sh):
#   cmake --build build-deb --target kvr4par_dist && (cd build-deb && cpack -G DEB)
include(GNUInstallDirs)

set(KVR4_DATA_SUBDIR ${CMAKE_INSTALL_DATADIR}/kvr4par)
set(KVR4_GEN_DIR ${CMAKE_BINARY_DIR}/dist)

# Everything a package needs beyond the programs; cpack builds nothing itself when
# CMAKE_SKIP_INSTALL_ALL_DEPENDENCY is set, so the package tree builds this target.
add_custom_target(kvr4par_dist)

# --- Help: made from its templates and the language files, so that its menu labels, messages
# and error table say what the program says; beside the programs in the build tree, in the
# data folder once installed. A job error code the help does not explain fails the build.
set(KVR4_HELP_FILES)
foreach(lang D E)
    set(template ${CMAKE_SOURCE_DIR}/resources/help/KVR4par_${lang}.html.in)
    set(page ${CMAKE_BINARY_DIR}/bin/KVR4par_${lang}.html)
    set(langfiles ${CMAKE_SOURCE_DIR}/resources/lang/KVR4par_${lang}.LTF
                  ${CMAKE_SOURCE_DIR}/resources/lang/KVR4par_${lang}M.LTC)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
        COMMAND sh -c "awk -v langfiles=2 -f \"$1\" \"$2\" \"$3\" \"$4\" >\"$5.tmp\" && mv \"$5.tmp\" \"$5\""
                sh ${CMAKE_SOURCE_DIR}/resources/help/make-help.awk ${langfiles} ${template} ${page}
        DEPENDS ${template} ${langfiles} ${CMAKE_SOURCE_DIR}/resources/help/make-help.awk
        COMMENT "Making the help KVR4par_${lang}.html from the language files"
        VERBATIM)
    list(APPEND KVR4_HELP_FILES ${page})
endforeach()
add_custom_target(kvr4_help_files ALL DEPENDS ${KVR4_HELP_FILES})
add_dependencies(kvr4par_dist kvr4_help_files)
install(FILES ${KVR4_HELP_FILES} DESTINATION ${KVR4_DATA_SUBDIR})
# The generator refuses an error code without an explanation and a key the language files do
# not define (both on a copy of the English files with one thing wrong).
add_test(NAME help_generation
         COMMAND sh ${CMAKE_SOURCE_DIR}/resources/help/check-help.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(help_generation PROPERTIES LABELS core)

# --- Desktop entry and MIME type -------------------------------------------------------------
if(KVR4_GUI)
    set(KVR4_DESKTOP_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/KVR4par)
    configure_file(${CMAKE_SOURCE_DIR}/resources/desktop/kvr4par.desktop.in
                   ${KVR4_GEN_DIR}/kvr4par.desktop @ONLY)
    install(FILES ${KVR4_GEN_DIR}/kvr4par.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/mime/kvr4par.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/metainfo/org.example.kvr4par.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    add_dependencies(kvr4par_dist KVR4par)
endif()

# --- Icons: SVG as drawn, PNG sizes rendered at build time -----------------------------------
set(KVR4_ICON_SOURCES
    apps ${CMAKE_SOURCE_DIR}/resources/icons/app/kvr4par.svg
    mimetypes ${CMAKE_SOURCE_DIR}/resources/icons/app/application-x-kvr4par-skf.svg)
set(KVR4_ICON_SIZES 16 22 24 32 48 64 128 256)
# Only librsvg draws the gradients of the icons; other converters (ImageMagick) leave their
# bodies black, so there is no fallback.
find_program(KVR4_RSVG_CONVERT rsvg-convert)
if(NOT KVR4_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert is missing: it renders the PNG icons. "
                        "Install the Debian package librsvg2-bin (scripts/setup.sh does).")
endif()
set(KVR4_ICON_OUTPUTS)
while(KVR4_ICON_SOURCES)
    list(POP_FRONT KVR4_ICON_SOURCES context svg)
    get_filename_component(icon ${svg} NAME_WE)
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context})
    foreach(size ${KVR4_ICON_SIZES})
        set(png ${KVR4_GEN_DIR}/icons/${size}x${size}/${context}/${icon}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR4_GEN_DIR}/icons/${size}x${size}/${context}
            COMMAND ${KVR4_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
            DEPENDS ${svg}
            COMMENT "Rendering ${icon}.png at ${size}x${size}"
            VERBATIM)
        list(APPEND KVR4_ICON_OUTPUTS ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context})
    endforeach()
endwhile()
add_custom_target(kvr4_icons ALL DEPENDS ${KVR4_ICON_OUTPUTS})
add_dependencies(kvr4par_dist kvr4_icons)

# --- Manual pages, made from the programs' own --help ----------------------------------------
# Sanitizer and fuzzer trees do not install; their programs are not run for pages.
if(KVR4_SANITIZE STREQUAL "" AND NOT KVR4_FUZZ)
    string(TIMESTAMP KVR4_MAN_DATE "%Y-%m-%d" UTC) # honours SOURCE_DATE_EPOCH
    set(KVR4_MAN_DIR ${KVR4_GEN_DIR}/man)
    set(KVR4_MAN_TOOLS ${CMAKE_SOURCE_DIR}/packaging/man/make-manpage.sh
                       ${CMAKE_SOURCE_DIR}/packaging/man/help2roff.awk)
    set(KVR4_MAN_PAGES)
    foreach(prog kvr4 kvr4sim)
        if(NOT TARGET ${prog})
            continue()
        endif()
        set(page ${KVR4_MAN_DIR}/${prog}.1)
        add_custom_command(OUTPUT ${page} ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR4_MAN_DIR}
            COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                    sh ${CMAKE_SOURCE_DIR}/packaging/man/make-manpage.sh $<TARGET_FILE:${prog}>
                    ${CMAKE_SOURCE_DIR}/packaging/man/${prog}.1.in ${page} ${PROJECT_VERSION}
                    ${KVR4_MAN_DATE}
            COMMAND gzip -9 -n -f -k ${page}
            DEPENDS ${prog} ${CMAKE_SOURCE_DIR}/packaging/man/${prog}.1.in ${KVR4_MAN_TOOLS}
            COMMENT "Making the manual page ${prog}(1) from its --help"
            VERBATIM)
        list(APPEND KVR4_MAN_PAGES ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
        # The page must name every option that the program's help texts name.
        add_test(NAME manpage_${prog}
                 COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/man/check-manpage.sh
                         $<TARGET_FILE:${prog}> ${page} $<$<STREQUAL:${prog},kvr4>:$<TARGET_FILE:kvr4sim>>)
        set_tests_properties(manpage_${prog} PROPERTIES LABELS core ENVIRONMENT LC_ALL=C)
    endforeach()
    # The desktop program's page is written by hand; only its version and date are filled in.
    if(TARGET KVR4par)
        set(page ${KVR4_MAN_DIR}/KVR4par.1)
        add_custom_command(OUTPUT ${page} ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR4_MAN_DIR}
            COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/man/make-manpage.sh KVR4par
                    ${CMAKE_SOURCE_DIR}/packaging/man/KVR4par.1.in ${page} ${PROJECT_VERSION}
                    ${KVR4_MAN_DATE}
            COMMAND gzip -9 -n -f -k ${page}
            DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/KVR4par.1.in ${KVR4_MAN_TOOLS}
            COMMENT "Filling in the manual page KVR4par(1)"
            VERBATIM)
        list(APPEND KVR4_MAN_PAGES ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    if(KVR4_MAN_PAGES)
        add_custom_target(kvr4_man_pages ALL DEPENDS ${KVR4_MAN_PAGES})
        # Every page as installed: mandoc -T lint must find nothing, not even a style note.
        add_test(NAME manpage_lint
                 COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/man/lint-manpages.sh ${KVR4_MAN_PAGES})
        set_tests_properties(manpage_lint PROPERTIES LABELS core)
        # The installed tree as a package holds it: desktop entry, metainfo, MIME package and
        # pages validated where they land.
        if(KVR4_GUI)
            set(KVR4_CHECK_PREFIX ${CMAKE_BINARY_DIR}/install-check)
            add_test(NAME packaging_metadata
                     COMMAND sh -c "rm -rf \"$1\" && \"$2\" --install \"$3\" --prefix \"$1\" >/dev/null && sh \"$4\" \"$1\""
                             sh ${KVR4_CHECK_PREFIX} ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
                             ${CMAKE_SOURCE_DIR}/packaging/deb-check/validate-metadata.sh)
            set_tests_properties(packaging_metadata PROPERTIES LABELS core RUN_SERIAL TRUE)
        endif()
        add_dependencies(kvr4par_dist kvr4_man_pages)
    endif()
endif()

# --- Bash completion ---------------------------------------------------------------------------
foreach(prog kvr4 kvr4sim)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion/${prog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    if(TARGET ${prog})
        add_test(NAME bash_completion_${prog}
                 COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/completion/check-completion.sh
                         ${CMAKE_SOURCE_DIR}/packaging/completion/${prog} $<TARGET_FILE:${prog}>)
        set_tests_properties(bash_completion_${prog} PROPERTIES LABELS core ENVIRONMENT LC_ALL=C)
        add_dependencies(kvr4par_dist ${prog})
    endif()
endforeach()

# --- Debian documentation ----------------------------------------------------------------------
set(KVR4_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kvr4par)
add_custom_command(OUTPUT ${KVR4_GEN_DIR}/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR4_GEN_DIR}
    COMMAND sh -c "gzip -9 -n -c '${CMAKE_SOURCE_DIR}/packaging/debian/changelog' > '${KVR4_GEN_DIR}/changelog.Debian.gz'"
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
add_custom_target(kvr4_debian_changelog ALL DEPENDS ${KVR4_GEN_DIR}/changelog.Debian.gz)
add_dependencies(kvr4par_dist kvr4_debian_changelog)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${KVR4_GEN_DIR}/changelog.Debian.gz
        ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${KVR4_DOC_DIR})

# --- CPack: the Debian package -------------------------------------------------------------------
set(CPACK_PACKAGE_NAME kvr4par)
set(CPACK_PACKAGE_VENDOR "KVR4-Parameter developers")
set(CPACK_PACKAGE_CONTACT "KVR4-Parameter developers <kvr4par@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "parameterise KVR4 serial adapters (3964R, RK512)")
set(CPACK_PACKAGE_DESCRIPTION
    "KVR4-Parameter reads, edits and writes the parameter sets of KVR4 serial
communication adapters in RK512 and DiruRurozev mode over the 3964R procedure.
The package holds the desktop program KVR4par, the command line kvr4 and the
adapter simulator kvr4sim, with German and English texts and help.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; Qt's platform plugins (the xcb
# window system integration) are loaded at run time and named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# xdg-utils: xdg-open shows the help (F1) in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "xdg-utils, shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
