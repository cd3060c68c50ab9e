# The data the programs read at run time, as the build tree holds it where an installation
# has it (PREFIX/share/tracemap/), so that the programs in build/bin find it relative to
# their own folder: the geolocation databases (target geodb) and the network table (target
# asndb). Included once the programs and the table's generator are defined.

# The build tree's copies of the databases (IPv4 and IPv6), where the programs in build/bin look for it.
if(EXISTS "${TRACEMAP_GEODB_SOURCE}")
    add_custom_command(OUTPUT "${TRACEMAP_BUILD_GEODB}"
        COMMAND ${CMAKE_COMMAND} -E create_symlink "${TRACEMAP_GEODB_SOURCE}" "${TRACEMAP_BUILD_GEODB}"
        DEPENDS "${TRACEMAP_GEODB_SOURCE}")
    set(geodb_files "${TRACEMAP_BUILD_GEODB}")
    if(EXISTS "${TRACEMAP_GEODB6_SOURCE}")
        add_custom_command(OUTPUT "${TRACEMAP_BUILD_GEODB6}"
            COMMAND ${CMAKE_COMMAND} -E create_symlink "${TRACEMAP_GEODB6_SOURCE}" "${TRACEMAP_BUILD_GEODB6}"
            DEPENDS "${TRACEMAP_GEODB6_SOURCE}")
        list(APPEND geodb_files "${TRACEMAP_BUILD_GEODB6}")
    endif()
    add_custom_target(geodb ALL DEPENDS ${geodb_files})
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATAROOTDIR}/tracemap")
else()
    message(WARNING "No geolocation database at ${TRACEMAP_GEODB_SOURCE} (scripts/setup.sh "
                    "fetches it); the programs will locate nothing")
    add_custom_target(geodb)
endif()

# The network table, made from the CSV ranges by tools/asn into the build tree where the
# programs look for it (packaging/ installs it beside the database).
set(asn_csv_files "${TRACEMAP_ASN_CSV_DIR}/asn-ipv4.csv" "${TRACEMAP_ASN_CSV_DIR}/asn-ipv6.csv")
if(EXISTS "${TRACEMAP_ASN_CSV_DIR}/asn-ipv4.csv" AND EXISTS "${TRACEMAP_ASN_CSV_DIR}/asn-ipv6.csv")
    add_custom_command(OUTPUT "${TRACEMAP_BUILD_ASNDB}"
        COMMAND asn-table-generator "${TRACEMAP_BUILD_ASNDB}" ${asn_csv_files}
        DEPENDS asn-table-generator ${asn_csv_files}
        COMMENT "Making the network table from ${TRACEMAP_ASN_CSV_DIR}")
    add_custom_target(asndb ALL DEPENDS "${TRACEMAP_BUILD_ASNDB}")
    add_dependencies(tracemap asndb)
    add_dependencies(netgeod asndb)
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_DATAROOTDIR}/tracemap")
else()
    message(WARNING "No AS ranges in ${TRACEMAP_ASN_CSV_DIR} (npm ci fetches them); "
                    "replies will carry no network")
endif()
