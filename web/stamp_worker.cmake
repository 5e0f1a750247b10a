# Writes the page's service worker beside the page, with the page's own
# stamp (the start of its SHA-256): a new page, a new store of kept files.
#
#   cmake -DPAGE=tablora.html -DSOURCE=service_worker.js -DOUTPUT=... -P stamp_worker.cmake
file(SHA256 "${PAGE}" TABLORA_BUILD_STAMP)
string(SUBSTRING "${TABLORA_BUILD_STAMP}" 0 16 TABLORA_BUILD_STAMP)
configure_file("${SOURCE}" "${OUTPUT}" @ONLY)
