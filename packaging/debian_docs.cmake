# Run by cpack on the staged tree before it is packed: Debian wants manual pages and the
# package's changelog compressed (gzip -9n, so the same tree packs the same bytes).
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB_RECURSE pages ${root}/${CPACK_KZ_MANDIR}/*.[1-9])
file(COPY_FILE ${CPACK_KZ_DEBIAN_CHANGELOG} ${root}/${CPACK_KZ_DOCDIR}/changelog.Debian)
foreach(file ${pages} ${root}/${CPACK_KZ_DOCDIR}/changelog.Debian)
  execute_process(COMMAND gzip -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
